#include "module/core/csv/reader/parser/CSVParser.h"

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"

namespace corvane::module {

CSVParser::CSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx)
    : reader_(std::move(reader)),
      settingsHold_(std::move(settings)),
      settings_(*settingsHold_),
      ctx_(ctx),
      helper_(settings_, ctx),
      header_(makeRef<CsvHeader>()),
      separator_(settings_.separator()),
      quote_(settings_.quote()),
      escape_(settings_.escape()),
      asciiOptions_(separator_ < 0x80 && quote_ < 0x80 && escape_ < 0x80) {}

CSVParser::Entry CSVParser::scanEntry() {
  resetText();
  Entry entry;
  entry.start = position();
  bool atStart = true;
  for (;;) {
    const std::int32_t c = next();
    if (c == quote_) {
      if (atStart) return scanQuoted();
      store(c, entry);
      atStart = false;
      continue;
    }
    if (c == escape_) {
      const std::int32_t following = peek();
      if (helper_.requiresEscape(following)) {
        next();
        store(following, entry);
        continue;
      }
    }
    if (c == separator_) {
      entry.length = previousPosition() - entry.start;
      return entry;
    }
    if (c == kEnd) {
      entry.length = position() - entry.start;
      entry.endOfRecord = true;
      return entry;
    }
    if (c == u'\n' || c == u'\r') {
      entry.length = previousPosition() - entry.start;
      entry.endOfRecord = true;
      if (c == u'\r' && peek() == u'\n') next();
      return entry;
    }
    store(c, entry);
    if (c > 0x20) atStart = false;
  }
}

CSVParser::Entry CSVParser::scanQuoted() {
  resetText();
  Entry entry;
  entry.quoted = true;
  entry.start = position();
  for (;;) {
    const std::int32_t c = next();
    if (c == escape_) {
      const std::int32_t following = peek();
      if (helper_.requiresEscapeInQuoted(following)) {
        next();
        store(following, entry);
        continue;
      }
    }
    if (c == quote_) {
      entry.length = previousPosition() - entry.start;
      if (peek() == quote_) {
        next();
        store(c, entry);
        continue;
      }
      entry.endOfRecord = consumeUntilEndOfEntry();
      return entry;
    }
    if (c == kEnd) {
      logInvalidEndOfString();
      entry.length = std::max<std::int64_t>(0, position() - entry.start);
      entry.endOfRecord = true;
      return entry;
    }
    store(c, entry);
  }
}

std::u16string CSVParser::entryText() {
  if (!builderUsed_) return std::u16string(buffer_.data(), static_cast<std::size_t>(bufferPosition_));
  builder_.append(buffer_, 0, bufferPosition_);
  bufferPosition_ = 0;
  builderUsed_ = false;
  return builder_.toStringAndReset();
}

bool CSVParser::consumeUntilEndOfEntry() {
  const std::int64_t offset = position();
  std::u16string ignored;
  std::int32_t c = next();
  while (c != separator_ && c != kEnd && c != u'\n' && c != u'\r') {
    ignored.push_back(static_cast<char16_t>(c));
    c = next();
  }
  if (c == u'\r' && peek() == u'\n') next();
  logIgnoringCharsWarn(ignored, offset);
  return c != separator_;
}

void CSVParser::logIgnoringCharsWarn(const std::u16string& chars, std::int64_t offset) const {
  bool blank = true;
  for (const char16_t c : chars) blank = blank && c <= 0x20;
  if (blank) return;
  ctx_.serviceManager().loggingService()->logWarn(
      "Malformed CSV input. Ignoring following chars after quoted value at offset " + std::to_string(offset) + ": " +
      core::toUtf8(chars));
}

void CSVParser::logInvalidEndOfString() const {
  ctx_.serviceManager().loggingService()->logWarn("Quoted Entry was not closed and end of input was reached.");
}

void CSVParser::processHeaderSteps() {
  if (settings_.headerLineNumber() >= 1) skipLines(settings_.headerLineNumber() - 1);
  if (settings_.header()) {
    const bool collecting = collect_;
    collect_ = true;
    std::vector<std::u16string> names;
    if (parseRecord([&](const Entry&) { names.push_back(entryText()); })) header_->processHeaders(names);
    collect_ = collecting;
  }
  skipLines(linesToSkipBeforeBody());
}

void CSVParser::skipLine() {
  if (peek() == kEnd) return;
  for (;;) {
    const std::int32_t c = next();
    if (c == u'\n') return;
    if (c == u'\r') {
      if (peek() == u'\n') next();
      return;
    }
    if (peek() == kEnd) return;
  }
}

void CSVParser::skipLines(std::int32_t count) {
  for (std::int32_t i = 1; i <= count; ++i) skipLine();
}

std::int32_t CSVParser::linesToSkipBeforeBody() const {
  const std::int32_t headerLine = settings_.headerLineNumber();
  const std::int32_t bodyLine = settings_.bodyStartLineNumber();
  if (bodyLine < 1) return 0;
  if (headerLine >= 1) return bodyLine - headerLine - 1;
  return settings_.header() ? bodyLine - 2 : bodyLine - 1;
}

}  // namespace corvane::module
