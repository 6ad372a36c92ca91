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
      asciiOptions_(separator_ < 0x80 && quote_ < 0x80 && escape_ < 0x80) {
  for (std::size_t b = 0x80; b < 256; ++b) specialUnquoted_[b] = specialQuoted_[b] = true;
  for (const std::int32_t c : {quote_, escape_}) {
    if (c < 0x80) specialUnquoted_[static_cast<std::size_t>(c)] = specialQuoted_[static_cast<std::size_t>(c)] = true;
  }
  for (const std::int32_t c : {separator_, std::int32_t{u'\n'}, std::int32_t{u'\r'}}) {
    if (c < 0x80) specialUnquoted_[static_cast<std::size_t>(c)] = true;
  }
}

bool CSVParser::takeRun(const std::array<bool, 256>& special, Entry& entry, bool& atStart) {
  if (hasPending_) return false;
  const SourceReader::Window window = reader_->window();
  const std::uint8_t* p = window.begin;
  const std::uint8_t* const end = window.end;
  while (p < end && !special[*p]) ++p;
  const auto n = static_cast<std::size_t>(p - window.begin);
  if (n == 0) return false;
  bool above = false;
  for (const std::uint8_t* q = window.begin; q < p; ++q) above |= *q > 0x20;
  if (above) {
    entry.blank = false;
    atStart = false;
  }
  if (collect_) {
    const std::uint8_t* q = window.begin;
    while (q < p) {
      if (bufferPosition_ == kBufferSize) flushBuffer();
      const auto room = static_cast<std::size_t>(kBufferSize - bufferPosition_);
      const std::size_t take = std::min(room, static_cast<std::size_t>(p - q));
      char16_t* to = buffer_.data() + bufferPosition_;
      for (std::size_t i = 0; i < take; ++i) to[i] = q[i];
      bufferPosition_ += static_cast<std::int32_t>(take);
      q += take;
    }
  }
  reader_->skipWindow(n);
  return true;
}

CSVParser::Entry CSVParser::scanEntry() {
  resetText();
  Entry entry;
  entry.start = position();
  bool atStart = true;
  for (;;) {
    if (takeRun(specialUnquoted_, entry, atStart)) continue;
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
  bool atStart = false;
  for (;;) {
    if (takeRun(specialQuoted_, entry, atStart)) continue;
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

std::u16string_view CSVParser::entryUnits() {
  if (!builderUsed_) return {buffer_.data(), static_cast<std::size_t>(bufferPosition_)};
  if (bufferPosition_ > 0) flushBuffer();
  return builder_.view();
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
