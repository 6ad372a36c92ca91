/*
 * Converts text to and from percent-escapes and splits a URI into an object of its components.
 * Both encoders share one loop and differ only in the set of characters they leave alone; the
 * decoders share one function that first rewrites a few characters and then reads the escapes run
 * by run. Malformed escapes end in an exception, whereas a text that cannot be parsed as a URI is
 * reported in the result object.
 */
#include "runtime/core/functions/strings/UrlFunctionValues.h"

#include <optional>
#include <vector>

#include "core/Utf.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "platform/uri/Uri.h"

namespace corvane::runtime {

namespace {

// Neither set holds "%" or "+", so both are escaped (as %25 and %2B) and cannot be taken for an
// escape or a blank when decoded.
constexpr std::u16string_view kComponentUnescaped =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'()";
// Adds the characters that separate the parts of a URI, such as "/", "?" and "#", so that a whole
// URI keeps its structure.
constexpr std::u16string_view kUriUnescaped =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789;,/?:&$-_.!~*'()=@#";

// Every occurrence of `from`, left to right, replaced by `to`.
std::u16string replacedAll(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  // The searched text must not be empty, or it would be found at the same place forever.
  // Replacements go to a separate string and are not searched again.
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(from, at);
    if (next == std::u16string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, next - at));
    out.append(to);
    at = next + from.size();
  }
}

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The byte of an escape's two characters: two hexadecimal digits, or a sign and one digit;
// nothing for any other form or a negative value.
std::optional<unsigned char> escapedByte(char16_t first, char16_t second) {
  // The second character must be a digit in every accepted form, so it is checked first. "41"
  // gives 4 * 16 + 1 = 65, "+5" gives 5, "-0" gives 0 and "-5" nothing.
  const int low = hexDigit(second);
  if (low < 0) return std::nullopt;
  if (first == u'+') return static_cast<unsigned char>(low);
  if (first == u'-') return low == 0 ? std::optional<unsigned char>(0) : std::nullopt;
  const int high = hexDigit(first);
  if (high < 0) return std::nullopt;
  return static_cast<unsigned char>(high * 16 + low);
}

}  // namespace

void StringUrlEncodeFunctionValue::getHex(std::u16string& out, std::string_view bytes) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (const char byte : bytes) {
    // Made unsigned before the shift, since a negative char would give a negative index.
    const auto b = static_cast<unsigned char>(byte);
    out.push_back(u'%');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
}

std::u16string StringUrlEncodeFunctionValue::encodeURIComponent(std::u16string_view text,
                                                                std::u16string_view unescaped) {
  std::u16string out;
  out.reserve(text.size());
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The sets are ASCII, so half of a surrogate pair is never matched here and goes on to be
    // combined.
    if (unescaped.find(unit) != std::u16string_view::npos) {
      out.push_back(unit);
      continue;
    }
    const auto [codePoint, units] = codePointAt(text, i);
    // The loop header adds the last step, so a pair advances by two in all.
    i += units - 1;
    bytes.clear();
    // A lone surrogate has no UTF-8 form and is replaced. Any other code point may give several
    // bytes: U+00E9 becomes C3 A9 and is written "%C3%A9".
    core::appendCodePoint(bytes, core::isSurrogate(unit) && units == 1 ? char32_t{0xFFFD} : codePoint);
    getHex(out, bytes);
  }
  return out;
}

ValueRef StringUrlEncodeFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  // The temporary sequence lives until the end of the full expression, so the view of its text
  // stays valid during the call.
  return model::StringValue::apply(encodeURIComponent(textArgument(value, ctx)->text(), kUriUnescaped));
}

ValueRef StringUrlEncodeComponentFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return model::StringValue::apply(
      StringUrlEncodeFunctionValue::encodeURIComponent(textArgument(value, ctx)->text(), kComponentUnescaped));
}

std::u16string StringUrlDecodeFunction::decode(std::u16string_view given) {
  std::u16string text = replacedAll(given, u"(", u"%28");
  text = replacedAll(text, u")", u"%29");
  text = replacedAll(text, u"%20", u"+");
  text = replacedAll(text, u"'", u"%27");
  text = replacedAll(text, u"!", u"%21");
  text = replacedAll(text, u"~", u"%7E");
  // Reports the argument and not the rewritten text, so the message shows what the caller passed.
  const auto malformed = [&given]() {
    return core::InvalidUrlEncodingException(parser::UnknownLocation::ref(), core::toUtf8(given));
  };
  std::u16string out;
  out.reserve(text.size());
  std::string bytes;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char16_t c = text[i];
    if (c == u'+') {
      out.push_back(u' ');
      ++i;
    } else if (c == u'%') {
      bytes.clear();
      // The bytes of a whole run are collected before decoding, because one character may span
      // several escapes: "%C3%A9" must reach the UTF-8 decoder as C3 A9, not as two separate
      // bytes.
      while (i + 2 < n && text[i] == u'%') {
        const std::optional<unsigned char> byte = escapedByte(text[i + 1], text[i + 2]);
        if (!byte) throw malformed();
        bytes.push_back(static_cast<char>(*byte));
        i += 3;
      }
      if (i < n && text[i] == u'%') throw malformed();  // fewer than two characters follow
      core::appendUtf16(out, bytes);
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

ValueRef StringUrlDecodeFunction::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return model::StringValue::apply(decode(textArgument(value, ctx)->text()));
}

ValueRef StringParseUrlFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  const model::TextRef raw = textArgument(value, ctx);
  std::vector<model::KeyValuePair> fields;
  // Fields appear in the object in the order of these calls, so moving a call changes the visible
  // result.
  const auto add = [&fields](const char* name, ValueRef field) {
    fields.emplace_back(model::MaterializedKeyValue::of(name), std::move(field));
  };
  const auto text = [](std::u16string component) { return model::StringValue::apply(std::move(component)); };
  std::optional<platform::Uri> uri;
  try {
    uri = platform::Uri::parse(raw->text());
  } catch (const platform::UriSyntaxError&) {
    // Only a syntax error leads to this short object; other exceptions pass through.
    add("isValid", model::BooleanValue::apply(false));
    add("raw", textResult(raw));
    return model::ObjectValues::of(std::move(fields));
  }
  using platform::Uri;
  add("isValid", model::BooleanValue::apply(true));
  add("raw", textResult(raw));
  if (uri->host()) add("host", text(*uri->host()));
  if (uri->authority()) add("authority", text(Uri::decode(*uri->authority(), true)));
  if (uri->fragment()) add("fragment", text(Uri::decode(*uri->fragment())));
  // An opaque URI gets neither a path nor a query field.
  if (!uri->isOpaque() && uri->path()) add("path", text(Uri::decode(*uri->path())));
  // A negative port means that none was given. Port and user are reported only together with a
  // host.
  if (uri->host() && uri->port() >= 0) add("port", model::NumberValue::apply(std::int64_t{uri->port()}));
  if (!uri->isOpaque() && uri->query()) add("query", text(Uri::decode(*uri->query())));
  if (uri->scheme()) add("scheme", text(*uri->scheme()));
  if (uri->host() && uri->userInfo()) add("user", text(Uri::decode(*uri->userInfo())));
  add("isAbsolute", model::BooleanValue::apply(uri->isAbsolute()));
  add("isOpaque", model::BooleanValue::apply(uri->isOpaque()));
  return model::ObjectValues::of(std::move(fields));
}

}  // namespace corvane::runtime
