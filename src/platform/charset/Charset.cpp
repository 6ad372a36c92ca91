/*
 * Converts between bytes and UTF-16 for named character sets. A process-wide registry maps a name
 * to one shared Charset, whose kind selects either a codec written here or one that wraps an ICU
 * converter. Codecs are stateful and move the caller's input and output cursors: Overflow asks for
 * more output room, Underflow means that the input given has been used as far as it can be. The
 * one-shot conversions at the end create a fresh codec and call it in a loop, growing the buffer
 * until it reports Underflow.
 */
#include "platform/charset/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "core/Utf.h"

namespace corvane::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// Once the table holds this many names, further ones are resolved anew at each call, so a stream
// of made-up names cannot grow it without bound.
constexpr std::size_t kMaxAliases = 512;

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, hence the detour through
  // unsigned char for bytes above 0x7F.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The characters a charset name may hold: letters, digits and - + . : _ after a letter or digit.
template <class CharT>
bool hasLegalNameForm(std::basic_string_view<CharT> name) {
  // Explicit ASCII ranges keep the test independent of the locale and valid for char16_t as well
  // as char.
  auto alnum = [](CharT c) {
    return (c >= CharT('a') && c <= CharT('z')) || (c >= CharT('A') && c <= CharT('Z')) || (c >= CharT('0') && c <= CharT('9'));
  };
  // The emptiness test comes first because front() needs a character.
  if (name.empty() || !alnum(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [&](CharT c) {
    return alnum(c) || c == CharT('-') || c == CharT('+') || c == CharT('.') || c == CharT(':') || c == CharT('_');
  });
}

struct ConverterCloser {
  void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};
using ConverterHandle = std::unique_ptr<UConverter, ConverterCloser>;

// Opens a converter that the returned handle closes. Failure throws; an ICU warning, such as one
// for an ambiguous alias, does not count as failure and the converter is used.
ConverterHandle openConverter(const std::string& converterName) {
  UErrorCode error = U_ZERO_ERROR;
  ConverterHandle converter(ucnv_open(converterName.c_str(), &error));
  if (U_FAILURE(error)) throw std::runtime_error("Cannot open the converter " + converterName + ": " + u_errorName(error));
  return converter;
}

// Every malformed or unmappable input sequence becomes one U+FFFD (ICU's own substitution gives
// U+001A for some single-byte sets).
void toUnicodeReplace(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                      UErrorCode* error) {
  // ICU also calls back for reset, close and clone, whose reason codes come after UCNV_IRREGULAR.
  // They report no bad input, so writing a character then would invent text. For the real cases,
  // clearing the error tells ICU that the sequence is dealt with and conversion can go on.
  if (reason > UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  const UChar replacement = kReplacement;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// ---- Decoders ----

[[noreturn]] void failMalformed(const char* what, const std::string& charsetName) {
  throw MalformedInputError(std::string(what) + " input for the charset " + charsetName);
}

// kStrict: a malformed sequence fails instead of becoming U+FFFD.
template <bool kStrict>
class Utf8Decoder final : public TextDecoder {
 public:
  explicit Utf8Decoder(const std::string& charsetName) : charsetName_(charsetName) {}
  CoderResult decode(const std::uint8_t*& in, const std::uint8_t* inEnd, char16_t*& out, char16_t* outEnd,
                     bool endOfInput) override {
    // The low half left over from the previous call goes out before anything else, so that it
    // directly follows its high half.
    if (hasPendingLow_) {
      if (out == outEnd) return CoderResult::Overflow;
      *out++ = pendingLow_;
      hasPendingLow_ = false;
    }
    while (in < inEnd) {
      if (out == outEnd) return CoderResult::Overflow;
      const std::uint8_t b = *in;
      if (b < 0x80) {
        *out++ = b;
        ++in;
        continue;
      }
      const core::Utf8Step step = core::decodeUtf8Step(in, inEnd);
      // The input cursor stays before the incomplete sequence, so the caller has to present those
      // bytes again in front of the rest. This is why pendingBytes reports 0: nothing is held
      // here. At the end of input the step is taken as it is.
      if (!step.complete && !endOfInput) return CoderResult::Underflow;  // the rest comes with the next input
      if constexpr (kStrict) {
        // U+FFFD itself is EF BF BD; any other replacement stands for malformed bytes.
        if (step.codePoint == kReplacement && !(step.length == 3 && in[0] == 0xEF && in[1] == 0xBF && in[2] == 0xBD)) {
          // The exception leaves with the input cursor still at the malformed sequence and the
          // output cursor after the last good character.
          failMalformed("Malformed", charsetName_);
        }
      }
      in += step.length;
      if (step.codePoint >= 0x10000) {
        // U+1F600 gives v = 0xF600; its upper bits 0x3D make the high half D83D and its lower ten
        // bits 0x200 make the low half DE00.
        const char32_t v = step.codePoint - 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (v >> 10));
        const auto low = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        // The bytes of the character are already consumed, so the low half must be kept or it
        // would be lost. Overflow is returned even if the input is used up, which makes the caller
        // come back for it.
        if (out == outEnd) {
          pendingLow_ = low;
          hasPendingLow_ = true;
          return CoderResult::Overflow;
        }
        *out++ = low;
      } else {
        *out++ = static_cast<char16_t>(step.codePoint);
      }
    }
    return CoderResult::Underflow;
  }
  std::int32_t pendingBytes() const override { return 0; }
  void reset() override { hasPendingLow_ = false; }

 private:
  // Refers to the name inside the Charset that created the decoder, so the decoder must not
  // outlive it. Registered charsets are kept for the life of the process.
  const std::string& charsetName_;
  char16_t pendingLow_ = 0;
  bool hasPendingLow_ = false;
};

// US-ASCII (bytes above 0x7F become U+FFFD, or fail when kStrict) and ISO-8859-1 (every byte is
// its character).
template <bool kAscii, bool kStrict = false>
class SingleByteDecoder final : public TextDecoder {
 public:
  explicit SingleByteDecoder(const std::string& charsetName) : charsetName_(charsetName) {}
  CoderResult decode(const std::uint8_t*& in, const std::uint8_t* inEnd, char16_t*& out, char16_t* outEnd,
                     bool) override {
    // One byte gives exactly one UTF-16 unit, so the smaller of the two spans can be converted
    // without further bounds tests.
    const std::size_t n = std::min<std::size_t>(inEnd - in, outEnd - out);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = in[i];
      // The cursors are moved up to the offending byte before the throw, because the loop itself
      // works by index and would otherwise leave them at the start.
      if constexpr (kAscii && kStrict) {
        if (b >= 0x80) {
          in += i;
          out += i;
          failMalformed("Malformed", charsetName_);
        }
      }
      out[i] = kAscii && b >= 0x80 ? kReplacement : static_cast<char16_t>(b);
    }
    in += n;
    out += n;
    // Input can remain only if the output was the shorter span.
    return in < inEnd ? CoderResult::Overflow : CoderResult::Underflow;
  }
  std::int32_t pendingBytes() const override { return 0; }
  void reset() override {}

 private:
  const std::string& charsetName_;
};

class IcuDecoder final : public TextDecoder {
 public:
  // strict: input without a mapping fails instead of becoming U+FFFD.
  IcuDecoder(const std::string& converterName, const std::string& charsetName, bool strict)
      : converter_(openConverter(converterName)), charsetName_(charsetName), strict_(strict) {
    UErrorCode error = U_ZERO_ERROR;
    // The stop callback leaves ICU's error code set, and decode turns that code into
    // MalformedInputError. The other callback clears it after writing U+FFFD.
    if (strict) {
      ucnv_setToUCallBack(converter_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    } else {
      ucnv_setToUCallBack(converter_.get(), toUnicodeReplace, nullptr, nullptr, nullptr, &error);
    }
  }
  CoderResult decode(const std::uint8_t*& in, const std::uint8_t* inEnd, char16_t*& out, char16_t* outEnd,
                     bool endOfInput) override {
    UErrorCode error = U_ZERO_ERROR;
    const char* source = reinterpret_cast<const char*>(in);
    // ICU moves both cursors and keeps an incomplete trailing sequence inside the converter,
    // unlike the UTF-8 decoder above, so the caller must not present those bytes again. The input
    // cursor is written back before the error tests so that it shows the progress made on failure
    // too.
    ucnv_toUnicode(converter_.get(), &out, outEnd, &source, reinterpret_cast<const char*>(inEnd), nullptr, endOfInput,
                   &error);
    in = reinterpret_cast<const std::uint8_t*>(source);
    // Characters that did not fit are held by the converter and delivered first by the next call.
    if (error == U_BUFFER_OVERFLOW_ERROR) return CoderResult::Overflow;
    // U_INVALID_CHAR_FOUND means a well-formed sequence without a mapping; the codes tested next
    // mean that the bytes themselves are ill-formed.
    if (strict_ && error == U_INVALID_CHAR_FOUND) failMalformed("Unmappable", charsetName_);
    if (strict_ && (error == U_ILLEGAL_CHAR_FOUND || error == U_TRUNCATED_CHAR_FOUND ||
                    error == U_ILLEGAL_ESCAPE_SEQUENCE || error == U_UNSUPPORTED_ESCAPE_SEQUENCE)) {
      failMalformed("Malformed", charsetName_);
    }
    if (U_FAILURE(error)) throw std::runtime_error(std::string("Character decoding failed: ") + u_errorName(error));
    return CoderResult::Underflow;
  }
  // Counts the bytes ICU has taken in without having produced a character for them. An error or a
  // negative count is reported as 0.
  std::int32_t pendingBytes() const override {
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t pending = ucnv_toUCountPending(converter_.get(), &error);
    return U_FAILURE(error) || pending < 0 ? 0 : pending;
  }
  void reset() override { ucnv_resetToUnicode(converter_.get()); }

 private:
  ConverterHandle converter_;
  const std::string& charsetName_;
  bool strict_;
};

// ---- Encoders ----

// The engine's own encoders share the handling of a high surrogate that ends an input: it waits
// for the next input, and becomes the replacement at the flush.
template <class Derived>
class OwnEncoder : public TextEncoder {
 public:
  // Copies the run of ASCII units at `in` as bytes, as far as the output has room; every own set
  // writes an ASCII unit as its byte. Works on local copies of the cursors (the byte stores could
  // alias them) and eight units at a time where SSE2 is there.
  static void asciiRun(const char16_t*& in, const char16_t* inEnd, std::uint8_t*& out, const std::uint8_t* outEnd) {
    const char16_t* i = in;
    std::uint8_t* o = out;
#if defined(__SSE2__)
    // A unit below 0x80 has none of the bits in 0xFF80 set, so the masked lane is zero exactly for
    // ASCII.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (inEnd - i >= 8 && outEnd - o >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(i));
      // The byte mask is 0xFFFF only if all eight lanes are ASCII. Otherwise the scalar loop below
      // takes over and copies the ASCII units in front of the first other one.
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF) break;
      // Packing v with itself yields the eight bytes twice; only the low half is stored, which is
      // exactly the room checked by the loop condition.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
      i += 8;
      o += 8;
    }
#endif
    while (i < inEnd && o < outEnd && *i < 0x80) *o++ = static_cast<std::uint8_t>(*i++);
    in = i;
    out = o;
  }

  CoderResult encode(const char16_t*& in, const char16_t* inEnd, std::uint8_t*& out, std::uint8_t* outEnd,
                     bool flush) override {
    // The derived encoder supplies fits, putReplacement and putCodePoint, resolved at compile time
    // without virtual calls.
    auto& self = static_cast<Derived&>(*this);
    // Finishes a high surrogate kept by the previous call. The flag is cleared only after the room
    // test, so a call that returns Overflow can be repeated without losing it. With D83D waiting
    // and DE00 arriving, the sum is 0x10000 + 0xF400 + 0x200 = U+1F600. Empty input without a
    // flush leaves it waiting.
    if (hasPendingHigh_) {
      if (in < inEnd) {
        if (!self.fits(out, outEnd, 4)) return CoderResult::Overflow;
        hasPendingHigh_ = false;
        if (core::isLowSurrogate(*in)) {
          self.putCodePoint(out, 0x10000 + ((char32_t(pendingHigh_) - 0xD800) << 10) + (char32_t(*in) - 0xDC00));
          ++in;
        } else {
          // The input cursor stays put: the unit that failed to complete the pair is encoded in
          // its own right by the loop below.
          self.putReplacement(out);
        }
      } else if (flush) {
        if (!self.fits(out, outEnd, 4)) return CoderResult::Overflow;
        hasPendingHigh_ = false;
        self.putReplacement(out);
      }
    }
    while (in < inEnd) {
      asciiRun(in, inEnd, out, outEnd);
      if (in == inEnd) break;
      const char16_t c = *in;
      if (c < 0x80 && out < outEnd) {
        *out++ = static_cast<std::uint8_t>(c);
        ++in;
        continue;
      }
      // Room is asked for the longest form before the character is examined, so nothing is half
      // written. For UTF-8 this means that a two-byte character also needs four free bytes; a
      // caller that keeps offering fewer gets Overflow without progress.
      if (!self.fits(out, outEnd, 4)) return CoderResult::Overflow;
      if (core::isHighSurrogate(c)) {
        // The last unit is consumed here even though its partner is not known yet, so the caller
        // need not present it again; it lives on in pendingHigh_ unless this is the flush.
        if (in + 1 == inEnd) {
          ++in;
          if (flush) {
            self.putReplacement(out);
          } else {
            pendingHigh_ = c;
            hasPendingHigh_ = true;
          }
          break;
        }
        if (core::isLowSurrogate(in[1])) {
          self.putCodePoint(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(in[1]) - 0xDC00));
          in += 2;
          continue;
        }
        // Only the high surrogate is replaced, and the step below moves on by one unit. In UTF-8,
        // D83D 0041 becomes EF BF BD 41.
        self.putReplacement(out);
      } else if (core::isLowSurrogate(c)) {
        self.putReplacement(out);
      } else {
        self.putCodePoint(out, c);
      }
      ++in;
    }
    return CoderResult::Underflow;
  }
  void reset() override { hasPendingHigh_ = false; }

 private:
  char16_t pendingHigh_ = 0;
  bool hasPendingHigh_ = false;
};

class Utf8Encoder final : public OwnEncoder<Utf8Encoder> {
 public:
  // Room for the longest form of one character.
  static bool fits(const std::uint8_t* out, const std::uint8_t* outEnd, std::ptrdiff_t n) { return outEnd - out >= n; }
  static void putReplacement(std::uint8_t*& out) { putCodePoint(out, kReplacement); }
  // Writes one to four bytes without a bounds test, so fits must have been asked first. U+20AC
  // takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
  static void putCodePoint(std::uint8_t*& out, char32_t cp) {
    if (cp < 0x80) {
      *out++ = static_cast<std::uint8_t>(cp);
    } else if (cp < 0x800) {
      *out++ = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
      *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out++ = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
      *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    } else {
      *out++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
      *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    }
  }
};

// US-ASCII up to 0x7F, ISO-8859-1 up to 0xFF; anything else (a pair included) is one "?".
template <char32_t kMax>
class SingleByteEncoder final : public OwnEncoder<SingleByteEncoder<kMax>> {
 public:
  // Every character and the replacement take one byte here, so the requested count is ignored and
  // the buffer can be filled to its end.
  static bool fits(const std::uint8_t* out, const std::uint8_t* outEnd, std::ptrdiff_t) { return out < outEnd; }
  static void putReplacement(std::uint8_t*& out) { *out++ = '?'; }
  // U+00E9 becomes the byte E9 when kMax is 0xFF and "?" when it is 0x7F.
  static void putCodePoint(std::uint8_t*& out, char32_t cp) { *out++ = cp <= kMax ? static_cast<std::uint8_t>(cp) : '?'; }
};

class IcuEncoder final : public TextEncoder {
 public:
  IcuEncoder(const std::string& converterName, bool unicode) : converter_(openConverter(converterName)) {
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter_.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &error);
    // The Unicode sets keep ICU's own substitution character; the others write "?", matching the
    // single-byte encoders above.
    if (!unicode) {
      UErrorCode substError = U_ZERO_ERROR;
      ucnv_setSubstChars(converter_.get(), "?", 1, &substError);  // keeps ICU's own where "?" is not allowed
    }
  }
  CoderResult encode(const char16_t*& in, const char16_t* inEnd, std::uint8_t*& out, std::uint8_t* outEnd,
                     bool flush) override {
    UErrorCode error = U_ZERO_ERROR;
    char* target = reinterpret_cast<char*>(out);
    // ICU keeps a trailing high surrogate and bytes that did not fit inside the converter between
    // calls. Reusing the encoder for another text therefore needs reset() first.
    ucnv_fromUnicode(converter_.get(), &target, reinterpret_cast<char*>(outEnd), &in, inEnd, nullptr, flush, &error);
    out = reinterpret_cast<std::uint8_t*>(target);
    if (error == U_BUFFER_OVERFLOW_ERROR) return CoderResult::Overflow;
    if (U_FAILURE(error)) throw std::runtime_error(std::string("Character encoding failed: ") + u_errorName(error));
    return CoderResult::Underflow;
  }
  void reset() override { ucnv_resetFromUnicode(converter_.get()); }

 private:
  ConverterHandle converter_;
};

}  // namespace

// The process-wide table of the sets in use, keyed by canonical name, and a bounded table of
// the names and aliases already resolved.
class CharsetRegistry {
 public:
  // Initialisation of the local static is thread-safe, and as the registry is never destroyed, the
  // Charset pointers it hands out stay valid even during static destruction.
  static CharsetRegistry& instance() {
    static CharsetRegistry* registry = new CharsetRegistry();  // never destroyed
    return *registry;
  }

  const Charset* forName(std::string_view name) {
    // The form test runs before ICU sees the name. A comma is not a legal character, so a caller
    // cannot pass converter options such as ",version=2" through here.
    if (!hasLegalNameForm(name)) return nullptr;
    const std::string key = lowerCase(name);
    // Answered without the lock: utf8_ is set in the constructor and not changed afterwards.
    if (key == "utf-8" || key == "utf8") return utf8_;
    std::lock_guard guard(lock_);
    // The stored pointer may be null: unknown names are remembered too, which spares a repeated
    // search by ICU.
    if (auto it = aliases_.find(key); it != aliases_.end()) return it->second;
    const Charset* charset = resolve(std::string(name));
    if (aliases_.size() < kMaxAliases) aliases_.emplace(key, charset);
    return charset;
  }

  const Charset* utf8_;
  const Charset* usAscii_;
  const Charset* iso88591_;

 private:
  // These three use the codecs written here. They are registered before the registry can be
  // reached by another caller, so no lock is needed.
  CharsetRegistry() {
    utf8_ = add("UTF-8", "UTF-8", Charset::Kind::Utf8);
    usAscii_ = add("US-ASCII", "US-ASCII", Charset::Kind::Ascii);
    iso88591_ = add("ISO-8859-1", "ISO-8859-1", Charset::Kind::Latin1);
  }

  // Names that lead to the same canonical name share one Charset. If it exists already, the
  // converter name and kind passed in are ignored.
  const Charset* add(const std::string& name, const std::string& converterName, Charset::Kind kind) {
    auto [it, added] = byName_.try_emplace(name, nullptr);
    if (added) it->second.reset(new Charset(name, converterName, kind));
    return it->second.get();
  }

  // Called under the lock.
  const Charset* resolve(const std::string& name) {
    UErrorCode error = U_ZERO_ERROR;
    // Opened to find out whether ICU knows the name and what it calls the converter; the handle
    // closes it on return, and codecs open their own.
    ConverterHandle converter(ucnv_open(name.c_str(), &error));
    if (U_FAILURE(error) || !converter) return nullptr;
    error = U_ZERO_ERROR;
    const char* converterName = ucnv_getName(converter.get(), &error);
    if (U_FAILURE(error) || !converterName) return nullptr;
    std::string canonical = converterName;
    // The MIME name is preferred, then the IANA name; if ICU has neither, its own converter name
    // serves as the canonical one.
    for (const char* standard : {"MIME", "IANA"}) {
      UErrorCode standardError = U_ZERO_ERROR;
      if (const char* standardName = ucnv_getStandardName(converterName, standard, &standardError);
          U_SUCCESS(standardError) && standardName) {
        canonical = standardName;
        break;
      }
    }
    // Aliases of the three fixed sets must end at the existing objects, so that they get the
    // codecs written here rather than ICU's.
    if (canonical == "UTF-8") return utf8_;
    if (canonical == "US-ASCII") return usAscii_;
    if (canonical == "ISO-8859-1") return iso88591_;
    return add(canonical, converterName, Charset::Kind::Icu);
  }

  // Guards aliases_, and byName_ once construction is over.
  std::mutex lock_;
  // Owns the charsets. Entries are not removed, because callers hold bare pointers to them.
  std::unordered_map<std::string, std::unique_ptr<Charset>> byName_;
  std::unordered_map<std::string, const Charset*> aliases_;
};

namespace {

// The converter that encodes for a set. "UTF-16" and "UTF-32" name no byte order: they write
// big-endian, UTF-16 after a byte-order mark and UTF-32 without one, where ICU's converters of those
// names write the machine's order. Their decoders are ICU's: a mark chooses the order, big-endian
// without one.
std::string encodingConverterName(const std::string& converterName) {
  // Encoding "A" gives FE FF 00 41 for UTF-16 and 00 00 00 41 for UTF-32.
  if (converterName == "UTF-16") return "UTF-16,version=2";
  if (converterName == "UTF-32") return "UTF-32BE";
  return converterName;
}

}  // namespace

// The encoding name is derived from the member converterName_, as the parameter has been moved
// from; that member must stay declared before encodingConverterName_.
Charset::Charset(std::string name, std::string converterName, Kind kind)
    : name_(std::move(name)),
      converterName_(std::move(converterName)),
      encodingConverterName_(encodingConverterName(converterName_)),
      kind_(kind) {
  // Goes by the prefix of the canonical name and decides just the substitution character of an ICU
  // encoder. GB18030, for instance, does not match and substitutes "?".
  unicode_ = lowerCase(name_).starts_with("utf");
}

// Returns null for a name that is ill-formed or unknown to ICU, so callers have to test the
// result.
const Charset* Charset::forName(std::string_view name) { return CharsetRegistry::instance().forName(name); }

bool Charset::isLegalName(std::u16string_view name) { return hasLegalNameForm(name); }
const Charset& Charset::utf8() { return *CharsetRegistry::instance().utf8_; }
const Charset& Charset::usAscii() { return *CharsetRegistry::instance().usAscii_; }
const Charset& Charset::iso88591() { return *CharsetRegistry::instance().iso88591_; }
const Charset& Charset::utf16le() {
  // Looked up on the first call only; later calls take neither the lock nor the table.
  static const Charset* charset = forName("UTF-16LE");
  return *charset;
}
const Charset& Charset::utf16be() {
  static const Charset* charset = forName("UTF-16BE");
  return *charset;
}

std::unique_ptr<TextDecoder> Charset::newDecoder() const {
  switch (kind_) {
    case Kind::Utf8: return std::make_unique<Utf8Decoder<false>>(name_);
    case Kind::Ascii: return std::make_unique<SingleByteDecoder<true>>(name_);
    case Kind::Latin1: return std::make_unique<SingleByteDecoder<false>>(name_);
    case Kind::Icu: break;
  }
  return std::make_unique<IcuDecoder>(converterName_, name_, false);
}

std::unique_ptr<TextDecoder> Charset::newStrictDecoder() const {
  switch (kind_) {
    case Kind::Utf8: return std::make_unique<Utf8Decoder<true>>(name_);
    case Kind::Ascii: return std::make_unique<SingleByteDecoder<true, true>>(name_);
    // Strict and lenient decoding are the same for ISO-8859-1, where no byte is malformed.
    case Kind::Latin1: return std::make_unique<SingleByteDecoder<false>>(name_);
    case Kind::Icu: break;
  }
  return std::make_unique<IcuDecoder>(converterName_, name_, true);
}

std::unique_ptr<TextEncoder> Charset::newEncoder() const {
  switch (kind_) {
    case Kind::Utf8: return std::make_unique<Utf8Encoder>();
    case Kind::Ascii: return std::make_unique<SingleByteEncoder<0x7F>>();
    case Kind::Latin1: return std::make_unique<SingleByteEncoder<0xFF>>();
    case Kind::Icu: break;
  }
  return std::make_unique<IcuEncoder>(encodingConverterName_, unicode_);
}

void Charset::decodeAppend(std::span<const std::uint8_t> bytes, std::u16string& out) const {
  // UTF-8 is appended directly, without creating a decoder.
  if (kind_ == Kind::Utf8) {
    core::appendUtf16(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return;
  }
  auto decoder = newDecoder();
  const std::uint8_t* in = bytes.data();
  const std::uint8_t* inEnd = in + bytes.size();
  std::size_t used = out.size();
  // One unit per byte is the first estimate; a set that yields more simply takes another pass of
  // the loop. Text already in out is kept.
  out.resize(used + bytes.size() + 2);
  for (;;) {
    // The pointers are taken afresh in each pass because resize may move the buffer; used carries
    // the position across.
    char16_t* begin = out.data() + used;
    char16_t* cursor = begin;
    // The whole input is present, so it is marked as ended and an incomplete last sequence is not
    // left waiting.
    const CoderResult result = decoder->decode(in, inEnd, cursor, out.data() + out.size(), true);
    used += static_cast<std::size_t>(cursor - begin);
    if (result == CoderResult::Underflow) break;
    out.resize(out.size() * 2 + 16);
  }
  // Cuts off the spare room, leaving the old text and the units written.
  out.resize(used);
}

std::u16string Charset::decode(std::span<const std::uint8_t> bytes) const {
  std::u16string out;
  decodeAppend(bytes, out);
  return out;
}

void Charset::encodeAppend(std::u16string_view text, std::vector<std::uint8_t>& out) const {
  auto encoder = newEncoder();
  const char16_t* in = text.data();
  const char16_t* inEnd = in + text.size();
  std::size_t used = out.size();
  // The extra 16 bytes leave the UTF-8 encoder its four free bytes even for very short text. For
  // 100 units of U+20AC and an empty out, the sizes run 116, 248 and 512, and the final resize
  // leaves 300.
  out.resize(used + text.size() + 16);
  for (;;) {
    std::uint8_t* begin = out.data() + used;
    std::uint8_t* cursor = begin;
    // Flushing makes a high surrogate at the end of the text come out as the replacement instead
    // of being held for more input.
    const CoderResult result = encoder->encode(in, inEnd, cursor, out.data() + out.size(), true);
    used += static_cast<std::size_t>(cursor - begin);
    if (result == CoderResult::Underflow) break;
    out.resize(out.size() * 2 + 16);
  }
  out.resize(used);
}

std::vector<std::uint8_t> Charset::encode(std::u16string_view text) const {
  std::vector<std::uint8_t> out;
  encodeAppend(text, out);
  return out;
}

}  // namespace corvane::platform
