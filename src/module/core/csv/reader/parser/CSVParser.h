#pragma once

// What both CSV parsers share: the options, the header, the scan of one entry, line skipping,
// what follows a closing quote and the two parse warnings. Both parsers scan by the same rules,
// so one input gives the same records whichever parser reads it:
// - an entry is quoted when its first character after characters at or below U+0020 is the
//   quote; a quote after other content is an ordinary character;
// - outside quotes the escape makes a following quote, separator, line feed, carriage return or
//   escape literal; inside quotes a following quote or escape; a doubled quote inside quotes
//   stands for one quote; an escape before anything else stays;
// - after a closing quote, characters up to the end of the entry are dropped with a warning
//   (blanks silently); an unclosed quote runs to the end of the input, with a warning;
// - LF, CR and CR LF end a record; with ignoreEmptyLine, a line whose only entry is blank (empty
//   after trimming every character at or below U+0020) is no record.

#include <array>
#include <cstdint>
#include <string>

#include "module/core/common/ReusableStringBuilder.h"
#include "module/core/csv/reader/parser/CSVObjectSeq.h"
#include "module/core/csv/reader/parser/CSVSettings.h"
#include "module/reader/SourceReader.h"

namespace corvane::module {

class CSVParser {
 public:
  static constexpr std::int32_t kEnd = SourceReader::kEndOfInput;

  CSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx);
  virtual ~CSVParser() = default;

  const CSVSettingsHelper& settingsHelper() const noexcept { return helper_; }
  Ref<const CsvHeader> header() const noexcept { return header_; }
  const Ref<SourceReader>& sourceReader() const noexcept { return reader_; }

 protected:
  // One entry as scanned: the range of its raw text in reader positions (for a quoted entry the
  // text between the quotes), and, when collecting, its text in the entry buffer.
  struct Entry {
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool quoted = false;
    bool endOfRecord = false;
    bool blank = true;  // every character of its text is at or below U+0020
  };

  // The entry starting at the reader's position.
  Entry scanEntry();
  // The entry's text (collected by the last scan): the entry buffer, or the builder beyond 1024
  // characters; the view is valid until the next scan.
  std::u16string_view entryUnits();
  std::u16string entryText() { return std::u16string(entryUnits()); }
  // Scans the next record, giving each entry to onEntry in order; false at the end of input. A
  // blank line is passed over when ignoreEmptyLine is on.
  template <class OnEntry>
  bool parseRecord(OnEntry&& onEntry) {
    for (;;) {
      if (peek() == kEnd) return false;
      Entry entry = scanEntry();
      if (entry.endOfRecord && entry.blank && settings_.ignoreEmptyLine()) continue;
      onEntry(entry);
      while (!entry.endOfRecord) {
        entry = scanEntry();
        onEntry(entry);
      }
      return true;
    }
  }
  // Consumes one line, its line break included; nothing at the end of input.
  void skipLine();
  void skipLines(std::int32_t count);
  // The lines between the header and the body.
  std::int32_t linesToSkipBeforeBody() const;
  // The header steps: the lines before the header skipped, the header record read (when header
  // is on) and the lines before the body skipped.
  void processHeaderSteps();

  std::int32_t next() {
    if (hasPending_) {
      hasPending_ = false;
      return pending_;
    }
    return reader_->read();
  }
  // The next character, not consumed. Where every option is ASCII a byte of a multi-byte
  // character stands for it, since only ASCII characters are compared.
  std::int32_t peek() {
    if (hasPending_) return pending_;
    const std::int32_t c = reader_->lookAheadAscii();
    if (c < 0x80 || asciiOptions_) return c;
    pendingPosition_ = reader_->position();
    pendingPrevious_ = reader_->previousPosition();
    pending_ = reader_->read();
    hasPending_ = true;
    return pending_;
  }
  std::int64_t position() { return hasPending_ ? pendingPosition_ : reader_->position(); }
  std::int64_t previousPosition() { return hasPending_ ? pendingPrevious_ : reader_->previousPosition(); }
  void seek(std::int64_t position) {
    hasPending_ = false;
    reader_->seek(position);
  }

  Ref<SourceReader> reader_;
  Ref<const CSVSettings> settingsHold_;
  const CSVSettings& settings_;
  model::EvaluationContext& ctx_;
  CSVSettingsHelper helper_;
  Ref<CsvHeader> header_;
  bool collect_ = true;  // whether scans keep the entry's text

 private:
  Entry scanQuoted();
  // After a closing quote: drops what is left of the entry, with a warning unless it is blank;
  // true when the record ended.
  bool consumeUntilEndOfEntry();
  void logIgnoringCharsWarn(const std::u16string& chars, std::int64_t offset) const;
  void logInvalidEndOfString() const;
  void store(std::int32_t c, Entry& entry) {
    if (c > 0x20) entry.blank = false;
    if (!collect_) return;
    if (bufferPosition_ == kBufferSize) flushBuffer();
    buffer_[static_cast<std::size_t>(bufferPosition_++)] = static_cast<char16_t>(c);
  }
  void flushBuffer() {
    builder_.append(buffer_, 0, bufferPosition_);
    bufferPosition_ = 0;
    builderUsed_ = true;
  }
  // Takes the bytes of the reader's window up to the first one the scan must look at (an option
  // character, a line break, a byte of a multi-byte character), storing them; false when the
  // reader has no window or stands on such a byte. Clears atStart when one of them is above
  // U+0020.
  bool takeRun(const std::array<bool, 256>& special, Entry& entry, bool& atStart);
  void resetText() {
    bufferPosition_ = 0;
    if (builderUsed_) {
      builder_.reset();
      builderUsed_ = false;
    }
  }

  static constexpr std::int32_t kBufferSize = 1024;
  std::int32_t separator_;
  std::int32_t quote_;
  std::int32_t escape_;
  bool asciiOptions_;
  std::array<bool, 256> specialUnquoted_{};
  std::array<bool, 256> specialQuoted_{};
  std::array<char16_t, kBufferSize> buffer_{};
  std::int32_t bufferPosition_ = 0;
  ReusableStringBuilder builder_{kBufferSize};
  bool builderUsed_ = false;
  bool hasPending_ = false;
  std::int32_t pending_ = 0;
  std::int64_t pendingPosition_ = 0;
  std::int64_t pendingPrevious_ = 0;
};

}  // namespace corvane::module
