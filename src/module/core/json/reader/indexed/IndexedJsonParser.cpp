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
  void add(const Token& token, bool filed) {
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

  void readValue() {
    std::vector<char> open;  // the closing characters of the open containers
    bool filed = true;       // the value's first token goes to the caches
    for (;;) {
      this->ws();
      const auto depth = static_cast<std::int32_t>(open.size());
      const std::int64_t p = this->loc();
      const std::int32_t ch = this->c();
      if (ch == '[' || ch == '{') {
        add(JsonTokenHelper::create(p, ch == '[' ? ArrayStart : ObjectStart, depth, 1), filed);
        this->advance();
        open.push_back(ch == '[' ? ']' : '}');
        this->ws();
        if (this->c() != open.back()) {
          if (ch == '{') readKey(depth + 1);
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
      // The value is complete; so may be the containers around it.
      for (;;) {
        if (open.empty()) return;
        if (this->ws(',')) {
          if (open.back() == '}') readKey(static_cast<std::int32_t>(open.size()));
          filed = open.back() == ']';
          break;
        }
        this->require(open.back());
        open.pop_back();
      }
    }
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
