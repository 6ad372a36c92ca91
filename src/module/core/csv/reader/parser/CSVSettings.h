#pragma once

// The CSV options and the escaping rules that the readers and the writer share.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "module/option/SharedOptions.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// The options common to reading and writing, declared in this order: separator (one character,
// never empty), quote and escape (one character; empty or "null" is U+0000, no character),
// header, ignoreEmptyLine, headerLineNumber, bodyStartLineNumber.
class CSVSettings : public Settings {
 public:
  OptionMap loadSettingsOptions() const override;
  void writeSettingsValue(const std::string& name, const SettingValue& value) override;

  char16_t separator() const noexcept { return separator_; }
  char16_t quote() const noexcept { return quote_; }
  char16_t escape() const noexcept { return escape_; }
  bool header() const noexcept { return header_; }
  bool ignoreEmptyLine() const noexcept { return ignoreEmptyLine_; }
  std::int32_t headerLineNumber() const noexcept { return headerLineNumber_; }
  std::int32_t bodyStartLineNumber() const noexcept { return bodyStartLineNumber_; }

 private:
  char16_t separator_ = u',';
  char16_t quote_ = u'"';
  char16_t escape_ = u'\\';
  bool header_ = true;
  bool ignoreEmptyLine_ = true;
  std::int32_t headerLineNumber_ = 0;
  std::int32_t bodyStartLineNumber_ = 0;
};

// The reader's options: the common ones and streaming.
class CSVReaderSettings final : public WithStreaming<CSVSettings> {};

// The writer's options: the common ones, encoding, bufferSize, deferred, then quoteValues,
// lineSeparator (verbatim, a line feed by default) and quoteHeader.
class CSVWriterSettings final : public WithDeferred<WithBufferSize<WithEncoding<CSVSettings>>> {
 public:
  explicit CSVWriterSettings(const DataFormat& format) : format_(format) {}

  const DataFormat& dataFormat() const override { return format_; }
  OptionMap loadSettingsOptions() const override;
  void writeSettingsValue(const std::string& name, const SettingValue& value) override;

  bool quoteValues() const noexcept { return quoteValues_; }
  const std::string& lineSeparator() const noexcept { return lineSeparator_; }
  bool quoteHeader() const noexcept { return quoteHeader_; }

 private:
  const DataFormat& format_;
  bool quoteValues_ = false;
  std::string lineSeparator_ = "\n";
  bool quoteHeader_ = false;
};

// The escaping rules of field text under one option set. U+0000 in quote or escape stands for
// no character: it matches only a U+0000 of the text.
class CSVSettingsHelper {
 public:
  CSVSettingsHelper(const CSVSettings& settings, model::EvaluationContext& ctx);

  // The text as written between two quotes: the escape before each escape and quote character.
  std::u16string escapeQuotedString(std::u16string_view text) const;
  // The text as written without quotes: the escape before each escape character, separator and
  // line break, and before each quote when alwaysEscapeQuotes; nothing when escape is U+0000.
  std::u16string escapeUnquotedString(std::u16string_view text) const;
  // Appends the escaped form to out (the two above without a text of their own).
  void appendEscaped(std::u16string_view text, bool quoted, std::u16string& out) const;
  // Whether the text's escaped form differs from it.
  bool needsEscape(std::u16string_view text, bool quoted) const;
  // How many units of the text would make a field holding one need an escape (needsEscape is
  // true exactly for a field with one), sixteen units at a time; -1 when some option is not
  // ASCII or there is no escape (ask needsEscape field by field then).
  std::int64_t escapeCandidates(std::u16string_view text, bool quoted) const;
  // The five units escapeCandidates counts, each eight times over (16-byte aligned); null when it
  // answers -1.
  const std::int16_t* candidateUnits(bool quoted) const;
  // Whether a unit is one escapeCandidates counts.
  bool isEscapeCandidate(std::int32_t c, bool quoted) const {
    return quoted ? requiresEscapeInQuoted(c)
                  : c == escape_ || c == separator_ || c == u'\n' || c == u'\r' || (c == quote_ && alwaysEscapeQuotes());
  }
  // The raw text of a field with its escapes resolved: an escape before a character that needs
  // one in the context is dropped; inside quotes a doubled quote also stands for one quote.
  std::u16string unescape(std::u16string_view text, bool quoted) const;
  bool requiresEscape(std::int32_t c) const noexcept {
    return c == quote_ || c == separator_ || c == u'\n' || c == u'\r' || c == escape_;
  }
  bool requiresEscapeInQuoted(std::int32_t c) const noexcept { return c == quote_ || c == escape_; }
  // The compatibility flags of the execution's settings (fixed for an execution: asked once).
  bool alwaysEscapeQuotes() const;
  bool retainStringValueInMemoryOnIndexedReader() const;

 private:
  std::int32_t separator_;
  std::int32_t quote_;
  std::int32_t escape_;
  model::EvaluationContext& ctx_;
  mutable std::int8_t alwaysEscapeQuotes_ = -1;
  // The ASCII characters that may need an escape, quoted and unquoted, and whether an option is
  // not ASCII (every other character then may).
  std::array<std::uint64_t, 2> quotedBits_{};
  std::array<std::uint64_t, 2> unquotedBits_{};
  bool wideOptions_ = false;
  // The five units escapeCandidates compares against, each eight times over, unquoted then quoted;
  // made at its first count.
  alignas(16) mutable std::array<std::int16_t, 80> candidateUnits_{};
  mutable bool candidateUnitsMade_ = false;
};

}  // namespace corvane::module
