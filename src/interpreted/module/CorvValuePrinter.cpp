/*
 * Turns a value into literal text of the language and passes it piece by piece to a CorvTextSink.
 * printValue evaluates the value, picks a branch by the kind of its content and adds the schema
 * suffix; items, members, attributes and schema properties come back to it through nested. Three
 * members carry the position through that recursion: depth_ drives the indentation, nesting_
 * counts the open printValue calls and scopes_ holds the declared namespaces. Header declarations
 * must come before the first value, because printing a value ends the header.
 */
#include "interpreted/module/CorvValuePrinter.h"

#include <algorithm>

#include "core/NativeStack.h"
#include "core/Utf.h"
#include "core/functions/WriteFunctionValue.h"
#include "core/exception/ReaderException.h"
#include "core/util/BinaryHelper.h"
#include "interpreted/ExecutionContext.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/NameSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/AttributesValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/StringValue.h"
#include "module/reader/TimeLimitPoll.h"
#include "module/writer/BufferedOutput.h"
#include "module/writer/Writer.h"
#include "utils/StringEscapeHelper.h"

namespace corvane::interpreted {

using model::RuntimeTypes;
using model::TypeKind;

namespace {

// Values nest at most this deep, as deep as the JSON reader reads (the machine stack may stop
// the printing earlier).
constexpr std::int32_t kMaxNesting = 4094;

// A failure of the printing itself, reported by the writer contract as a writer error.
class CorvWriterException final : public core::LocatedExecutionException, public core::WriterException {
 public:
  CorvWriterException(std::string message, parser::LocationRef location)
      : core::LocatedExecutionException(core::orUnknown(std::move(location))), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

bool isTemporal(const model::Content& content) {
  return content.is<platform::ZonedDateTime>() || content.is<platform::LocalDate>() ||
         content.is<platform::Period>() || content.is<platform::Duration>() ||
         content.is<platform::LocalDateTime>() || content.is<platform::OffsetTime>() ||
         content.is<platform::LocalTime>() || content.is<platform::ZoneId>();
}

std::string temporalText(const model::Content& content) {
  if (const auto* zone = content.getIf<platform::ZoneId>()) return zone->id();
  return content.toString();
}

bool stripTrailingZeroes(model::EvaluationContext& ctx) {
  return ctx.serviceManager().settingsService()->executionSettings().stripTrailingZeroes();
}

}  // namespace

void CharacterWriterSink::write(std::u16string_view text) { out_->write(text); }
void CharacterWriterSink::flush() { out_->flush(); }

// Adds a scope and keeps those already on the stack; defineNamespace and writeNamespace call it
// themselves when the stack is empty.
void CorvValuePrinter::startDocument() { scopes_.emplace_back(); }

void CorvValuePrinter::defineNamespace(const std::u16string& prefix, const std::u16string& uri) {
  if (scopes_.empty()) startDocument();
  if (!insideHeader_) {
    write(u"%cv 2.0");
    newline();
    insideHeader_ = true;
  }
  writeNamespace(prefix, uri);
}

// Runs at the start of every printValue, nested ones too; the flag makes it write the separator
// once, before the outermost value, and nothing in a document without declarations.
void CorvValuePrinter::separateHeader() {
  if (!insideHeader_) return;
  write(u"---");
  newline();
  insideHeader_ = false;
}

void CorvValuePrinter::newline() {
  // With an indent of two spaces and depth_ 2, a call writes a line break and four spaces. With an
  // empty indent it writes nothing, which keeps a value on one line.
  if (layout_.indent.empty()) return;
  write(u"\n");
  for (std::int32_t i = 0; i < depth_; ++i) write(layout_.indent);
}

void CorvValuePrinter::open(char16_t bracket) {
  write(std::u16string_view(&bracket, 1));
  // The depth goes up before the line break, so the first item is already indented; close lowers
  // it before its own break, so the closing bracket lines up with the opening line. Every open
  // needs its close, or later lines shift.
  ++depth_;
  newline();
}

void CorvValuePrinter::close(char16_t bracket) {
  --depth_;
  newline();
  write(std::u16string_view(&bracket, 1));
}

void CorvValuePrinter::writeQuoteString(std::u16string_view text) {
  std::u16string escaped = utils::StringEscapeHelper::escapeString(text, u'"', true);
  // Half a surrogate pair has no UTF-8 form: written as its escape, it reads back as itself.
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char16_t c = escaped[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    // A high unit directly followed by a low one is a complete pair: both stay, and the extra step
    // passes over the low one, which would otherwise look unpaired.
    if (high && i + 1 < escaped.size() && escaped[i + 1] >= 0xDC00 && escaped[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      static constexpr char16_t kHex[] = u"0123456789abcdef";
      const char16_t unit[] = {u'\\', u'u', kHex[c >> 12], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
      escaped.replace(i, 1, unit, 6);
      i += 5;
    }
  }
  write(escaped);
}

void CorvValuePrinter::writeQuoteString(const model::CharSequence& text) {
  // A bounded sink takes only the start of a long text: the rest is never escaped.
  const std::int32_t wanted = out_->wanted();
  // With 10 units wanted and a text of 5000, only the first 10 are escaped. The default of
  // wanted() is the largest int32, so an unbounded sink gets the whole text.
  if (wanted < text.length()) return writeQuoteString(text.subSequence(0, wanted)->text());
  writeQuoteString(text.text());
}

void CorvValuePrinter::nested(const model::ValueRef& value, model::EvaluationContext& ctx) {
  // With an owner the call leaves this class and must come back to printValue of this same
  // printer, since depth, nesting and scopes live in its members.
  if (owner_) return owner_->writeValue(value, ctx);
  printValue(value, ctx);
}

void CorvValuePrinter::printValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  separateHeader();
  // Tested before the counter rises: with 4094 values already open, the next one is refused. The
  // second test catches a native stack that runs out sooner.
  if (nesting_ >= kMaxNesting || !core::nativeStackHasRoom()) {
    throw CorvWriterException("The value nests too deeply to be written (at most " + std::to_string(kMaxNesting) +
                                  " levels)",
                              value->location());
  }
  // Counts this call while it runs; the destructor takes it back on every exit, early returns and
  // exceptions included, so siblings do not add up.
  struct Level {
    std::int32_t& n;
    explicit Level(std::int32_t& count) : n(++count) {}
    ~Level() { --n; }
  } level(nesting_);

  const model::Content content = value->evaluate(ctx);
  // The first matching kind wins. Branches that fall out of the chain get the schema suffix at the
  // end; those that return have written it themselves or go without.
  if (const bool* b = content.getIf<bool>()) {
    write(*b ? u"true" : u"false");
  } else if (const model::Number* n = content.getIf<model::Number>()) {
    write(core::toUtf16(n->toCanonicalString(stripTrailingZeroes(ctx))));
  } else if (content.isAbsent()) {
    write(u"null");
  } else if (content.is<model::RangeRef>()) {
    nested(RuntimeTypes::get(TypeKind::Array).coerce(value, ctx), ctx);
  } else if (const auto* array = content.getIf<model::ArraySeqRef>()) {
    printArray(*array, ctx);
  } else if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
    printObject(*object, ctx);
  } else if (content.is<model::FunctionContent>()) {
    printFunction(content);
  } else if (isTemporal(content)) {
    write(u"|");
    write(core::toUtf16(temporalText(content)));
    write(u"|");
  } else if (const auto* regex = content.getIf<platform::RegexRef>()) {
    std::u16string text = u"/";
    for (const char16_t c : (*regex)->pattern()) {
      // A bare slash would end the literal, so the pattern a/b is written as /a\/b/.
      if (c == u'/') text += u'\\';
      text += c;
    }
    write(text + u"/");
  } else if (content.is<model::Namespace>()) {
    nested(RuntimeTypes::get(TypeKind::Object).coerce(value, ctx), ctx);
    write(u"as Namespace");
  } else if (content.is<model::BinaryRef>()) {
    // Returns because printBinary writes the value's schema after its own base suffix; falling
    // through would write it twice.
    return printBinary(*value, content, ctx);
  } else if (const auto* text = content.getIf<model::TextRef>()) {
    writeQuoteString(**text);
  } else {
    // Keys, names, attributes, types and the rest: their String text, without a schema.
    const model::Type& string = RuntimeTypes::get(TypeKind::String);
    if (!layout_.messageText) return writeQuoteString(*string.coerce(value, ctx)->evaluate(ctx).asText());
    // A value that cannot become a String must not make the message fail: it falls back to the
    // unquoted text of its content.
    if (const std::optional<model::ValueRef> asText = string.tryCoerce(value, ctx)) {
      return writeQuoteString(*(*asText)->evaluate(ctx).asText());
    }
    return write(core::toUtf16(content.toString()));
  }
  if (!layout_.ignoreSchema) writeSchema(*value, value->schema(ctx), ctx);
}

void CorvValuePrinter::printArray(const model::ArraySeqRef& array, model::EvaluationContext& ctx) {
  // Checked before an iterator is taken, since reading a read-once array here would use up its
  // items.
  if (layout_.messageText && !core::WriteFunctionValue::readableAgain(*array)) return write(u"[...]");
  const model::ValueIteratorRef it = array->toIterator();
  if (!it->hasNext()) return write(u"[]");
  open(u'[');
  const std::int32_t most = layout_.maxCollectionSize;
  // The limit is tested before hasNext, so a full count asks nothing more of the source: with a
  // limit of 2, items 0 and 1 are printed and the third is not requested. No mark shows that items
  // were left out.
  for (std::int32_t written = 0; (most < 0 || written < most) && it->hasNext(); ++written) {
    if (written > 0) {
      write(u", ");
      newline();
    }
    nested(it->next(), ctx);
  }
  close(u']');
}

void CorvValuePrinter::printObject(const model::ObjectSeqRef& object, model::EvaluationContext& ctx) {
  if (layout_.messageText && !core::WriteFunctionValue::readableAgain(*object)) return write(u"{...}");
  const model::PairSeqRef members = object->toSeq(ctx);
  model::PairIteratorRef it = members->iterator();
  if (!it->hasNext()) return write(u"{}");
  // The declarations stand before the members, so the namespaces must be known first. This walk
  // covers all members, those beyond the collection limit too.
  const std::vector<model::Namespace> undeclared = collectUndeclared(members, ctx);
  if (!undeclared.empty()) {
    // The new scope must come before the declarations, because writeNamespace adds to the top one;
    // the members and the values nested in them then find these prefixes.
    scopes_.emplace_back();
    write(u"do ");
    open(u'{');
    // Each prefix is chosen after the previous declaration was recorded, so two URIs that both ask
    // for the prefix a get a and a0. A URI declared meanwhile yields its existing prefix, which
    // writeNamespace then skips.
    for (const model::Namespace& ns : undeclared) writeNamespace(prefixFor(ns.prefix(), ns.uri()), ns.uri());
    write(u"---");
    newline();
  }
  open(u'{');
  const std::int32_t most = layout_.maxCollectionSize;
  for (std::int32_t written = 0; (most < 0 || written < most) && it->hasNext(); ++written) {
    if (written > 0) {
      write(u",");
      newline();
    }
    const model::KeyValuePair pair = it->next();
    qualifiedName(pair.key(), model::AttributeHelper::attributes(pair.key(), ctx), ctx);
    write(u": ");
    nested(pair.value(), ctx);
  }
  close(u'}');
  if (!undeclared.empty()) {
    // The prefixes end with the block: a sibling printed later that needs these namespaces
    // declares them again.
    scopes_.pop_back();
    close(u'}');
  }
}

void CorvValuePrinter::printFunction(const model::Content& content) {
  std::u16string text = u"(";
  bool first = true;
  for (const model::FunctionParameter& parameter : content.as<model::FunctionContent>().function().parameters()) {
    if (!first) text += u", ";
    first = false;
    text += core::toUtf16(parameter.name) + u":" + core::toUtf16(parameter.type->name());
  }
  write(text + u") -> ???");
}

void CorvValuePrinter::printBinary(const model::Value& value, const model::Content& content,
                                   model::EvaluationContext& ctx) {
  const model::BinaryRef& stream = content.as<model::BinaryRef>();
  module::TimeLimitPoll timeLimit(ctx);
  writeQuoteString(core::BinaryHelper::toBase64String(*stream, *ctx.serviceManager().memoryService(), &timeLimit));
  // The base, written whatever ignoreSchema says (it is what makes the text a binary again), then
  // the value's own schema as a suffix of its own, unchanged (its own base included): the reader
  // decodes the text by the first and gives the binary the second.
  writeSchemaProperties(
      u"Binary", {model::SchemaProperty(model::StringValue::apply(u"base"), model::StringValue::apply(u"64"))}, ctx);
  if (!layout_.ignoreSchema) writeSchema(value, value.schema(ctx), ctx);
}

void CorvValuePrinter::writeSchema(const model::Value& value, const model::SchemaRef& schema,
                                   model::EvaluationContext& ctx) {
  if (!schema) return;
  const std::vector<model::SchemaProperty>& properties = schema->properties(ctx);
  if (properties.empty()) return;
  writeSchemaProperties(core::toUtf16(value.valueType(ctx)->baseType(ctx)->name()), properties, ctx);
}

void CorvValuePrinter::writeSchemaProperties(const std::u16string& typeName,
                                             const std::vector<model::SchemaProperty>& properties,
                                             model::EvaluationContext& ctx) {
  write(u" as " + typeName + u" {");
  bool first = true;
  for (const model::SchemaProperty& property : properties) {
    // Skipped before the comma is decided, so an internal property leaves no stray separator
    // wherever it stands.
    if (property.internal()) continue;
    if (!first) write(u", ");
    first = false;
    writeLocalName(property.nameText(ctx));
    write(u": ");
    nested(property.value(), ctx);
  }
  write(u"}");
  out_->flush();
}

void CorvValuePrinter::writeLocalName(const std::u16string& name) {
  if (utils::StringEscapeHelper::keyRequiresQuotes(name)) return writeQuoteString(name);
  write(name);
}

void CorvValuePrinter::qualifiedName(const model::ValueRef& key, const model::ValueRef& attributes,
                                     model::EvaluationContext& ctx) {
  const model::QualifiedName name = key->evaluate(ctx).as<model::QualifiedName>();
  // The prefix comes from the scopes, not from the name: a key that asks for the prefix a, but
  // whose URI was declared as b, is written with b#.
  if (name.hasNamespace()) write(prefixFor(name.ns()->prefix(), name.ns()->uri()) + u"#");
  writeLocalName(name.name());
  if (!attributes) return;
  const model::NameSeqRef list = attributes->evaluate(ctx).as<model::NameSeqRef>();
  if (list->isEmpty()) return;
  write(u" @(");
  bool first = true;
  for (auto it = list->toIterator(); it->hasNext();) {
    if (!first) write(u", ");
    first = false;
    const model::NameValuePair attribute = it->next();
    // The null makes the inner call return right after the name, so the recursion stops at one
    // level.
    qualifiedName(attribute.name(), nullptr, ctx);
    write(u": ");
    nested(attribute.value(), ctx);
  }
  write(u")");
}

bool CorvValuePrinter::alreadyDefined(const model::Namespace& ns) const {
  for (const auto& scope : scopes_) {
    for (const model::Namespace& declared : scope) {
      // The URI alone decides: under another prefix it still counts as declared, and prefixFor
      // returns the prefix in force.
      if (declared.uri() == ns.uri()) return true;
    }
  }
  return false;
}

std::vector<model::Namespace> CorvValuePrinter::collectUndeclared(const model::PairSeqRef& members,
                                                                  model::EvaluationContext& ctx) const {
  std::vector<model::Namespace> found;
  auto take = [&](const model::QualifiedName& name) {
    if (!name.hasNamespace() || alreadyDefined(*name.ns())) return;
    // Keeps the order of first sight, which becomes the order of the ns lines; a key's attributes
    // are taken before the key itself.
    if (std::find(found.begin(), found.end(), *name.ns()) == found.end()) found.push_back(*name.ns());
  };
  for (auto it = members->iterator(); it->hasNext();) {
    const model::KeyValuePair pair = it->next();
    if (const model::ValueRef attributes = model::AttributeHelper::attributes(pair.key(), ctx)) {
      const model::NameSeqRef list = attributes->evaluate(ctx).as<model::NameSeqRef>();
      for (auto names = list->toIterator(); names->hasNext();) {
        take(names->next().name()->evaluate(ctx).as<model::QualifiedName>());
      }
    }
    take(pair.key()->evaluate(ctx).as<model::QualifiedName>());
  }
  return found;
}

std::u16string CorvValuePrinter::prefixFor(const std::u16string& prefix, const std::u16string& uri) const {
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    for (const model::Namespace& declared : *scope) {
      if (declared.uri() == uri) return declared.prefix();
    }
  }
  static const std::vector<model::Namespace> none;
  const std::vector<model::Namespace>& top = scopes_.empty() ? none : scopes_.back();
  // A namespace without a prefix is numbered by the size of the top scope: ns0 in an empty one,
  // ns1 after one declaration.
  const std::u16string base = prefix.empty() ? u"ns" + core::toUtf16(std::to_string(top.size())) : prefix;
  auto used = [&](const std::u16string& candidate) {
    return std::any_of(top.begin(), top.end(), [&](const model::Namespace& ns) { return ns.prefix() == candidate; });
  };
  if (!used(base)) return base;
  // Ends because the scope holds a finite number of prefixes: with a and a0 taken, the result is
  // a1.
  for (std::int64_t n = 0;; ++n) {
    std::u16string candidate = base + core::toUtf16(std::to_string(n));
    if (!used(candidate)) return candidate;
  }
}

void CorvValuePrinter::writeNamespace(const std::u16string& prefix, const std::u16string& uri) {
  if (uri.empty()) return;
  if (scopes_.empty()) startDocument();
  std::vector<model::Namespace>& top = scopes_.back();
  // The first declaration of a prefix in a scope stands; a later one in the same scope writes
  // nothing.
  if (std::any_of(top.begin(), top.end(), [&](const model::Namespace& ns) { return ns.prefix() == prefix; })) return;
  write(u"ns " + prefix + u" " + uri);
  top.emplace_back(prefix, uri);
  newline();
}

}  // namespace corvane::interpreted
