#include "module/core/json/reader/indexed/IndexedJsonParser.h"

#include <vector>

#include "model/EvaluationContext.h"
#include "module/core/json/reader/JsonTokenizer.h"
#include "module/core/json/reader/indexed/JsonTokenHelper.h"
#include "module/core/json/reader/indexed/JsonValues.h"

namespace corvane::module {

namespace {

// The pass: iterative, with a stack of the open containers' closing characters.
template <class Cursor>
class IndexedJsonTokenizer final : public JsonTokenizer<Cursor> {
 public:
  IndexedJsonTokenizer(std::string name, Ref<SourceReader> input, Cursor cursor, model::EvaluationContext& ctx)
      : JsonTokenizer<Cursor>(std::move(name), std::move(input), cursor),
        ctx_(ctx),
        tokens_(TokenArray::apply(ctx)),
        builder_(JsonTokenHelper::instance(), ctx) {
    this->start();
  }

  std::pair<Ref<TokenArray>, Ref<LocationCaches>> tokens() {
    this->ws();
    readValue();
    Ref<LocationCaches> caches = ctx_.registerCloseable(builder_.build());
    this->ws();
    this->eof();
    return {tokens_, caches};
  }

 private:
  [[gnu::always_inline]] void add(const Token& token, bool filed) {
    tokens_->append(token);
    if (filed) builder_.add(JsonTokenHelper::depthOf(token), count_, token);
    ++count_;
  }

  // The extent from a start position to the current one, measured in 32 bits as the layout's
  // length check expects (a longer one is negative and refused).
  std::int64_t extentFrom(std::int64_t start) const { return static_cast<std::int32_t>(this->loc() - start); }

  // A member name with the colon after it: its key token, filed.
  void readKey(std::int32_t depth) {
    this->requireChar('"');
    const std::int64_t start = this->loc();
    typename JsonTokenizer<Cursor>::HashSink hash;
    this->parseStringTo(hash);
    const std::int64_t length = extentFrom(start);
    this->require('"');
    add(JsonTokenHelper::createKey(start, Key, depth, length, static_cast<std::int32_t>(hash.h & 0xFFFF)), true);
    this->ws();
    this->require(':');
  }

  // Where the pass stands between tokens: a value, a member name or the end of a value is next.
  // Each step starts with optional whitespace.
  enum class Step { Value, Key, After };

  void readValue() {
    std::vector<char> open;  // the closing characters of the open containers
    bool filed = true;       // the value's first token goes to the caches
    Step step = Step::Value;
    for (;;) {
      scanWindow(step, open, filed);
      this->ws();
      if (step == Step::Key) {
        readKey(static_cast<std::int32_t>(open.size()));
        step = Step::Value;
        continue;
      }
      if (step == Step::After) {
        // The value is complete; so may be the container around it.
        if (open.empty()) return;
        if (this->advanceIf(',')) {
          step = open.back() == '}' ? Step::Key : Step::Value;
          filed = open.back() == ']';
        } else {
          this->require(open.back());
          open.pop_back();
        }
        continue;
      }
      const auto depth = static_cast<std::int32_t>(open.size());
      const std::int64_t p = this->loc();
      const std::int32_t ch = this->c();
      step = Step::After;
      if (ch == '[' || ch == '{') {
        add(JsonTokenHelper::create(p, ch == '[' ? ArrayStart : ObjectStart, depth, 1), filed);
        this->advance();
        open.push_back(ch == '[' ? ']' : '}');
        this->ws();
        if (this->c() != open.back()) {
          step = ch == '{' ? Step::Key : Step::Value;
          filed = ch == '[';
          continue;
        }
        this->advance();
        open.pop_back();
      } else if (ch == '"') {
        this->advance();
        const std::int64_t start = this->loc();
        this->skipString();
        const std::int64_t length = extentFrom(start);
        this->require('"');
        add(JsonTokenHelper::create(start, String, depth, length), filed);
      } else if (ch == '-' || jsonscan::isDigit(ch)) {
        NoText none;
        this->readNumber(none);
        add(JsonTokenHelper::create(p, Number, depth, extentFrom(p)), filed);
      } else if (ch == 't') {
        this->requireTrue();
        add(JsonTokenHelper::createTrue(depth, p), filed);
      } else if (ch == 'f') {
        this->requireFalse();
        add(JsonTokenHelper::createFalse(depth, p), filed);
      } else if (ch == 'n') {
        this->requireNull();
        add(JsonTokenHelper::createNull(depth, p), filed);
      } else {
        this->failValue();
      }
    }
  }

  using Unit = typename Cursor::Unit;
  // A step is scanned in bulk only with this many units of the window ahead.
  static constexpr std::ptrdiff_t kScanMargin = 64;
  // Deeper containers are left to the character-wise steps, which check the depth limit.
  static constexpr std::size_t kScanDepth = 4000;

  static const Unit* skipBlanks(const Unit* q, const Unit* end) noexcept {
    while (q < end && jsonscan::isBlank(*q)) ++q;
    return q;
  }
  // The run of units that may stand in string content as the pass reads it raw, and as a member
  // name is hashed (over bytes only ASCII, which needs no decoding).
  static std::size_t rawRunAt(const Unit* p, const Unit* end) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      return jsonscan::plainRun<false>(p, end);
    } else {
      return jsonscan::plainRun(p, end);
    }
  }
  static std::size_t nameRunAt(const Unit* p, const Unit* end) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      return jsonscan::plainRun<true>(p, end);
    } else {
      return jsonscan::plainRun(p, end);
    }
  }
  static const Unit* digitsAt(const Unit* q, const Unit* end) noexcept {
    while (q < end && jsonscan::isDigit(*q)) ++q;
    return q;
  }
  // The end of a number's text at q, or null when it is not well formed within the window.
  static const Unit* numberEnd(const Unit* q, const Unit* end) noexcept {
    if (*q == '-') ++q;
    if (q == end || !jsonscan::isDigit(*q)) return nullptr;
    q = *q == '0' ? q + 1 : digitsAt(q, end);
    if (q < end && *q == '.') {
      if (++q == end || !jsonscan::isDigit(*q)) return nullptr;
      q = digitsAt(q, end);
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
      if (++q < end && (*q == '+' || *q == '-')) ++q;
      if (q == end || !jsonscan::isDigit(*q)) return nullptr;
      q = digitsAt(q, end);
    }
    return q < end ? q : nullptr;
  }
  // The closing quote of string content at q, or null when it is not found within the window or
  // the content needs the character-wise step (a control character, a bad escape).
  static const Unit* stringEnd(const Unit* q, const Unit* end) noexcept {
    for (;;) {
      q += rawRunAt(q, end);
      if (q == end) return nullptr;
      if (*q == '"') return q;
      if (*q != '\\' || end - q < 6) return nullptr;
      switch (q[1]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          q += 2;
          break;
        case 'u':
          for (int i = 2; i < 6; ++i) {
            if (jsonscan::hexValue(q[i]) < 0) return nullptr;
          }
          q += 6;
          break;
        default:
          return nullptr;
      }
    }
  }
  static bool wordAt(const Unit* q, const char* word, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
      if (q[i] != static_cast<Unit>(word[i])) return false;
    }
    return true;
  }

  // Takes the steps that lie wholly in the cursor's buffer straight from it, writing their tokens;
  // it stops before anything unusual (the window's end, an error, an escape in a member name,
  // great depth), which the character-wise steps then take, with their messages.
  void scanWindow(Step& step, std::vector<char>& open, bool& filed) {
    const Unit* p = this->in_.here();
    if (!p) return;
    const Unit* const end = this->in_.restEnd();
    while (end - p >= kScanMargin) {
      const Unit* q = skipBlanks(p, end);
      if (end - q < 8) break;
      const auto depth = static_cast<std::int32_t>(open.size());
      if (step == Step::After) {
        if (open.empty()) break;
        if (*q == ',') {
          step = open.back() == '}' ? Step::Key : Step::Value;
          filed = open.back() == ']';
        } else if (*q == open.back()) {
          open.pop_back();
        } else {
          break;
        }
        p = q + 1;
        continue;
      }
      if (step == Step::Key) {
        // The name, the colon: both in the window, else nothing is taken.
        if (*q != '"') break;
        const Unit* name = q + 1;
        const std::size_t n = nameRunAt(name, end);
        if (name + n == end || name[n] != '"') break;
        const Unit* colon = skipBlanks(name + n + 1, end);
        if (end - colon < 2 || *colon != ':') break;
        std::uint32_t h = 0;
        for (std::size_t i = 0; i < n; ++i) h = 31 * h + name[i];
        add(JsonTokenHelper::createKey(this->in_.positionOf(name), Key, depth, static_cast<std::int64_t>(n),
                                       static_cast<std::int32_t>(h & 0xFFFF)),
            true);
        step = Step::Value;
        p = colon + 1;
        continue;
      }
      const std::int64_t at = this->in_.positionOf(q);
      switch (*q) {
        case '[':
        case '{': {
          const Unit* r = skipBlanks(q + 1, end);
          if (r == end || open.size() >= kScanDepth) return this->in_.jumpTo(p);
          const char close = *q == '[' ? ']' : '}';
          add(JsonTokenHelper::create(at, *q == '[' ? ArrayStart : ObjectStart, depth, 1), filed);
          open.push_back(close);
          // An empty container closes in the next step.
          step = *r == close ? Step::After : *q == '{' ? Step::Key : Step::Value;
          if (step != Step::After) filed = *q == '[';
          p = r;
          continue;
        }
        case '"': {
          const Unit* close = stringEnd(q + 1, end);
          if (!close || close + 1 == end) return this->in_.jumpTo(p);
          add(JsonTokenHelper::create(at + 1, String, depth, close - (q + 1)), filed);
          p = close + 1;
          break;
        }
        case 't':
        case 'n':
          if (!wordAt(q, *q == 't' ? "true" : "null", 4)) return this->in_.jumpTo(p);
          add(*q == 't' ? JsonTokenHelper::createTrue(depth, at) : JsonTokenHelper::createNull(depth, at), filed);
          p = q + 4;
          break;
        case 'f':
          if (!wordAt(q, "false", 5)) return this->in_.jumpTo(p);
          add(JsonTokenHelper::createFalse(depth, at), filed);
          p = q + 5;
          break;
        default: {
          if (*q != '-' && !jsonscan::isDigit(*q)) return this->in_.jumpTo(p);
          const Unit* r = numberEnd(q, end);
          if (!r) return this->in_.jumpTo(p);
          add(JsonTokenHelper::create(at, Number, depth, r - q), filed);
          p = r;
          break;
        }
      }
      step = Step::After;
    }
    this->in_.jumpTo(p);
  }

  model::EvaluationContext& ctx_;
  Ref<TokenArray> tokens_;
  LocationCacheBuilder builder_;
  std::int64_t count_ = 0;  // tokens appended
};

}  // namespace

std::pair<Ref<TokenArray>, Ref<LocationCaches>> IndexedJsonParser::tokens() {
  if (auto* text = dynamic_cast<StringSourceReader*>(input_.get())) {
    return IndexedJsonTokenizer<TextCursor>(name_, input_, TextCursor(text->text()), ctx_).tokens();
  }
  return IndexedJsonTokenizer<ReaderCursor>(name_, input_, ReaderCursor(*input_), ctx_).tokens();
}

model::ValueRef IndexedJsonParser::parser() {
  auto [tokenArray, caches] = tokens();
  return makeRef<const JsonIndex>(std::move(tokenArray), std::move(caches), input_, name_)->root();
}

}  // namespace corvane::module
