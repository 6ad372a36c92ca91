#include "module/core/json/reader/indexed/IndexedJsonParser.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "model/EvaluationContext.h"
#include "module/core/json/reader/JsonTokenizer.h"
#include "module/core/json/reader/indexed/JsonTokenHelper.h"
#include "module/core/json/reader/indexed/JsonValues.h"
#include "module/reader/UTF8StreamSourceReader.h"

namespace corvane::module {

namespace {


// The closing characters of the open containers, innermost last; a push stays inline.
class OpenContainers {
 public:
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  char back() const noexcept { return chars_[size_ - 1]; }
  // The closing character of the container around the innermost one (at least two open).
  char outer() const noexcept { return chars_[size_ - 2]; }
  void pop_back() noexcept { --size_; }
  [[gnu::always_inline]] void push_back(char c) {
    if (size_ == chars_.size()) [[unlikely]] grow();
    chars_[size_++] = c;
  }

 private:
  [[gnu::noinline]] void grow() { chars_.resize(chars_.empty() ? 64 : 2 * chars_.size()); }

  std::vector<char> chars_;
  std::size_t size_ = 0;
};

// The pass: iterative, with a stack of the open containers' closing characters.
template <class Cursor>
class IndexedJsonTokenizer final : public JsonTokenizer<Cursor> {
 public:
  IndexedJsonTokenizer(std::string name, Ref<SourceReader> input, Cursor cursor, bool bulk, model::EvaluationContext& ctx)
      : JsonTokenizer<Cursor>(std::move(name), std::move(input), cursor),
        ctx_(ctx),
        tokens_(TokenArray::apply(ctx)),
        builder_(JsonTokenHelper::instance(), ctx),
        bulk_(bulk) {
    this->start();
  }
  // (Not copied: the known names point at each other.)
  IndexedJsonTokenizer(const IndexedJsonTokenizer&) = delete;
  IndexedJsonTokenizer& operator=(const IndexedJsonTokenizer&) = delete;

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
    OpenContainers open;
    bool filed = true;       // the value's first token goes to the caches
    Step step = Step::Value;
    for (;;) {
      scanWindow(step, open, filed);
      this->countRead(8);  // a character-wise step: a token, some units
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

  static std::int64_t unitNumber(const Unit* q) noexcept {
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(q) / sizeof(Unit));
  }
  [[gnu::always_inline]] static const Unit* skipBlanks(const Unit* q, const Unit* end) noexcept {
    while (q < end && *q <= ' ' && jsonscan::isBlank(*q)) ++q;
    return q;
  }
  // The run of units that may stand in string content as the pass reads it raw, and as a member
  // name is hashed (over bytes only ASCII, which needs no decoding).
  [[gnu::always_inline]] static std::size_t rawRunAt(const Unit* p, const Unit* end) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      return jsonscan::plainRun<false>(p, end);
    } else {
      return jsonscan::plainRun(p, end);
    }
  }
  [[gnu::always_inline]] static std::size_t nameRunAt(const Unit* p, const Unit* end) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      return jsonscan::plainRun<true>(p, end);
    } else {
      return jsonscan::plainRun(p, end);
    }
  }
  [[gnu::always_inline]] static const Unit* digitsAt(const Unit* q, const Unit* end) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      while (end - q >= 16) {
        const std::size_t n = jsonscan::digitRun(q);
        q += n;
        if (n < 16) return q;
      }
    }
    while (q < end && jsonscan::isDigit(*q)) ++q;
    return q;
  }
  // The end of a number's text at q, or null when it is not well formed within the window.
  [[gnu::always_inline]] static const Unit* numberEnd(const Unit* q, const Unit* end) noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 1) {
      // A number without exponent whose text ends within the 16 bytes after its sign (all
      // readable: the margin), from one mask of its digits; anything else the long way.
      const Unit* s = q + (*q == '-');
      const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), _mm_set1_epi8('0'));
      // Unsigned, a digit minus '0' is at most 9.
      const auto digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(9)), v)));
      const auto run = static_cast<unsigned>(__builtin_ctz(~digits));
      if (run == 0) return nullptr;
      unsigned i = s[0] == '0' ? 1 : run;
      if (i < 15 && s[i] == '.') {
        const auto fraction = static_cast<unsigned>(__builtin_ctz(~(digits >> (i + 1))));
        if (fraction == 0) return nullptr;
        i += 1 + fraction;
      }
      if (i < 16 && s[i] != '.' && (s[i] | 0x20) != 'e') return s + i;
    }
#endif
    return numberEndLong(q, end);
  }
  // The same the long way (out of line, so that the bulk steps keep their state in registers).
  [[gnu::noinline]] static const Unit* numberEndLong(const Unit* q, const Unit* end) noexcept {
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
  // (Out of line, so that the bulk steps keep their state in registers.)
  [[gnu::noinline]] static const Unit* stringEnd(const Unit* q, const Unit* end) noexcept {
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
  // The name hash of the units (31 h + c); its low 16 bits are what the token keeps.
  [[gnu::always_inline]] static std::uint32_t nameHash(const Unit* name, std::size_t length, const Unit* end) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      if (length <= 16 && end - name >= 16) return jsonscan::shortNameHash(name, length);
    }
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < length; ++i) h = 31 * h + name[i];
    return h;
  }
  [[gnu::always_inline]] static bool wordAt(const Unit* q, const char* word, std::size_t n) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      // Four bytes in one comparison (the margin leaves them readable); "false" as "f" + "alse".
      const auto four = [](const void* at) {
        std::uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
      };
      return four(q + n - 4) == four(word + n - 4) && (n == 4 || q[0] == static_cast<Unit>(word[0]));
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (q[i] != static_cast<Unit>(word[i])) return false;
    }
    return true;
  }

  // Whether ',' and '"' stand at p and p + 1.
  [[gnu::always_inline]] static bool commaQuoteAt(const Unit* p) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      std::uint16_t pair;
      std::memcpy(&pair, p, sizeof pair);
      constexpr std::uint16_t kCommaQuote = std::endian::native == std::endian::little ? ',' | '"' << 8 : '"' | ',' << 8;
      return pair == kCommaQuote;
    }
    return p[0] == ',' && p[1] == '"';
  }

  // Whether "},{\"" stands at p.
  [[gnu::always_inline]] static bool nextRecordAt(const Unit* p) noexcept {
    if constexpr (sizeof(Unit) == 1) {
      std::uint32_t four;
      std::memcpy(&four, p, sizeof four);
      constexpr std::uint32_t kNextRecord = std::endian::native == std::endian::little ? '}' | ',' << 8 | '{' << 16 | '"' << 24
                                                                                        : '}' << 24 | ',' << 16 | '{' << 8 | '"';
      return four == kNextRecord;
    }
    return p[0] == '}' && p[1] == ',' && p[2] == '{' && p[3] == '"';
  }

  // A header whose fields are known to fit (the bulk steps' depths stay below kScanDepth, their
  // lengths within the window).
  static constexpr std::int64_t headerOf(std::int32_t type, std::int64_t depth, std::int64_t length) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(type) << JsonTokenHelper::kTypeShift |
                                     static_cast<std::uint64_t>(depth) << JsonTokenHelper::kDepthShift |
                                     static_cast<std::uint64_t>(length));
  }
  // A member name's header but its depth.
  static constexpr std::int64_t keyHeaderOf(std::size_t length, std::uint32_t hash) noexcept {
    return headerOf(Key, 0, static_cast<std::int64_t>(length)) |
           static_cast<std::int64_t>(static_cast<std::uint64_t>(hash & 0xFFFF) << JsonTokenHelper::kHashShift);
  }

  // Takes the steps that lie wholly in the cursor's buffer straight from it; it stops before
  // anything unusual (the window's end, an error, an escape in a member name, great depth), which
  // the character-wise steps then take, with their messages. The state lives in locals while it
  // runs (the innermost container's closing character, the depth, whether the next value is
  // filed, the cache builder's run, the token array's room), tokens are filed as they are made
  // and written in place into the token array.
  void scanWindow(Step& step, OpenContainers& open, bool& filed) {
    const Unit* p = this->in_.here();
    if (!p || !bulk_) return;
    // A slice of the window at a time, each counted for the time limit: the character-wise steps
    // take the token at a slice's end, and the next call goes on.
    const Unit* const end = this->pieceEnd(p, this->in_.restEnd());
    // Past kScanDepth every token is the character-wise steps', which check the depth limit.
    if (end - p < kScanMargin || open.size() >= kScanDepth || this->in_.positionOf(end) >= JsonTokenHelper::kMaxOffset) return;
    // Every token takes at least one unit, so the scan's token numbers stay below count_ +
    // (end - p); near 2^32 the character-wise steps take over (and fail as the cache builder does).
    if (count_ + (end - p) > 0xFFFFFFFFll) return;
    const std::int64_t before = this->loc();
    // A spilled index takes its words big-endian, in its write buffer.
    if (tokens_->isPersisted()) {
      scanSteps<true>(p, end, step, open, filed);
    } else {
      scanSteps<false>(p, end, step, open, filed);
    }
    this->countRead(this->loc() - before);
  }

  // A scalar value at q (anything but '[' and '{'), taken only when it ends before end with a
  // unit after it: the unit after it, with the unit its token's offset names and its header but
  // the depth; null to leave it to the character-wise step.
  // (Strings, then numbers: the kinds most values are.)
  [[gnu::always_inline]] static const Unit* scalarValue(const Unit* q, const Unit* end, const Unit*& start, std::int64_t& header) noexcept {
    const Unit first = *q;
    if (first == '"') {
#if defined(__SSE2__)
      // The common short string in one load (the margin leaves 16 units readable after q, and
      // more after its end).
      if constexpr (sizeof(Unit) == 1) {
        if (const std::int32_t n = jsonscan::shortString(q + 1); n >= 0) {
          start = q + 1;
          header = headerOf(String, 0, n);
          return q + 2 + n;
        }
      }
#endif
      const Unit* c = stringEnd(q + 1, end);
      if (!c || c + 1 == end) [[unlikely]] return nullptr;
      start = q + 1;
      header = headerOf(String, 0, c - (q + 1));
      return c + 1;
    }
    if (jsonscan::isDigit(first) || first == '-') {
      const Unit* r = numberEnd(q, end);
      if (!r) [[unlikely]] return nullptr;
      start = q;
      header = headerOf(Number, 0, r - q);
      return r;
    }
    if constexpr (sizeof(Unit) == 1) {
      // true and false in one way, the one told from the other by selects, not a branch (they
      // often alternate at random from record to record): "true" at q, or "alse" after the f.
      if (const auto d = static_cast<unsigned>(first - 'f'); d <= 't' - 'f' && ((1u << d) & (1u | 1u << ('t' - 'f'))) != 0) {
        const std::uint32_t f = first == 'f';  // 1 for false, as a number (the compiler keeps no branch on it)
        std::uint32_t four;
        std::memcpy(&four, q + f, sizeof four);
        if (four != kTrue + f * (kAlse - kTrue)) [[unlikely]] return nullptr;
        start = q;
        header = headerOf(True, 0, 4) + static_cast<std::int64_t>(f) * (headerOf(False, 0, 5) - headerOf(True, 0, 4));
        return q + 4 + f;
      }
    }
    switch (first) {
      case 't': return literal(q, "true", 4, True, start, header);
      case 'n': return literal(q, "null", 4, Null, start, header);
      case 'f': return literal(q, "false", 5, False, start, header);
      default: return nullptr;
    }
  }
  // The four bytes of "true" and of "alse" as one load reads them.
  static constexpr std::uint32_t fourBytes(const char* word) noexcept {
    const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(word[i])); };
    return std::endian::native == std::endian::little ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24
                                                      : b(3) | b(2) << 8 | b(1) << 16 | b(0) << 24;
  }
  static constexpr std::uint32_t kTrue = fourBytes("true");
  static constexpr std::uint32_t kAlse = fourBytes("alse");
  // true, false or null at q, as scalarValue takes it.
  [[gnu::always_inline]] static const Unit* literal(const Unit* q, const char* word, std::size_t n, std::int32_t type, const Unit*& start,
                                                    std::int64_t& header) noexcept {
    if (!wordAt(q, word, n)) [[unlikely]] return nullptr;
    start = q;
    header = headerOf(type, 0, static_cast<std::int64_t>(n));
    return q + n;
  }
  // Member names repeat in the same order from record to record: slot c of knownNames_ holds
  // the name (of at most 14 plain ASCII bytes, with the quote and the colon right after it) that
  // followed the last name whose hash has low bits c, so that a repeated name is recognised, with
  // its length and hash, by one comparison of 16 bytes. A name is offered only as plain as that,
  // so a match is exactly such a name.
  static constexpr std::uint32_t kKnownNameSlots = 64;
  struct KnownName {
#if defined(__SSE2__)
    __m128i pattern = _mm_set1_epi8(-1);  // matches nothing under an empty mask
    __m128i mask = _mm_setzero_si128();
#endif
    std::int64_t header = 0;  // the name's token header but its depth
    std::uint32_t length = 0;
    KnownName* next = nullptr;  // the slot for the name after it
  };
  // A member name at q (its quote) with its colon, taken only when both lie before end with a
  // unit after them: the unit after the colon (null to leave it to the character-wise step) and
  // the name's header but the depth. (By value, so that the bulk steps keep their state in
  // registers.)
  struct NameStep {
    const Unit* next;
    std::int64_t header;
  };
  // The slot predicted is then the one for the name after it.
  [[gnu::always_inline]] NameStep memberName(const Unit* q, const Unit* end, KnownName*& predicted) noexcept {
    const Unit* name = q + 1;
    if (knownName(name, *predicted)) {
      const NameStep step{name + predicted->length + 2, predicted->header};
      predicted = predicted->next;
      return step;
    }
    const NameStep step = newName(q, end, predicted);
    if (step.next) predicted = slotAfter(step.header);
    return step;
  }
  // The slot of knownNames_ that predicts the name after the one of this header.
  KnownName* slotAfter(std::int64_t header) noexcept {
    return &knownNames_[static_cast<std::uint32_t>(JsonTokenHelper::getNameHash(Token{0, header})) % kKnownNameSlots];
  }
  // The same for a name the slot did not predict (out of line, so that the bulk steps keep their
  // state in registers).
  [[gnu::noinline]] NameStep newName(const Unit* q, const Unit* end, KnownName* predicted) noexcept {
    const Unit* name = q + 1;
    std::size_t length;
    std::uint32_t h;
#if defined(__SSE2__)
    // The common short name in one load (the margin leaves 16 units readable after q).
    std::int32_t shortLength = -1;
    if constexpr (sizeof(Unit) == 1) shortLength = jsonscan::shortName(name, h);
    if (shortLength >= 0) {
      length = static_cast<std::size_t>(shortLength);
    } else
#endif
    {
      length = nameRunAt(name, end);
      if (name + length == end || name[length] != '"') [[unlikely]] return {nullptr, 0};
      h = nameHash(name, length, end);
    }
    const Unit* colon = name + length + 1;
    if (colon < end && *colon <= ' ') colon = skipBlanks(colon, end);
    if (end - colon < 2 || *colon != ':') [[unlikely]] return {nullptr, 0};
    const std::int64_t header = keyHeaderOf(length, h);
    learnName(name, *predicted, length, header, colon == name + length + 1);
    return {colon + 1, header};
  }

  // (Out of line: a function of its own keeps the steps' state in registers.)
  template <bool kBigEndian>
  [[gnu::noinline]] void scanSteps(const Unit* p, const Unit* const end, Step& step, OpenContainers& open, bool& filed) {
    const Unit* const last = end - kScanMargin;  // where the last bulk step may start
    // The position of a unit q of the window is shift + address of q (units of one byte) or
    // shift + index of q (wider units).
    const std::int64_t shift = this->in_.positionOf(p) - unitNumber(p);
    // The innermost container's closing character; a value is filed unless it is a member's
    // (close '}'): the top value and array elements are.
    char close = open.empty() ? '\0' : open.back();
    auto depth = static_cast<std::int64_t>(open.size());
    // Tokens go straight into the token array's room.
    TokenRoom out = openRoom(kBigEndian);
    LocationCacheBuilder::Run run = builder_.begin();
    // The slot of knownNames_ that predicts the next member name.
    KnownName* predicted = &knownNames_[0];
    switch (step) {
      case Step::Value: goto value;
      case Step::Key: goto key;
      case Step::After: goto after;
    }

  // Each step starts at p (always before end), skips blanks and is taken only while it starts at
  // or before last.
  value:
    {
      const Unit* q = *p <= ' ' ? skipBlanks(p, end) : p;
      if (q > last) [[unlikely]] goto stop_value;
      if (*q == '[' || *q == '{') {
        const Unit* r = q[1] <= ' ' ? skipBlanks(q + 1, end) : q + 1;
        if (r == end || static_cast<std::size_t>(depth) >= kScanDepth) [[unlikely]] goto stop_value;
        const bool object = *q == '{';
        emit<kBigEndian>(out, shift + unitNumber(q), headerOf(object ? ObjectStart : ArrayStart, depth, 1), close != '}', depth, run);
        close = object ? '}' : ']';
        open.push_back(close);
        ++depth;
        p = r;
        // An empty container closes in the next step.
        if (*r == close) goto after;
        if (object) goto key;
        goto value;
      }
      const Unit* start;
      std::int64_t header;
      const Unit* r = scalarValue(q, end, start, header);
      if (!r) [[unlikely]] goto stop_value;
      emit<kBigEndian>(out, shift + unitNumber(start), header | headerOf(0, depth, 0), close != '}', depth, run);
      p = r;
      goto after;
    }

  after:
    {
      const Unit* q = *p <= ' ' ? skipBlanks(p, end) : p;
      if (q > last || depth == 0) [[unlikely]] goto stop_after;
      if (*q == ',') {
        p = q + 1;
        if (close == ']') goto value;
        goto members;
      }
      if (*q != close) [[unlikely]] goto stop_after;
      open.pop_back();
      --depth;
      close = depth ? open.back() : '\0';
      p = q + 1;
      goto after;
    }

  key:
    {
      // The name, the colon: both in the window, else nothing is taken.
      const Unit* q = *p <= ' ' ? skipBlanks(p, end) : p;
      if (q > last || *q != '"') [[unlikely]] goto stop_key;
      const NameStep name = memberName(q, end, predicted);
      if (!name.next) [[unlikely]] goto stop_key;
      emit<kBigEndian>(out, shift + unitNumber(q + 1), name.header | headerOf(0, depth, 0), true, depth, run);
      p = name.next;
      goto value;
    }

  // The members after the first of the innermost object, while their values are scalars or
  // arrays of scalars, and on through the objects that follow it in an array (records): the
  // member names are filed at one depth, after the first one's entry, so the state of their
  // depth's list stays in registers; each member's first two tokens are written with one check
  // of the room. Anything else goes to the general steps.
  members:
    {
      const auto nameDepth = static_cast<std::int32_t>(depth);
      LocationCacheBuilder::Siblings names = builder_.siblings(nameDepth);
      const std::int64_t depthBits = headerOf(0, depth, 0);
      bool filed = false;  // a name by this loop
      const Unit* q;
      const Unit* r;
      std::int64_t header;
      // One check a member of both rooms: below limit the token room holds three tokens more and
      // the names' batch one name more than the member's. It holds while a name filed at this
      // depth comes with two tokens written at least (a member, a record's start and first name),
      // so it is made again only where it is reached.
      std::int64_t* limit = limitOf(out, names);
      for (;;) {
        if (out.at >= limit) [[unlikely]] {
          // Room for two tokens and one more, so that the room is never left full.
          if (out.end - out.at <= 2 * TokenArray::kTokenSize) {
            builder_.endSiblings(names, nameDepth, run, filed);
            goto key;
          }
          builder_.makeSiblingRoom(names, nameDepth);
          limit = limitOf(out, names);
        }
        q = *p <= ' ' ? skipBlanks(p, end) : p;
        if (q > last || *q != '"') [[unlikely]] {
          builder_.endSiblings(names, nameDepth, run, filed);
          goto stop_key;
        }
      member_name:
        {
          const NameStep name = memberName(q, end, predicted);
          if (!name.next) [[unlikely]] {
            builder_.endSiblings(names, nameDepth, run, filed);
            goto stop_key;
          }
          LocationCacheBuilder::fileSiblingInRoom(names, out.entry());
          filed = true;
          write<kBigEndian>(out.at, shift + unitNumber(q + 1), name.header | depthBits);
          out.at += TokenArray::kTokenSize;
          p = name.next;
        }
      member_value:
        q = *p <= ' ' ? skipBlanks(p, end) : p;
        if (q > last || *q == '{') [[unlikely]] {
          builder_.endSiblings(names, nameDepth, run, filed);
          goto value;
        }
        if (*q == '[') {
          // An array value: its elements are filed one level deeper, the first as the name's
          // first child; an element that is not a scalar goes to the general steps.
          builder_.endSiblings(names, nameDepth, run, filed);
          r = q[1] <= ' ' ? skipBlanks(q + 1, end) : q + 1;
          if (r == end || static_cast<std::size_t>(depth) >= kScanDepth) [[unlikely]] goto value;
          write<kBigEndian>(out.at, shift + unitNumber(q), headerOf(ArrayStart, depth, 1));
          out.at += TokenArray::kTokenSize;
          p = r;
          if (*r != ']') {
            for (;;) {
              if (out.end - out.at <= TokenArray::kTokenSize) [[unlikely]] goto in_array_value;
              q = *p <= ' ' ? skipBlanks(p, end) : p;
              if (q > last || *q == '[' || *q == '{') [[unlikely]] goto in_array_value;
              const Unit* start;
              r = scalarValue(q, end, start, header);
              if (!r) [[unlikely]] goto in_array_value;
              const Token element{shift + unitNumber(start), header | headerOf(0, depth + 1, 0)};
              builder_.file<true>(run, static_cast<std::int32_t>(depth + 1), out.index(), element);
              write<kBigEndian>(out.at, element.offset, element.header);
              out.at += TokenArray::kTokenSize;
              p = r;
              q = *p <= ' ' ? skipBlanks(p, end) : p;
              if (q > last) [[unlikely]] goto in_array_after;
              if (*q != ',') break;
              p = q + 1;
            }
            if (*q != ']') [[unlikely]] goto in_array_after;
            p = q;
          }
          ++p;
          // (The run is the builder's again: the names filed so far were handed back.)
          names = builder_.siblings(nameDepth);
          filed = false;
        } else {
          const Unit* start;
          r = scalarValue(q, end, start, header);
          if (!r) [[unlikely]] {
            builder_.endSiblings(names, nameDepth, run, filed);
            goto stop_value;
          }
          write<kBigEndian>(out.at, shift + unitNumber(start), header | depthBits);
          out.at += TokenArray::kTokenSize;
          p = r;
          // Compact text: the comma and the next name's quote right after the value, both
          // checked at once (the loop's checks as they would go).
          if (p < last && commaQuoteAt(p) && out.at < limit) {
            q = ++p;
            goto member_name;
          }
        }
        q = *p <= ' ' ? skipBlanks(p, end) : p;
        if (q > last) [[unlikely]] goto members_after;
        if (*q == ',') {
          p = q + 1;
          continue;
        }
        // The object closes: an object after it in an array is taken here up to its first
        // member's value, once its start and first name are known to be plain, and room for
        // those two tokens and the value's is there.
        if (*q != '}' || depth < 2 || open.outer() != ']' || out.end - out.at <= 3 * TokenArray::kTokenSize) goto members_after;
        {
          const Unit* object;
          const Unit* name;
          if (q + 3 <= last && nextRecordAt(q)) {
            // Compact text: the four units checked at once.
            object = q + 2;
            name = q + 3;
          } else {
            const Unit* comma = q[1] <= ' ' ? skipBlanks(q + 1, end) : q + 1;
            if (comma > last || *comma != ',') goto members_after;
            object = comma[1] <= ' ' ? skipBlanks(comma + 1, end) : comma + 1;
            if (object > last || *object != '{') goto members_after;
            name = object[1] <= ' ' ? skipBlanks(object + 1, end) : object + 1;
            if (name > last || *name != '"') goto members_after;
          }
          const NameStep firstName = memberName(name, end, predicted);
          if (!firstName.next) [[unlikely]] goto members_after;
          builder_.endSiblings(names, nameDepth, run, filed);
          const Token start{shift + unitNumber(object), headerOf(ObjectStart, depth - 1, 1)};
          builder_.file<true>(run, nameDepth - 1, out.index(), start);
          write<kBigEndian>(out.at, start.offset, start.header);
          out.at += TokenArray::kTokenSize;
          const Token first{shift + unitNumber(name + 1), firstName.header | depthBits};
          builder_.file<true>(run, nameDepth, out.index(), first);
          write<kBigEndian>(out.at, first.offset, first.header);
          out.at += TokenArray::kTokenSize;
          names = builder_.siblings(nameDepth);
          filed = false;
          p = firstName.next;
          goto member_value;
        }
      members_after:
        builder_.endSiblings(names, nameDepth, run, filed);
        p = q;
        goto after;
      }
    }
  // Inside an array value of the members loop, its start written: on at the general steps.
  in_array_value:
    open.push_back(']');
    close = ']';
    ++depth;
    goto value;
  in_array_after:
    open.push_back(']');
    close = ']';
    ++depth;
    goto after;

  // The step where the bulk steps stopped, for the character-wise steps.
  stop_value:
    step = Step::Value;
    goto done;
  stop_after:
    step = Step::After;
    goto done;
  stop_key:
    step = Step::Key;
  done:
    builder_.end(run);
    closeRoom(out);
    filed = close != '}';
    this->in_.jumpTo(p);
  }
  static constexpr std::uint64_t toBigEndian(std::uint64_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    return v;
  }
  std::array<KnownName, kKnownNameSlots> knownNames_{};
  // Whether the slot's name is the one at name (16 bytes readable).
  [[gnu::always_inline]] static bool knownName(const Unit* name, const KnownName& known) noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 1) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, known.mask), known.pattern)) == 0xFFFF;
    }
#endif
    static_cast<void>(name), static_cast<void>(known);
    return false;
  }
  // A plain name found the long way: kept for the slot when it fits (its colon right after the
  // quote).
  [[gnu::always_inline]] void learnName(const Unit* name, KnownName& known, std::size_t length, std::int64_t header,
                                        bool colonNext) noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 1) {
      if (length <= 14 && colonNext && jsonscan::plainRun<true>(name, name + length) == length) {
        // kOnes + 16 - n: n bytes of ones, then zeros.
        alignas(16) static constexpr std::uint8_t kOnes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        known.mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnes + 16 - (length + 2)));
        known.pattern = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(name)), known.mask);
        known.header = header;
        known.length = static_cast<std::uint32_t>(length);
        known.next = slotAfter(header);
      }
    }
#endif
    static_cast<void>(name), static_cast<void>(known), static_cast<void>(length), static_cast<void>(header),
        static_cast<void>(colonNext);
  }

  // Where the tokens go: at is where the next one goes; key is such that at * 2^28 + key (mod
  // 2^64) is the number of the token at at times 2^32 plus kNoChildren, the token's entry in the
  // location caches (tokens are 16 bytes, their numbers below 2^32), so no counter is kept while
  // the steps run.
  static_assert(TokenArray::kTokenSize * sizeof(std::int64_t) == 16);
  struct TokenRoom {
    std::int64_t* at;
    std::int64_t* end;
    std::uint64_t key;
    std::int64_t entry() const noexcept {
      return static_cast<std::int64_t>((static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(at)) << 28) + key);
    }
    std::int64_t index() const noexcept { return static_cast<std::int64_t>(static_cast<std::uint64_t>(entry()) >> 32); }
  };
  TokenRoom openRoom(bool bigEndian) {
    const std::span<std::int64_t> words = tokens_->room(bigEndian);
    const std::uintptr_t origin = reinterpret_cast<std::uintptr_t>(words.data()) - static_cast<std::uintptr_t>(count_) * 16;
    return {words.data(), words.data() + words.size(), LocationCache::kNoChildren - (static_cast<std::uint64_t>(origin) << 28)};
  }
  void closeRoom(TokenRoom room) {
    const std::int64_t index = room.index();
    tokens_->wrote(static_cast<std::size_t>(index - count_));
    count_ = index;
  }
  // The next room, in nextRoom_ (not returned: a returned room would be written through its
  // address, which keeps the caller's room out of registers).
  [[gnu::noinline]] void nextRoom(TokenRoom room, bool bigEndian) {
    closeRoom(room);
    nextRoom_ = openRoom(bigEndian);
  }
  // The members loop's limit of out.at (see there).
  [[gnu::always_inline]] static std::int64_t* limitOf(const TokenRoom& out, const LocationCacheBuilder::Siblings& names) noexcept {
    const std::ptrdiff_t tokens = out.end - out.at - 2 * TokenArray::kTokenSize;
    const std::ptrdiff_t nameRoom = 2 * TokenArray::kTokenSize * LocationCacheBuilder::siblingRoom(names);
    return out.at + std::max<std::ptrdiff_t>(0, std::min(tokens, nameRoom));
  }
  // A bulk step's token: filed at once, written to the room (its words big-endian or not).
  template <bool kBigEndian>
  [[gnu::always_inline]] void emit(TokenRoom& out, std::int64_t offset, std::int64_t header, bool filed, std::int64_t depth,
                                   LocationCacheBuilder::Run& run) {
    if (filed) builder_.file<true>(run, static_cast<std::int32_t>(depth), out.index(), Token{offset, header});
    put<kBigEndian>(out, offset, header);
  }
  // A token written to the room.
  template <bool kBigEndian>
  [[gnu::always_inline]] void put(TokenRoom& out, std::int64_t offset, std::int64_t header) {
    write<kBigEndian>(out.at, offset, header);
    out.at += TokenArray::kTokenSize;
    if (out.at == out.end) [[unlikely]] {
      nextRoom(out, kBigEndian);
      out = nextRoom_;
    }
  }
  // A token's words at a place of the room (which the caller checked).
  template <bool kBigEndian>
  [[gnu::always_inline]] static void write(std::int64_t* at, std::int64_t offset, std::int64_t header) noexcept {
    if constexpr (kBigEndian) {
      at[0] = static_cast<std::int64_t>(toBigEndian(static_cast<std::uint64_t>(offset)));
      at[1] = static_cast<std::int64_t>(toBigEndian(static_cast<std::uint64_t>(header)));
    } else {
      at[0] = offset;
      at[1] = header;
    }
  }

  model::EvaluationContext& ctx_;
  Ref<TokenArray> tokens_;
  LocationCacheBuilder builder_;
  std::int64_t count_ = 0;  // tokens appended
  TokenRoom nextRoom_{};
  bool bulk_;
};

}  // namespace

std::pair<Ref<TokenArray>, Ref<LocationCaches>> IndexedJsonParser::tokens() {
  if (auto* text = core::dynCast<StringSourceReader>(input_.get())) {
    return IndexedJsonTokenizer<TextCursor>(name_, input_, TextCursor(text->text()), bulk_, ctx_).tokens();
  }
  // A large file is read ahead on a thread of its own while the pass runs (and stopped on every
  // way out of it).
  struct ReadAhead {
    UTF8StreamSourceReader* reader;
    ~ReadAhead() {
      if (reader) reader->stopReadAhead();
    }
  } ahead{readAhead_ ? core::dynCast<UTF8StreamSourceReader>(input_.get()) : nullptr};
  if (ahead.reader) ahead.reader->startReadAhead();
  return IndexedJsonTokenizer<ReaderCursor>(name_, input_, ReaderCursor(*input_), bulk_, ctx_).tokens();
}

model::ValueRef IndexedJsonParser::parser() {
  auto [tokenArray, caches] = tokens();
  return makeRef<const JsonIndex>(std::move(tokenArray), std::move(caches), input_, name_)->root();
}

}  // namespace corvane::module
