#pragma once

// The selector tests' tools: receivers and keys written as data literals ({a: 1, ns0#b @(x: 2):
// [3]}, 'text', 1 to 3, names), outcomes described as text ("[1, 3]", or the reason as
// "KeyNotFoundException: There is no key named 'b'"), and native function values standing for
// filter conditions.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Utf.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseTernaryFunctionValue.h"
#include "grammar/literals/DateParser.h"
#include "model/EvaluationContext.h"
#include "model/values/ArrayValue.h"
#include "model/values/AttributesValue.h"
#include "model/values/Content.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/RangeValue.h"
#include "model/values/TemporalValues.h"
#include "parser/location/Location.h"
#include "runtime/core/operator/selectors/DescendantsSelectorOperator.h"
#include "runtime/core/operator/selectors/SelectorOperator.h"
#include "support/ValueFixtures.h"

namespace corvane::selectortest {

using model::ValueRef;

// The namespaces a literal may use, by prefix: ns0 and ns1 bound to different URIs, alias bound to
// the URI of ns0, empty bound to the empty URI.
inline std::optional<model::Namespace> testNamespace(std::string_view prefix) {
  static const std::map<std::string, std::string, std::less<>> uris{
      {"ns0", "http://zero"}, {"ns1", "http://one"}, {"alias", "http://zero"}, {"empty", ""}};
  auto found = uris.find(prefix);
  if (found == uris.end()) throw std::invalid_argument("unknown prefix " + std::string(prefix));
  return model::Namespace(core::toUtf16(found->first), core::toUtf16(found->second));
}

// Reads the data-literal subset of the language: null, true, false, numbers, '...' and "..."
// strings, |...| dates, times and periods, arrays, objects (keys: names, prefix#name or strings,
// with optional @(name: value, ...) attributes), and a to b ranges. In-memory values:
// array-backed arrays and objects.
class LiteralReader {
 public:
  static ValueRef read(std::string_view text) {
    LiteralReader reader(text);
    ValueRef value = reader.value();
    reader.blanks();
    if (reader.at_ != text.size()) throw std::invalid_argument("trailing text in " + std::string(text));
    return value;
  }
  // A name value (a or prefix#a).
  static ValueRef name(std::string_view text) {
    LiteralReader reader(text);
    return makeRef<const model::NameValue>(reader.qualifiedName());
  }

 private:
  explicit LiteralReader(std::string_view text) : text_(text) {}

  void blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) throw std::invalid_argument(std::string("expected ") + c + " at " + std::to_string(at_));
  }
  std::string word() {
    blanks();
    const std::size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
    return std::string(text_.substr(start, at_ - start));
  }
  std::string quoted() {
    const char quote = text_[at_++];
    std::string out;
    while (text_[at_] != quote) out += text_[at_++];
    ++at_;
    return out;
  }
  model::QualifiedName qualifiedName() {
    blanks();
    if (text_[at_] == '"' || text_[at_] == '\'') return model::QualifiedName(quoted());
    std::string first = word();
    if (at_ < text_.size() && text_[at_] == '#') {
      ++at_;
      return model::QualifiedName(word(), testNamespace(first));
    }
    return model::QualifiedName(first);
  }
  ValueRef scalarOrRange() {
    ValueRef first = scalar();
    blanks();
    if (text_.substr(at_, 2) == "to") {
      at_ += 2;
      ValueRef last = scalar();
      return makeRef<const model::RangeValue>(model::CVRange::inclusiveRange(
          first->evaluate(model::DummyEvaluationContext::instance()).asNumber(),
          last->evaluate(model::DummyEvaluationContext::instance()).asNumber()));
    }
    return first;
  }
  // |2021-03-15|, |10:20:30+02:00|, |PT1H| and the other temporal forms.
  ValueRef temporal() {
    const std::size_t end = text_.find('|', at_ + 1);
    const grammar::DateParseResult parsed = grammar::DateParser::parse(text_.substr(at_ + 1, end - at_ - 1));
    at_ = end + 1;
    if (!parsed) throw std::invalid_argument("bad temporal literal: " + parsed.error);
    return std::visit(
        [](const auto& v) -> ValueRef {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, platform::ZonedDateTime>) return makeRef<const model::DateTimeValue>(v);
          else if constexpr (std::is_same_v<T, platform::LocalDateTime>) return makeRef<const model::LocalDateTimeValue>(v);
          else if constexpr (std::is_same_v<T, platform::LocalDate>) return makeRef<const model::LocalDateValue>(v);
          else if constexpr (std::is_same_v<T, platform::LocalTime>) return makeRef<const model::LocalTimeValue>(v);
          else if constexpr (std::is_same_v<T, platform::OffsetTime>) return makeRef<const model::TimeValue>(v);
          else if constexpr (std::is_same_v<T, platform::ZoneId>) return makeRef<const model::TimeZoneValue>(v);
          else return makeRef<const model::PeriodValue>(v);
        },
        *parsed.value);
  }
  ValueRef scalar() {
    blanks();
    const char c = text_[at_];
    if (c == '|') return temporal();
    if (c == '\'' || c == '"') return model::StringValue::fromUtf8(quoted());
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      const std::size_t start = at_++;
      while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.')) ++at_;
      return model::NumberValue::apply(model::Number::parse(text_.substr(start, at_ - start)));
    }
    const std::string w = word();
    if (w == "null") return model::NullValue::instance();
    if (w == "true" || w == "false") return model::BooleanValue::apply(w == "true");
    throw std::invalid_argument("unexpected " + w);
  }
  ValueRef attributes() {
    std::vector<model::NameValuePair> pairs;
    expect('(');
    if (!take(')')) {
      do {
        model::QualifiedName name = qualifiedName();
        expect(':');
        pairs.emplace_back(makeRef<const model::NameValue>(std::move(name)), value());
      } while (take(','));
      expect(')');
    }
    return makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::move(pairs)));
  }
  ValueRef value() {
    if (take('[')) {
      std::vector<ValueRef> items;
      if (!take(']')) {
        do items.push_back(value());
        while (take(','));
        expect(']');
      }
      return model::ArrayValues::of(std::move(items));
    }
    if (take('{')) {
      std::vector<model::KeyValuePair> members;
      if (!take('}')) {
        do {
          model::QualifiedName name = qualifiedName();
          ValueRef attrs = take('@') ? attributes() : nullptr;
          expect(':');
          members.emplace_back(makeRef<const model::MaterializedKeyValue>(std::move(name), std::move(attrs)), value());
        } while (take(','));
        expect('}');
      }
      return model::ObjectValues::of(std::move(members));
    }
    return scalarOrRange();
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// A condition standing for a script lambda: a native function of the item and its index (arrays)
// or of the value, the key and the index (objects).
class TestCondition final : public core::BaseTernaryFunctionValue {
 public:
  using Body = std::function<bool(const model::Arguments&, model::EvaluationContext&)>;
  explicit TestCondition(Body body) : body_(std::move(body)) {}
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  model::TypeRef First() const override { return model::RuntimeTypes::ref(model::TypeKind::Any); }
  model::TypeRef Second() const override { return model::RuntimeTypes::ref(model::TypeKind::Any); }
  model::TypeRef Third() const override { return model::RuntimeTypes::ref(model::TypeKind::Any); }
  // The index is optional: array filters pass two arguments.
  core::DefaultValue thirdDefaultValue() const override { return model::ValueProvider::constant(model::NullValue::instance()); }
  ValueRef doExecute(const ValueRef& first, const ValueRef& second, const ValueRef& third,
                     model::EvaluationContext& ctx) const override {
    ++calls;
    return model::BooleanValue::apply(body_({first, second, third}, ctx));
  }
  mutable int calls = 0;

 private:
  Body body_;
};

// A row of a selection table: receiver and key literals, and the outcome text.
struct SelectCase {
  const char* receiver;
  const char* key;
  const char* expected;
};

// A row of a descendants table: the receiver, what lies below it, and that array with includeThis.
struct DescendantsCase {
  const char* receiver;
  const char* below;
  const char* withThis;
};

class SelectorTest : public corvane::testing::ValueTest {
 protected:
  static ValueRef lit(std::string_view text) { return LiteralReader::read(text); }
  static ValueRef name(std::string_view text) { return LiteralReader::name(text); }
  // A key operand: a name when the text is one (a, ns0#a), else a literal.
  static ValueRef keyOf(std::string_view text) {
    const bool isName = !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_') &&
                        text != "null" && text != "true" && text != "false";
    return isName ? name(text) : lit(text);
  }
  static parser::LocationRef place(const char* text = "the selector") { return parser::SimpleLocation::make(text); }

  // The selected value as text, reading it whole, or "Kind: message" of the reason.
  std::string outcome(const runtime::Selection& selected) {
    if (selected) return describe(selected.value());
    return reasonText(selected.failure());
  }
  std::string reasonText(const core::SelectionFailure& failure) {
    try {
      failure.raise();
    } catch (const core::ExecutionException& e) {
      return e.getKind() + ": " + e.message();
    }
    return "no error";
  }
  // Where the reason of a failed selection is located.
  static parser::LocationRef reasonLocation(const runtime::Selection& selected) {
    try {
      selected.failure().raise();
    } catch (const core::ExecutionException& e) {
      return e.location();
    }
    return {};
  }
  std::string select(const runtime::BinarySelectorOperator& selector, std::string_view receiver, std::string_view key) {
    return outcome(selector.select(lit(receiver), keyOf(key), ctx()));
  }
  std::string select(const runtime::UnarySelectorOperator& selector, std::string_view receiver) {
    return outcome(selector.select(lit(receiver), ctx()));
  }
  // The descendants set's member at `member` (0 arrays, 1 objects), without and with includeThis.
  template <std::size_t N>
  void expectDescendants(const DescendantsCase (&cases)[N], std::size_t member);

  // Arrays [a, b], objects {k: v} (keys prefix#name), strings in double quotes, binaries as
  // |01 ff|, other kinds by their content's text.
  std::string describe(const ValueRef& value) {
    const model::Content content = value->evaluate(ctx());
    if (const auto* array = content.getIf<model::ArraySeqRef>()) {
      std::string text = "[";
      for (auto it = (*array)->toIterator(); it->hasNext();) {
        text += describe(it->next());
        if (it->hasNext()) text += ", ";
      }
      return text + "]";
    }
    if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
      std::string text = "{";
      for (auto it = (*object)->toIterator(ctx()); it->hasNext();) {
        const model::KeyValuePair member = it->next();
        text += member.key()->evaluate(ctx()).toString() + ": " + describe(member.value());
        if (it->hasNext()) text += ", ";
      }
      return text + "}";
    }
    if (content.is<model::TextRef>()) return "\"" + content.toString() + "\"";
    if (const auto* bytes = content.getIf<model::BinaryRef>()) {
      std::string text = "|";
      static const char* hex = "0123456789abcdef";
      for (int b = (*bytes)->read(); b >= 0; b = (*bytes)->read()) {
        if (text.size() > 1) text += ' ';
        text += hex[b >> 4];
        text += hex[b & 15];
      }
      return text + "|";
    }
    return content.toString();
  }
};

template <std::size_t N>
void SelectorTest::expectDescendants(const DescendantsCase (&cases)[N], std::size_t member) {
  const auto plain = runtime::DescendantsSelectorOperator::value(false, place());
  const auto withThis = runtime::DescendantsSelectorOperator::value(true, place());
  for (const DescendantsCase& c : cases) {
    EXPECT_EQ(select(*plain[member], c.receiver), c.below) << c.receiver;
    EXPECT_EQ(select(*withThis[member], c.receiver), c.withThis) << c.receiver;
  }
}

}  // namespace corvane::selectortest
