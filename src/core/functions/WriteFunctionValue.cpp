#include "core/functions/WriteFunctionValue.h"

#include <atomic>
#include <exception>

#include "core/RuntimeConfigProperties.h"
#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/service/LoggingService.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Value.h"
#include "parser/exception/CorvException.h"
#include "parser/exception/LocatableException.h"
#include "utils/StringEscapeHelper.h"
#include "utils/StringHelper.h"

namespace corvane::core {

namespace {

std::atomic<WriteFunctionValue::CvWriter> installedWriter{nullptr};

constexpr int kMaxDepth = 64;

void render(const model::Value& value, model::EvaluationContext& ctx, std::string& out, int depth);

void renderContent(const model::Content& content, model::EvaluationContext& ctx, std::string& out, int depth) {
  if (depth > kMaxDepth) throw std::runtime_error("Value nested too deeply to be rendered");
  if (content.isAbsent()) {
    out += "null";
  } else if (const bool* b = content.getIf<bool>()) {
    out += *b ? "true" : "false";
  } else if (const model::Number* n = content.getIf<model::Number>()) {
    out += n->toString();
  } else if (const model::TextRef* text = content.getIf<model::TextRef>()) {
    out += core::toUtf8(utils::StringEscapeHelper::escapeString((*text)->text(), u'"', true));
  } else if (const model::ArraySeqRef* array = content.getIf<model::ArraySeqRef>()) {
    out += '[';
    model::ValueIteratorRef it = (*array)->toIterator();
    bool first = true;
    while (it->hasNext()) {
      if (!first) out += ", ";
      first = false;
      render(*it->next(), ctx, out, depth + 1);
    }
    out += ']';
  } else if (const model::ObjectSeqRef* object = content.getIf<model::ObjectSeqRef>()) {
    out += '{';
    model::PairIteratorRef it = (*object)->toIterator(ctx);
    bool first = true;
    while (it->hasNext()) {
      if (!first) out += ", ";
      first = false;
      const model::KeyValuePair pair = it->next();
      const model::Content key = pair.key()->evaluate(ctx);
      if (const model::QualifiedName* name = key.getIf<model::QualifiedName>()) {
        const std::u16string text = name->toText();
        out += utils::StringEscapeHelper::keyRequiresQuotes(text)
                   ? core::toUtf8(utils::StringEscapeHelper::escapeString(text, u'"', true))
                   : core::toUtf8(text);
      } else {
        out += key.toString();
      }
      out += ": ";
      render(*pair.value(), ctx, out, depth + 1);
    }
    out += '}';
  } else if (const model::QualifiedName* name = content.getIf<model::QualifiedName>()) {
    out += name->toString();
  } else if (const platform::RegexRef* regex = content.getIf<platform::RegexRef>()) {
    out += "/" + core::toUtf8((*regex)->pattern()) + "/";
  } else if (content.is<platform::ZonedDateTime>() || content.is<platform::LocalDateTime>() ||
             content.is<platform::LocalDate>() || content.is<platform::LocalTime>() ||
             content.is<platform::OffsetTime>() || content.is<platform::ZoneId>() || content.is<platform::Period>() ||
             content.is<platform::Duration>()) {
    out += "|" + content.toString() + "|";
  } else {
    out += content.toString();
  }
}

void render(const model::Value& value, model::EvaluationContext& ctx, std::string& out, int depth) {
  renderContent(value.evaluate(ctx), ctx, out, depth);
}

std::string placeholder(const model::Value& value, model::EvaluationContext& ctx) {
  try {
    if (model::RuntimeTypes::get(model::TypeKind::Array).accepts(value, ctx)) return "[...]";
    if (model::RuntimeTypes::get(model::TypeKind::Object).accepts(value, ctx)) return "{...}";
    return value.toString();
  } catch (...) {
    return "null";
  }
}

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

}  // namespace

std::string WriteFunctionValue::toCvString(const model::Value& value, bool ignoreSchema, model::EvaluationContext& ctx) {
  try {
    if (CvWriter writer = installedWriter.load(std::memory_order_acquire)) return writer(value, ignoreSchema, ctx);
    std::string out;
    render(value, ctx, out, 0);
    return out;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    std::string typeText;
    try {
      typeText = value.valueType(ctx)->toString();
    } catch (...) {
      typeText = "?";
    }
    std::string kind = parser::simpleClassName(typeid(value));
    const std::string message = "Unexpected error while evaluating `WriteFunctionValue.toCvString( " + typeText +
                                " {class:'" + kind + "'} )`. Reason :\n" + failureText(failure);
    try {
      ctx.serviceManager().loggingService()->logError(message);
    } catch (...) {
    }
    return placeholder(value, ctx);
  }
}

std::string WriteFunctionValue::toCvString(const model::Value& value, std::int32_t maxLength,
                                           model::EvaluationContext& ctx) {
  return utils::StringHelper::abbreviate(toCvString(value, false, ctx), maxLength);
}

std::int32_t WriteFunctionValue::maxValueMessageLength() { return RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH(); }

void WriteFunctionValue::installCvWriter(CvWriter writer) noexcept { installedWriter.store(writer, std::memory_order_release); }

}  // namespace corvane::core
