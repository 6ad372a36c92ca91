/*
 * Reads the input as one literal value by recursive descent, without running a script. parse()
 * loads the first character and calls retrieveNextValue, which picks a reader by the current
 * character; containers, attributes, do blocks and schemas come back to it for the values inside
 * them. Each value reader leaves the cursor past the blanks after its value, and the callers count
 * on that when they look for a comma, a closing bracket or an "as" suffix. Nesting depth and the
 * open namespace scopes are shared by all levels and restored by guard objects, also on failure.
 */
#include "interpreted/module/reader/OnlyDataInMemoryCorvParser.h"

#include <memory>
#include <utility>

#include "core/NativeStack.h"
#include "core/Utf.h"
#include "core/util/BinaryHelper.h"
#include "grammar/literals/DateParser.h"
#include "interpreted/ExecutionContext.h"
#include "model/EvaluationContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/NameSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/Schema.h"
#include "model/values/ArrayValue.h"
#include "model/values/AttributesValue.h"
#include "model/values/BinaryValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "model/values/TemporalValues.h"
#include "model/values/TypeValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/reader/SourceProvider.h"
#include "module/reader/SourceReader.h"
#include "platform/regex/Regex.h"

namespace corvane::interpreted {

namespace {

bool isDigit(std::int32_t c) { return c >= '0' && c <= '9'; }

model::ValueRef temporalValue(grammar::TemporalValue temporal) {
  return std::visit(
      [](auto&& value) -> model::ValueRef {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, platform::ZonedDateTime>) {
          return makeRef<const model::DateTimeValue>(value);
        } else if constexpr (std::is_same_v<T, platform::LocalDateTime>) {
          return makeRef<const model::LocalDateTimeValue>(value);
        } else if constexpr (std::is_same_v<T, platform::LocalDate>) {
          return makeRef<const model::LocalDateValue>(value);
        } else if constexpr (std::is_same_v<T, platform::LocalTime>) {
          return makeRef<const model::LocalTimeValue>(value);
        } else if constexpr (std::is_same_v<T, platform::OffsetTime>) {
          return makeRef<const model::TimeValue>(value);
        } else if constexpr (std::is_same_v<T, platform::ZoneId>) {
          return makeRef<const model::TimeZoneValue>(value);
        } else {
          return makeRef<const model::PeriodValue>(value);
        }
      },
      std::move(temporal));
}

}  // namespace

const std::u16string* OnlyDataInMemoryCorvParser::NamespaceContext::resolve(const std::u16string& prefix) const {
  // Goes from the last scope to the first, so the latest scope that declares a prefix hides the
  // earlier ones. The pointer leads into that scope's map and lasts no longer than the scope.
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    if (auto found = scope->find(prefix); found != scope->end()) return &found->second;
  }
  return nullptr;
}

struct OnlyDataInMemoryCorvParser::Level {
  std::int32_t* nesting;
  explicit Level(std::int32_t& n) : nesting(&n) { ++n; }
  // The source gives up its pointer, so one call of enter() lowers the count once, however often
  // the guard is moved.
  Level(Level&& other) noexcept : nesting(std::exchange(other.nesting, nullptr)) {}
  ~Level() {
    if (nesting) --*nesting;
  }
};

// Members are initialised in the order the class declares them, whatever this list says, and in_
// reads *source_: source_ has to be declared ahead of in_.
OnlyDataInMemoryCorvParser::OnlyDataInMemoryCorvParser(std::string inputName, Ref<module::SourceProvider> source,
                                                       model::EvaluationContext& ctx)
    : inputName_(std::move(inputName)),
      source_(std::move(source)),
      ctx_(ctx),
      in_(module::SourceReader::apply(*source_, nullptr, ctx)) {}

model::ValueRef OnlyDataInMemoryCorvParser::parse() {
  // The tokenizer starts out on end of input; without this move every document would look empty.
  in_.advance();
  model::ValueRef value = retrieveNextValue();
  // The document is one value: what follows it is refused, not dropped.
  in_.ws();
  if (in_.current() != CorvLiteralTokenizer::kEndOfInput) {
    in_.fail("Expecting end of input but got " + CorvLiteralTokenizer::describe(in_.current()));
  }
  return value;
}

OnlyDataInMemoryCorvParser::Level OnlyDataInMemoryCorvParser::enter() {
  // Checked before the count goes up, so a refusal leaves it as it was. Because the descent is
  // recursive, a native stack without room is refused too, with the same message, even below the
  // limit.
  if (nesting_ >= kMaxNesting || !core::nativeStackHasRoom()) {
    in_.fail("The input nests more than " + std::to_string(kMaxNesting) + " levels deep");
  }
  return Level(nesting_);
}

model::ValueRef OnlyDataInMemoryCorvParser::retrieveNextValue() {
  // Lives to the end of the call, so the values inside this one count as deeper: in [[1]] the
  // number is read at level 3.
  const Level level = enter();
  in_.ws();
  model::ValueRef value;
  const std::int32_t c = in_.current();
  if (isDigit(c) || c == '-') {
    value = readNumber();
  } else if (c == '"') {
    value = readString();
  } else if (c == 'n') {
    in_.requireKeyword("null");
    value = model::NullValue::instance();
  } else if (c == 't') {
    in_.requireKeyword("true");
    value = model::BooleanValue::of(true);
  } else if (c == 'f') {
    in_.requireKeyword("false");
    value = model::BooleanValue::of(false);
  } else if (c == '{') {
    value = retrieveObject();
  } else if (c == '[') {
    value = retrieveArray();
  } else if (c == '|') {
    value = retrieveTemporal();
  } else if (c == '/') {
    value = retrieveRegex();
  } else if (c == 'd') {
    value = retrieveDoBlock();
  } else {
    const std::string found = c == CorvLiteralTokenizer::kEndOfInput
                                  ? std::string("end of input.")
                                  : "`" + core::toUtf8(std::u16string(1, static_cast<char16_t>(c))) + "`.";
    in_.fail("false or true or null or {...} or [...] or number or /regex/ or |date| but was " + found);
  }
  // The reader has skipped the blanks after its value, so the suffix in 5 as Number {...} is seen
  // here directly. One suffix is taken; the Binary case in retrieveSchema reads a second one
  // itself.
  if (in_.current() == 'a') value = retrieveSchema(std::move(value));
  return value;
}

void OnlyDataInMemoryCorvParser::readDigits(std::string& text) {
  if (!isDigit(in_.current())) in_.fail("readDigit");
  while (isDigit(in_.current())) {
    text += static_cast<char>(in_.current());
    in_.advance();
  }
}

model::ValueRef OnlyDataInMemoryCorvParser::readNumber() {
  std::string text;
  if (in_.current() == '-') {
    text += '-';
    in_.advance();
  }
  // A leading zero ends the whole part: 012 is read as 0, and the 1 left over fails in the caller.
  // -12.5e+3 goes through each step below and reaches Number::parse unchanged.
  if (in_.current() == '0') {
    text += '0';
    in_.advance();
  } else {
    readDigits(text);
  }
  if (in_.current() == '.') {
    text += '.';
    in_.advance();
    readDigits(text);
  }
  if (in_.current() == 'e' || in_.current() == 'E') {
    text += static_cast<char>(in_.current());
    in_.advance();
    if (in_.current() == '-' || in_.current() == '+') {
      text += static_cast<char>(in_.current());
      in_.advance();
    }
    readDigits(text);
  }
  std::optional<model::Number> number;
  try {
    number = model::Number::parse(text);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    in_.fail("Invalid number format " + text);
  }
  in_.ws();
  return model::NumberValue::apply(*number);
}

std::u16string OnlyDataInMemoryCorvParser::readQuoted() {
  in_.require(u'"');
  std::u16string text = in_.parseString();
  in_.require(u'"');
  return text;
}

template <class Entry>
void OnlyDataInMemoryCorvParser::entries(char16_t open, char16_t close, Entry&& entry) {
  in_.require(open);
  in_.ws();
  // An empty list does not call entry at all; otherwise a comma demands one more entry, so [1, 2]
  // calls it twice and [1,] fails when the second call meets ']'.
  if (in_.current() != close) {
    for (;;) {
      entry();
      if (!in_.advanceIf(u',')) break;
      in_.ws();
    }
  }
  in_.ws();
  in_.require(close);
  in_.ws();
}

model::ValueRef OnlyDataInMemoryCorvParser::memberValue() {
  // No blanks are skipped before the ':', because readQName and readKey have already passed them.
  in_.require(u':');
  in_.ws();
  return retrieveNextValue();
}

model::ValueRef OnlyDataInMemoryCorvParser::readString() {
  std::u16string text = readQuoted();
  in_.ws();
  return model::StringValue::apply(std::move(text));
}

std::u16string OnlyDataInMemoryCorvParser::readUnquotedString() {
  std::u16string text;
  // A blank, '#', ':' or the end of input stops the name and nothing else does, so a '{', ',' or
  // '@' that touches it becomes part of it: Binary{ is read as one word.
  for (std::int32_t c = in_.current();
       c != CorvLiteralTokenizer::kEndOfInput && !CorvLiteralTokenizer::isBlank(c) && c != '#' && c != ':';
       c = in_.current()) {
    text += static_cast<char16_t>(c);
    in_.advance();
  }
  return text;
}

std::u16string OnlyDataInMemoryCorvParser::readUntilWS() {
  std::u16string text;
  for (std::int32_t c = in_.current(); c != CorvLiteralTokenizer::kEndOfInput && !CorvLiteralTokenizer::isBlank(c);
       c = in_.current()) {
    text += static_cast<char16_t>(c);
    in_.advance();
  }
  in_.ws();
  return text;
}

model::QualifiedName OnlyDataInMemoryCorvParser::readQName() {
  if (in_.current() == '"') {
    std::u16string name = readQuoted();
    in_.ws();
    return model::QualifiedName(std::move(name));
  }
  std::u16string name = readUnquotedString();
  in_.ws();
  if (in_.current() != '#') return model::QualifiedName(std::move(name));
  in_.advance();
  std::u16string local = in_.current() == '"' ? readQuoted() : readUnquotedString();
  const std::u16string* uri = namespaces_.resolve(name);
  if (!uri) in_.fail("Unable to resolve ns " + core::toUtf8(name));
  in_.ws();
  return model::QualifiedName(std::move(local), model::Namespace(std::move(name), *uri));
}

model::ValueRef OnlyDataInMemoryCorvParser::readKey() {
  in_.ws();
  model::QualifiedName name = readQName();
  model::ValueRef attributes;
  if (in_.advanceIf(u'@')) {
    std::vector<model::NameValuePair> pairs;
    entries(u'(', u')', [&] {
      // The name is read in a statement of its own: the order in which arguments are evaluated is
      // not fixed, and memberValue() needs the cursor on the ':'. The same holds for object keys
      // and schema properties.
      model::ValueRef attribute = makeRef<const model::NameValue>(readQName());
      pairs.emplace_back(std::move(attribute), memberValue(), true);
    });
    attributes = makeRef<const model::MaterializedAttributesValue>(makeRef<model::SeqNameSeq>(std::move(pairs)));
  }
  in_.ws();
  return makeRef<const model::DefaultKeyValue>(std::move(name), std::move(attributes));
}

model::ValueRef OnlyDataInMemoryCorvParser::retrieveObject() {
  std::vector<model::KeyValuePair> pairs;
  pairs.reserve(16);
  entries(u'{', u'}', [&] {
    model::ValueRef key = readKey();
    pairs.emplace_back(std::move(key), memberValue(), true);
  });
  auto members = makeRef<model::SeqObjectSeq>(std::make_shared<const std::vector<model::KeyValuePair>>(std::move(pairs)),
                                              true);
  return makeRef<const model::ObjectSeqObjectValue>(std::move(members), model::LocationProvider::fixed(in_.location()));
}

model::ValueRef OnlyDataInMemoryCorvParser::retrieveArray() {
  std::vector<model::ValueRef> items;
  items.reserve(16);
  entries(u'[', u']', [&] { items.push_back(retrieveNextValue()); });
  return makeRef<const model::DefaultArrayValue>(makeRef<model::SeqArraySeq>(std::move(items), true),
                                                 model::LocationProvider::fixed(in_.location()));
}

model::ValueRef OnlyDataInMemoryCorvParser::retrieveRegex() {
  // Kept because the pattern is compiled only after the whole literal and the blanks behind it are
  // passed; a bad pattern is reported at its opening slash.
  const parser::LocationRef start = in_.location();
  in_.require(u'/');
  std::u16string pattern;
  for (;;) {
    const std::int32_t c = in_.current();
    if (c == CorvLiteralTokenizer::kEndOfInput) in_.fail("End of input reached but expected '/'");
    if (c == '/') {
      in_.advance();
      break;
    }
    if (c == '\\') {
      in_.advance();
      // Only \/ loses its backslash. In /a\/b\d/ the pattern becomes a/b\d: the backslash before d
      // is added here and the d by the next turn of the loop.
      if (in_.current() == '/') {
        pattern += u'/';
        in_.advance();
      } else {
        pattern += u'\\';
      }
      continue;
    }
    pattern += static_cast<char16_t>(c);
    in_.advance();
  }
  in_.ws();
  try {
    return model::RegexValue::apply(pattern);
  } catch (const platform::RegexSyntaxError& e) {
    in_.fail(std::string("Invalid regex /") + core::toUtf8(pattern) + "/: " + e.what(), start);
  }
}

model::ValueRef OnlyDataInMemoryCorvParser::retrieveTemporal() {
  const parser::LocationRef start = in_.location();
  in_.require(u'|');
  std::u16string text;
  // There is no escape for '|': the next one closes the literal. An empty || reaches the date
  // parser as empty text.
  while (in_.current() != '|') {
    if (in_.current() == CorvLiteralTokenizer::kEndOfInput) in_.fail("End of input reached but expected '|'");
    text += static_cast<char16_t>(in_.current());
    in_.advance();
  }
  in_.advance();
  in_.ws();
  grammar::DateParseResult parsed = grammar::DateParser::parse(text);
  if (!parsed) in_.fail("Problem while parsing date : " + parsed.error, start);
  return temporalValue(std::move(*parsed.value));
}

model::ValueRef OnlyDataInMemoryCorvParser::retrieveDoBlock() {
  namespaces_.push();
  // Takes the scope away on every way out, so the block's prefixes do not reach the text after it,
  // also when a nested read throws.
  struct Pop {
    NamespaceContext& namespaces;
    ~Pop() { namespaces.pop(); }
  } pop{namespaces_};
  in_.require(u'd');
  in_.require(u'o');
  in_.ws();
  in_.require(u'{');
  in_.ws();
  while (in_.current() != '-') {
    if (in_.current() != 'n') {
      in_.fail("Expecting 'ns' or '---' but was " + CorvLiteralTokenizer::describe(in_.current()));
    }
    in_.require(u'n');
    in_.require(u's');
    in_.ws();
    // Both parts run to the next blank, since a URI may hold ':' and '#', at which
    // readUnquotedString would stop: ns n0 urn:a#b binds n0 to urn:a#b.
    std::u16string prefix = readUntilWS();
    std::u16string uri = readUntilWS();
    namespaces_.add(std::move(prefix), std::move(uri));
  }
  for (int i = 0; i < 3; ++i) in_.require(u'-');
  in_.ws();
  // Read while the block's scope is still pushed, so its names can use the prefixes declared
  // above; this call also takes an "as" suffix written before the '}'.
  model::ValueRef value = retrieveNextValue();
  in_.require(u'}');
  in_.ws();
  return value;
}

model::ValueRef OnlyDataInMemoryCorvParser::retrieveSchema(model::ValueRef value) {
  in_.require(u'a');
  in_.require(u's');
  in_.ws();
  // The name matters only when it is Binary; for other types the schema alone goes to AsValue.
  const std::u16string typeName = readUnquotedString();
  in_.ws();
  std::vector<model::SchemaProperty> properties;
  entries(u'{', u'}', [&] {
    model::ValueRef name = model::StringValue::apply(readQName().name());
    properties.emplace_back(std::move(name), memberValue());
  });
  auto schema = makeRef<const model::DefaultSchema>(std::move(properties));
  const auto* text = core::dynCast<model::StringValue>(value.get());
  // A string is decoded here only when the schema has a base: "4869" as Binary {base: "16"} gives
  // the bytes 0x48 0x69, and "SGk=" with base "64" gives the same two. A base other than 16 is
  // read as Base64. With no base, the string goes on to the general case below.
  if (typeName == u"Binary" && text) {
    if (const std::optional<std::u16string> base = schema->base(ctx_)) {
      const model::UnknownLocationCapable unknown;
      model::ValueRef binary = model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(
          *base == u"16" ? core::BinaryHelper::fromHexString(text->text()->text(), unknown)
                         : core::BinaryHelper::fromBase64String(text->text()->text(), unknown)));
      // The binary's own schema, which the writer puts in a suffix of its own after the base's.
      if (in_.current() == 'a') return retrieveSchema(std::move(binary));
      return binary;
    }
  }
  const model::LocationProvider place = model::LocationProvider::from(*value);
  return model::AsValue::apply(value, schema, place, ctx_);
}

}  // namespace corvane::interpreted
