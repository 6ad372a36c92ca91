#include "lib/ResultTexts.h"

#include <algorithm>

#include "core/Utf.h"
#include "core/exception/ContextBoundary.h"
#include "parser/exception/CorvException.h"
#include "parser/exception/LocatableException.h"
#include "runtime/ScriptingBindings.h"

namespace corvane::lib {

namespace {

bool plainInJson(unsigned char c) noexcept { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The text escaped onto the end of `out`; runs of characters that stand as they are go in one step.
void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t plain = at;
    while (plain < text.size() && plainInJson(bytes[plain])) ++plain;
    if (plain > at) {
      out.append(text.data() + at, plain - at);
      at = plain;
      continue;
    }
    if (bytes[at] >= 0x80) {
      // Valid sequences come out as they stand; an ill-formed one as U+FFFD.
      const core::Utf8Step step = core::decodeUtf8Step(bytes + at, bytes + text.size());
      core::appendCodePoint(out, step.codePoint);
      at += step.length;
      continue;
    }
    const char c = text[at++];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
    }
  }
}

}  // namespace

std::string escapeJsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  appendEscaped(out, text);
  return out;
}

namespace {

void appendMember(std::string& out, std::string_view key, std::string_view text) {
  out += ",\"";
  out += key;
  out += "\":\"";
  appendEscaped(out, text);
  out += '"';
}

void appendTail(std::string& out, std::string_view mimeType, std::string_view charset, bool binary) {
  appendMember(out, "mimeType", mimeType);
  appendMember(out, "charset", charset);
  out += ",\"binary\":";
  out += binary ? "true" : "false";
  out += '}';
}

bool isBlankMessage(std::string_view message) {
  return std::all_of(message.begin(), message.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

// The failure's whole text: what() ends at a NUL that a message may hold (a media type, a text of
// the script).
std::string fullText(const std::exception& failure) {
  // An exception's class: exceptions keep no kind tag, the cast is their test.
  if (const auto* located = dynamic_cast<const parser::LocatableException*>(&failure)) return located->getMessage();
  // An exception's class, as above.
  if (const auto* setup = dynamic_cast<const runtime::ScriptingEngineSetupException*>(&failure)) return setup->message();
  return failure.what();
}

}  // namespace

std::string_view failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Call: return "call";
    case FailureKind::Compile: return "compile";
    case FailureKind::Run: break;
  }
  return "run";
}

std::string errorResult(std::string_view message, std::optional<FailureKind> kind) {
  std::string out = "{\"success\":false";
  appendMember(out, "error", message);
  if (kind) appendMember(out, "kind", failureKindName(*kind));
  return out + '}';
}

std::string runResult(std::string_view base64, std::string_view mimeType, std::string_view charset, bool binary) {
  std::string out(kRunResultHead);
  out += base64;  // the Base64 alphabet needs no escaping
  out += runResultTail(mimeType, charset, binary);
  return out;
}

std::string runResultTail(std::string_view mimeType, std::string_view charset, bool binary) {
  std::string out = "\"";
  appendTail(out, mimeType, charset, binary);
  return out;
}

std::string streamedResult(std::string_view mimeType, std::string_view charset, bool binary) {
  std::string out = "{\"success\":true";
  appendTail(out, mimeType, charset, binary);
  return out;
}

std::string failureDescription(const std::exception& failure) {
  // The class's name for a text, not a class test.
  std::string description = parser::simpleClassName(typeid(failure));
  const std::string message = fullText(failure);
  if (!message.empty()) {
    description += ": ";
    description += message;
  }
  return description;
}

std::string failureMessage(const std::exception_ptr& failure) {
  core::renderLeavingError(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::string message = fullText(e);
    return isBlankMessage(message) ? failureDescription(e) : message;
  } catch (...) {
    return "Unknown failure";
  }
}

}  // namespace corvane::lib
