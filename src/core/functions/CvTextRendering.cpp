/*
 * Turns a value into text in the language's own notation, either whole or cut to a length. The
 * toCvString overloads go through renderOrPlaceholder, which calls render; render hands the work
 * to the installed writer or else to the recursive pair renderValue and renderContent. All text
 * goes into one CvTextOutput, which counts UTF-16 units and throws LimitReached once the limit is
 * passed, so a huge value is not rendered to its end. Most failures are logged and answered with a
 * short placeholder, so a caller usually gets text rather than an exception.
 */
#include "core/functions/WriteFunctionValue.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <stdexcept>

#include "core/RuntimeConfigProperties.h"
#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Value.h"
#include "module/DataFormatManager.h"
#include "parser/exception/CorvException.h"
#include "parser/exception/LocatableException.h"
#include "utils/StringEscapeHelper.h"
#include "utils/StringHelper.h"

namespace corvane::core {

using model::RuntimeTypes;
using model::TypeKind;

// The text is added before the limit is checked, so on LimitReached the output already holds the
// piece that went over. With a limit of 10, ten units pass and the eleventh throws.
void CvTextOutput::append(std::string_view utf8) {
  text_ += utf8;
  for (const char c : utf8) {
    // Where char is signed, bytes from 0x80 up would be negative and the comparison with 0xF0
    // would never hold. Counting by lead bytes gives "é" (C3 A9) one unit and an emoji (F0 9F 98
    // 80) two.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units_;  // a character starts
    if (byte >= 0xF0) ++units_;           // outside the basic plane: two units
  }
  if (limit_ >= 0 && units_ > limit_) throw LimitReached{};
}

// Counts one unit beyond the limit, because only going over it ends the rendering: limit 10 with 8
// units written leaves 3. The sum is done in 64 bits since limit_ + 1 could overflow.
std::int32_t CvTextOutput::remaining() const noexcept {
  if (limit_ < 0) return std::numeric_limits<std::int32_t>::max();
  const std::int64_t left = std::int64_t{limit_} + 1 - units_;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<std::int32_t>::max()));
}

namespace {

// One writer for the whole process; while it is null, render uses renderValue.
std::atomic<WriteFunctionValue::CvWriter> installedWriter{nullptr};

// The outermost value has depth 0, so 64 levels inside it are still rendered and the next one
// fails.
constexpr int kMaxDepth = 64;

// The opening quote comes first so that it is counted in remaining(). With limit 10 and an empty
// output, 10 units of a long text are taken; together with the quote they make 11, and the append
// throws before a closing quote is written.
void appendQuoted(const model::CharSequence& text, CvTextOutput& out) {
  out.append('"');
  // Only as much of the text as the output still wants.
  const std::int32_t wanted = std::min(text.length(), out.remaining());
  const model::TextRef shown = wanted < text.length() ? text.subSequence(0, wanted) : model::TextRef(&text);
  const std::u16string escaped = utils::StringEscapeHelper::escapeString(shown->text(), u'"', false);
  out.append(toUtf8(escaped));
  out.append('"');
}

// Declared ahead because renderContent and renderValue call each other for nested values.
void renderValue(const model::Value& value, EvaluationContext& ctx, CvTextOutput& out, int depth);

// The order of the branches decides the notation, and content that no branch matches falls back to
// its own toString. Too deep a nesting throws, which replaces the whole value by a placeholder and
// not just the deep part.
void renderContent(const model::Content& content, EvaluationContext& ctx, CvTextOutput& out, int depth) {
  if (depth > kMaxDepth) throw std::runtime_error("Value nested too deeply to be rendered");
  if (content.isAbsent()) {
    out.append("null");
  } else if (const bool* b = content.getIf<bool>()) {
    out.append(*b ? "true" : "false");
  } else if (const model::Number* n = content.getIf<model::Number>()) {
    out.append(n->toString());
  } else if (const model::TextRef* text = content.getIf<model::TextRef>()) {
    appendQuoted(**text, out);
  } else if (const model::ArraySeqRef* array = content.getIf<model::ArraySeqRef>()) {
    // Checked before toIterator, since iterating a sequence that can be read only once would use
    // it up for the running script.
    if (!WriteFunctionValue::readableAgain(**array)) return out.append("[...]");
    out.append('[');
    model::ValueIteratorRef it = (*array)->toIterator();
    for (bool first = true; it->hasNext(); first = false) {
      if (!first) out.append(", ");
      renderValue(*it->next(), ctx, out, depth + 1);
    }
    out.append(']');
  } else if (const model::ObjectSeqRef* object = content.getIf<model::ObjectSeqRef>()) {
    if (!WriteFunctionValue::readableAgain(**object)) return out.append("{...}");
    out.append('{');
    model::PairIteratorRef it = (*object)->toIterator(ctx);
    for (bool first = true; it->hasNext(); first = false) {
      if (!first) out.append(", ");
      const model::KeyValuePair pair = it->next();
      // Keys are evaluated like values, yet only a QualifiedName is tested for quoting; other keys
      // are written as their toString gives them.
      const model::Content key = pair.key()->evaluate(ctx);
      if (const model::QualifiedName* name = key.getIf<model::QualifiedName>()) {
        const std::u16string keyText = name->toText();
        out.append(utils::StringEscapeHelper::keyRequiresQuotes(keyText)
                       ? toUtf8(utils::StringEscapeHelper::escapeString(keyText, u'"', true))
                       : toUtf8(keyText));
      } else {
        out.append(key.toString());
      }
      out.append(": ");
      renderValue(*pair.value(), ctx, out, depth + 1);
    }
    out.append('}');
  } else if (const model::QualifiedName* name = content.getIf<model::QualifiedName>()) {
    out.append(name->toString());
  } else if (const platform::RegexRef* regex = content.getIf<platform::RegexRef>()) {
    out.append("/" + toUtf8((*regex)->pattern()) + "/");
  } else if (content.is<platform::ZonedDateTime>() || content.is<platform::LocalDateTime>() ||
             content.is<platform::LocalDate>() || content.is<platform::LocalTime>() ||
             content.is<platform::OffsetTime>() || content.is<platform::ZoneId>() || content.is<platform::Period>() ||
             content.is<platform::Duration>()) {
    out.append("|" + content.toString() + "|");
  } else {
    out.append(content.toString());
  }
}

void renderValue(const model::Value& value, EvaluationContext& ctx, CvTextOutput& out, int depth) {
  renderContent(value.evaluate(ctx), ctx, out, depth);
}

// Stands in for a value whose rendering failed, so it must not fail itself: when even the type
// test or toString throws, the answer is "null".
std::string placeholder(const model::Value& value, EvaluationContext& ctx) {
  try {
    if (RuntimeTypes::get(TypeKind::Array).accepts(value, ctx)) return "[...]";
    if (RuntimeTypes::get(TypeKind::Object).accepts(value, ctx)) return "{...}";
    return value.toString();
  } catch (...) {
    return "null";
  }
}

// Handlers are tried from top to bottom, so the general std::exception must stay below the two
// that put the kind in front of the message.
std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const parser::LocatableException& e) {
    return e.getKind() + ": " + e.getMessage();
  } catch (const parser::CorvException& e) {
    return e.getKind() + ": " + e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The rendering into a bounded or unbounded output; a failure is logged and answered by the
// placeholder. Running out of memory and the end of the run's time pass through.
std::string renderOrPlaceholder(const model::Value& value, bool ignoreSchema, std::int32_t limit,
                                EvaluationContext& ctx,
                                void (*render)(const model::Value&, bool, CvTextOutput&, EvaluationContext&)) {
  // Lives outside the try so that the text gathered before LimitReached is still there to be
  // returned.
  CvTextOutput out(limit);
  try {
    render(value, ignoreSchema, out, ctx);
  } catch (const CvTextOutput::LimitReached&) {
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const ExecutionTimeOutException&) {
    throw;
  } catch (...) {
    // Captured before the nested try blocks below, which may catch exceptions of their own.
    const std::exception_ptr failure = std::current_exception();
    std::string typeText;
    try {
      // Asking for the type may fail for the same reason as the rendering; the log entry then
      // shows "?".
      typeText = value.valueType(ctx)->toString();
    } catch (...) {
      typeText = "?";
    }
    // typeid gives the class's name for the text, not a class test.
    const std::string className = parser::simpleClassName(typeid(value));
    const std::string message = "Unexpected error while evaluating `WriteFunctionValue.toCvString( " + typeText +
                                " {class:'" + className + "'} )`. Reason :\n" + failureText(failure);
    try {
      // A logger that throws must not cost the caller the placeholder.
      ctx.serviceManager().loggingService()->logError(message);
    } catch (...) {
    }
    return placeholder(value, ctx);
  }
  // Reached after a complete rendering and after LimitReached alike; in the second case the text
  // is longer than the limit.
  return out.text();
}

}  // namespace

// Tells whether rendering may iterate the sequence and leave it usable for others. The stream
// class is accepted by its type alone, even when not materialized.
bool WriteFunctionValue::readableAgain(model::ArraySeq& seq) {
  return seq.inMemorySeq() || seq.materialized() || core::isa<model::StreamArraySeq>(&seq);
}

bool WriteFunctionValue::readableAgain(model::ObjectSeq& seq) {
  return seq.materialized() || core::dynCast<model::ArrayObjectSeq>(&seq) != nullptr ||
         core::dynCast<model::InlineArrayObjectSeq>(&seq) != nullptr ||
         core::isa<model::StreamObjectSeq>(&seq);
}

void WriteFunctionValue::render(const model::Value& value, bool ignoreSchema, CvTextOutput& out,
                                EvaluationContext& ctx) {
  // The writer of the language's own format, when the execution has that format (asking for it
  // also registers the built-in formats, and with them the writer).
  if (module::DataFormatManager::byContentType(std::string("application/cv"), ctx)) {
    // The acquire load pairs with the release store in installCvWriter. ignoreSchema reaches only
    // this writer; the fallback below does not know it.
    if (CvWriter writer = installedWriter.load(std::memory_order_acquire)) return writer(value, ignoreSchema, out, ctx);
  }
  renderValue(value, ctx, out, 0);
}

// The limit -1 means unbounded, so LimitReached cannot occur here.
std::string WriteFunctionValue::toCvString(const model::Value& value, bool ignoreSchema, EvaluationContext& ctx) {
  return renderOrPlaceholder(value, ignoreSchema, -1, ctx, &render);
}

// A width below 4 is refused before anything is rendered. For width 10, a text of 10 units comes
// back complete, while a longer one stops just past 10, which lets abbreviate see that it has to
// shorten. Placeholders are shortened too. The type of the second argument picks the overload: a
// bool means ignoreSchema, an integer the length.
std::string WriteFunctionValue::toCvString(const model::Value& value, std::int32_t maxLength, EvaluationContext& ctx) {
  if (maxLength < 4) throw std::invalid_argument("Minimum abbreviation width is 4");
  return utils::StringHelper::abbreviate(renderOrPlaceholder(value, false, maxLength, ctx, &render), maxLength);
}

std::int32_t WriteFunctionValue::maxValueMessageLength() {
  return RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH();
}

// Replaces the earlier writer for renderings that start later; one that has already loaded the
// pointer finishes with the old writer. Null brings back the built-in rendering.
void WriteFunctionValue::installCvWriter(CvWriter writer) noexcept {
  installedWriter.store(writer, std::memory_order_release);
}

}  // namespace corvane::core
