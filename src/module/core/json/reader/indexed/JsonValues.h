#pragma once

// The values of the indexed JSON read, made from the token index on demand. A value holds its
// token and the shared reading state; a container knows only the range of its children's entries
// in the location cache of the next depth, and makes each child anew when asked. Nothing is read
// from the input until a scalar is evaluated.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ObjectBlocks.h"
#include "core/OnceValue.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/Content.h"
#include "model/values/HeldValues.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/core/common/LocationCache.h"
#include "module/core/common/TokenArray.h"
#include "module/core/json/reader/indexed/JsonTokenHelper.h"
#include "module/reader/SourceReader.h"

namespace corvane::module {

// What every indexed value of one input shares: the token index, the location caches, the
// input's reader and name. Over a reader of its own input (a file, a URL's content) the index
// takes the token array, the caches and the reader out of the execution's resources, so that a
// value kept past its run (a module's lazy variable) still reads; it closes the array and the
// caches when it goes (their index files removed then), the reader closes with its last holder.
// Over any other input all three close when the execution ends; from then on every use fails
// with the resource-closed error. The reader has one moving position and the index's arrays one
// read buffer each: every use of them is in a reading (SourceReader::Reading), which serialises
// the runs that read a kept index at once, and makes the reads poll the time limit of the run that
// reads. The values keep what they read published (read without the lock once made). The values,
// keys and sequences made from the index are placed in object blocks of the index's own; a thread
// that makes one while another thread is at it gets it from the heap.
//
// The index holds its values (model::HeldValues): a value's position is its entry's in the
// location caches, the lists of every depth counted one after the other (an array element's entry
// names the element, a member name's the member's value), so a collection of records keeps four
// bytes a record and each is made again at its visit. Every entry is a token's, and the pass refuses
// a token numbered 2^32 or more, so every position fits; a container whose position would not is
// not held (its collections keep it as a value).
class JsonIndex final : public RefCounted, public model::HeldValues {
 public:
  JsonIndex(Ref<TokenArray> tokens, Ref<LocationCaches> caches, Ref<SourceReader> input, std::string name);
  ~JsonIndex() override;

  TokenArray& tokens() const { return *tokens_; }
  LocationCaches& caches() const { return *caches_; }
  SourceReader& input() const {
    tokens_->assertNotClosed();
    return *input_;
  }
  const Ref<SourceReader>& inputRef() const { return input_; }
  // A use of the tokens, the caches and the reader; with the context of the run that reads.
  SourceReader::Reading reading() const { return SourceReader::Reading(*input_); }
  SourceReader::Reading reading(model::EvaluationContext& ctx) const { return SourceReader::Reading(*input_, ctx); }
  const std::string& name() const noexcept { return name_; }

  // The value whose token is at the index (in a reading, as every call below): a container gets
  // its children's range from the entry at `hint` of its own depth (found by a scan for the token
  // before it when there is none).
  model::ValueRef valueAt(std::int64_t tokenIndex, std::optional<std::int64_t> hint) const;
  // The same for the token already read from there.
  model::ValueRef valueAt(std::int64_t tokenIndex, Token token, std::optional<std::int64_t> hint) const;
  // The document's value, the token at 0.
  model::ValueRef root() const;

  // The held position of the entry at that position of the depth's list; -1 past 2^32.
  std::int64_t heldPosition(std::int32_t depth, std::int64_t entry) const noexcept {
    const std::int64_t held = bases_[static_cast<std::size_t>(depth)] + entry;
    return held <= std::int64_t{UINT32_MAX} ? held : -1;
  }

  // HeldValues. A lookup reads the tokens, the caches and the input's bytes (held bytes where the
  // reader has them, for heldAsciiTextAt) and makes no container.
  model::ValueRef heldValueAt(std::uint32_t position) const override;
  model::ValueRef heldMemberAt(std::uint32_t position, const model::Value& key, model::EvaluationContext& ctx) const override;
  bool heldWholeNumberAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered, std::int64_t& result,
                         model::EvaluationContext& ctx) const override;
  bool heldAsciiTextAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered, std::string_view& text,
                       model::EvaluationContext& ctx) const override;
  bool heldMemberPositions(const std::vector<std::uint32_t>& positions, const model::Value& key,
                           std::vector<std::uint32_t>& members, model::EvaluationContext& ctx) const override;
  bool heldNumberAt(std::uint32_t position, model::Number& result) const override;

  // The decoded name of a member name token. Records repeat their names: a plain ASCII text
  // equal to the one last met in its slot takes that slot's name, decoded once.
  model::QualifiedName keyName(const Token& token) const;

  // The text of a short string token whose plain ASCII text a slot holds (kept from a string of
  // the same text met before: records repeat their texts), or null. A text no slot holds takes a
  // slot that is free or that missed before, so texts met once leave the others alone.
  model::TextRef sharedText(const Token& token) const;
  static constexpr std::int32_t kSharedTextBytes = 32;  // the longest text kept

  // A value, key or sequence of this index, in its blocks while no other thread makes one.
  template <class T, class... Args>
  Ref<T> make(Args&&... args) const {
    if (making_.exchange(true, std::memory_order_acquire)) [[unlikely]] return makeRef<T>(std::forward<Args>(args)...);
    struct Done {
      std::atomic<bool>& making;
      ~Done() { making.store(false, std::memory_order_release); }
    } done{making_};
    return blocks_.make<T>(std::forward<Args>(args)...);
  }

 private:
  // The container of the token at the index, whose children are first to last of the next depth;
  // held: its held position, or -1 (the root, a position past 2^32).
  model::ValueRef containerAt(std::int64_t tokenIndex, std::int64_t first, std::int64_t last, Token token,
                              std::int64_t held) const;

  // The value token at a held position (in a reading): its index and the position's depth and
  // entry (a member name's entry names the token after it, the member's value).
  struct HeldToken {
    std::int64_t tokenIndex;
    Token token;
    std::int32_t depth;
    std::int64_t entry;
  };
  HeldToken heldTokenAt(std::uint32_t position) const;
  // The first member of the object at the held position that the name selects, found as the
  // object's sequence finds it (stored hash and length first, then the decoded name): its name
  // token's index, its index in the object, its entry and the depth of that entry's list; none for
  // another value or no such member (in a reading).
  struct HeldMember {
    std::int64_t keyIndex;
    std::int64_t index;
    std::int64_t entry;
    std::int32_t depth;
  };
  std::optional<HeldMember> heldMember(std::uint32_t position, const model::QualifiedName& name) const;
  // The value token of the member the key selects there; remembered, where given, set to its index.
  std::optional<Token> heldMemberToken(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                       model::EvaluationContext& ctx) const;
  // The input's bytes up to the end of its last token where the reader holds them, else empty.
  std::span<const std::uint8_t> heldInput() const;

  struct KeySlot {
    std::string raw;  // the name's text as the input holds it
    std::optional<model::QualifiedName> name;
  };
  struct TextSlot {
    std::string raw;
    model::TextRef text;
    bool missed = false;  // a text of another raw form was met here since it was taken
  };
  static constexpr std::size_t kTextSlots = 64;
  static constexpr std::size_t kKeySlots = 64;
  static constexpr std::int32_t kKeySlotText = 64;  // the longest text kept

  mutable ObjectBlocks blocks_;
  mutable std::atomic<bool> making_{false};  // blocks_ in use
  mutable std::array<KeySlot, kKeySlots> keySlots_;
  mutable std::atomic<bool> keying_{false};  // keySlots_ and textSlots_ in use
  mutable std::array<TextSlot, kTextSlots> textSlots_;
  Ref<TokenArray> tokens_;
  Ref<LocationCaches> caches_;
  Ref<SourceReader> input_;
  std::string name_;
  bool ownsIndex_ = false;  // the array and the caches left the execution with the reader
  // The held position of the first entry of each depth (the sizes of the lists before it summed),
  // one more for the end.
  std::vector<std::int64_t> bases_;
  mutable std::mutex mappingLock_;
  mutable std::atomic<int> mapping_{0};  // heldInput: 0 not asked yet, 1 mapped_ set, 2 none
  mutable std::span<const std::uint8_t> mapped_;
};

// The token of a string, number or member name and the index it was read from, which also holds
// the value's room (JsonIndex::make).
class JsonTokenValue {
 protected:
  JsonTokenValue(Token token, Ref<const JsonIndex> index) : token_(token), index_(std::move(index)) {}

  // Calls put with the token's text as a UTF-8 input holds it, while the index is read, when it
  // has at most maxBytes and plain says it is the value's own written form; false, put not
  // called, otherwise.
  template <class Plain, class Put>
  bool putIfPlain(std::int64_t maxBytes, Plain plain, Put&& put) const {
    const std::int64_t length = JsonTokenHelper::getValueLength(token_);
    const platform::Charset* charset = index_->input().charset();
    if (length > maxBytes || !charset || !charset->isUtf8()) return false;
    const auto reading = index_->reading();
    std::string scratch;
    // (A byte from 0x80 on is 0xFD in the view, which no plain text holds.)
    const std::string_view text = index_->input().readAsciiView(token_.offset, static_cast<std::int32_t>(length), scratch);
    if (!plain(text)) return false;
    put(text);
    return true;
  }

  Token token_;
  Ref<const JsonIndex> index_;
};

// A string left in the input: its text is read and unescaped on first evaluation (lazily, chunk by
// chunk, when the reader hands it out as a lazily decoded text) and kept.
class JsonString final : public model::TextValue, public JsonTokenValue {
 public:
  JsonString(Token token, Ref<const JsonIndex> index) : TextValue({}, nullptr), JsonTokenValue(token, std::move(index)) {}
  ~JsonString() override {
    if (const model::CharSequence* text = cachedText_.load(std::memory_order_acquire)) text->release();
  }

  model::Content evaluate(model::EvaluationContext& ctx) const override { return textOf(ctx); }
  std::int32_t hashCode(model::EvaluationContext& ctx) const override { return textOf(ctx)->hashCode(); }
  // Calls put with the text as the input holds it when that is the text itself in printable ASCII
  // without an escape (what the writer writes of it, between quotes); false otherwise, once the
  // text is read, and for a text of more than kPlainBytes (its value reads a long one in chunks).
  static constexpr std::int64_t kPlainBytes = 4096;
  template <class Put>
  bool putIfPlain(Put&& put) const {
    if (heldText()) return false;
    return JsonTokenValue::putIfPlain(
        kPlainBytes,
        [](std::string_view text) {
          return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
        },
        std::forward<Put>(put));
  }

 protected:
  model::TextRef textOf(model::EvaluationContext& ctx) const override;
  const model::CharSequence* heldText() const noexcept override { return cachedText_.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<const model::CharSequence*> cachedText_{nullptr};  // holds one count (core::publishOnce)
  [[no_unique_address]] model::ValueKindStamp<model::ValueKind::JsonString> kindStamp_{this};
};

// A number left in the input: converted on first use, once; a text no number holds fails with
// JsonNumberFormatException on every use.
class JsonNumber final : public model::LocatedValue, public JsonTokenValue {
 public:
  JsonNumber(Token token, Ref<const JsonIndex> index) : LocatedValue({}, nullptr), JsonTokenValue(token, std::move(index)) {}

  const model::Number& value() const;
  std::string toString() const override { return "JsonNumber(" + value().toString() + ")"; }
  model::Content evaluate(model::EvaluationContext&) const override { return value(); }
  // The other coerced to Number; -1, 0 or 1.
  model::Number compareTo(const model::Value& other, model::EvaluationContext& ctx) const override;
  std::int32_t hashCode(model::EvaluationContext&) const override { return value().hashCode(); }
  model::TypeRef valueType(model::EvaluationContext&) const override { return model::RuntimeTypes::ref(model::TypeKind::Number); }
  // Calls put with the number as the input holds it when that is its canonical text: at most 18
  // digits, no leading zero, no minus before zero; false otherwise, and once it is converted.
  template <class Put>
  bool putIfPlain(Put&& put) const {
    if (value_.get()) return false;
    return JsonTokenValue::putIfPlain(
        19,
        [](std::string_view text) {
          const std::size_t digits = text.size() - (!text.empty() && text[0] == '-');
          if (digits == 0 || digits > 18) return false;
          const std::string_view d = text.substr(text.size() - digits);
          return (d == "0" && digits == text.size()) ||
                 (d[0] >= '1' && d[0] <= '9' && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; }));
        },
        std::forward<Put>(put));
  }

 private:
  core::PublishedInPlace<model::Number> value_;
  [[no_unique_address]] model::ValueKindStamp<model::ValueKind::JsonNumber> kindStamp_{this};
};

// A member name left in the input, decoded when the key is made.
class JsonKey final : public model::KeyValue, public JsonTokenValue {
 public:
  JsonKey(Token token, Ref<const JsonIndex> index);
 private:
  [[no_unique_address]] model::ValueKindStamp<model::ValueKind::JsonKey> kindStamp_{this};
};

// An array of the index: its elements are the entries first to last of the next depth's cache.
class JsonArraySeq final : public model::UnBoundedArraySeq {
 public:
  JsonArraySeq(std::int64_t tokenIndex, std::int64_t first, std::int64_t last, Ref<const JsonIndex> index)
      : tokenIndex_(tokenIndex), first_(first), last_(last), index_(std::move(index)) {}

  // None outside 0 to size - 1.
  model::ValueRef apply(std::int64_t i, model::EvaluationContext& ctx) override;
  model::ValueRef elementAt(std::int64_t i) const;
  bool materialized() const override { return true; }
  std::int64_t size() override { return last_ - first_ + 1; }
  model::ValueIteratorRef toIterator() override;
  // The positions of the elements when every one is an object or an array.
  const model::HeldValues* heldElements(std::vector<std::uint32_t>& positions, model::ValueRef& anchor) override;

 private:
  ILongArray& children() const;

  std::int64_t tokenIndex_;
  std::int64_t first_;
  std::int64_t last_;
  Ref<const JsonIndex> index_;
  mutable std::atomic<ILongArray*> children_{nullptr};  // the list of the next depth, found on first use
};

class JsonArray final : public model::ArrayValue {
 public:
  // seq: the elements (made by the index beforehand, so that the index makes one thing at a time).
  // held: its position in the index (JsonIndex::heldPosition), or -1.
  JsonArray(model::ArraySeqRef seq, Token token, Ref<const JsonIndex> index, std::int64_t held)
      : ArrayValue({}, nullptr), token_(token), index_(std::move(index)), seq_(std::move(seq)), held_(held) {}

  parser::LocationRef location() const override;
  model::Content evaluate(model::EvaluationContext&) const override { return seq_; }
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext&) const override { return self(); }
  const model::HeldValues* heldIn(std::uint32_t& position) const noexcept override {
    if (held_ < 0) return nullptr;
    position = static_cast<std::uint32_t>(held_);
    return index_.get();
  }

 private:
  Token token_;
  Ref<const JsonIndex> index_;
  model::ArraySeqRef seq_;
  std::int64_t held_;
};

// An object of the index: member i's key token is the entry first + i of the next depth's cache,
// its value the token after the key. Lookups skip keys by the name hash and length in their
// tokens and read only the keys that pass. The first member made is kept, so that asking again
// for that member (a sort criterion, say) reads nothing from the input. A member found where it
// would be if every value before it were one token tells that of them all: their keys are then
// found from the object's own token, without the cache (a record's second visit).
class JsonObjectSeq final : public model::LazyObjectSeq, public model::IndexedObjectSeq {
 public:
  // depth: the object's own.
  JsonObjectSeq(std::int64_t tokenIndex, std::int32_t depth, std::int64_t first, std::int64_t last, Ref<const JsonIndex> index);

  std::optional<model::ObjectSeqRef> allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) override;
  std::optional<model::KeyValuePair> apply(std::int64_t i, model::EvaluationContext& ctx) override;
  bool isEmpty(model::EvaluationContext&) override { return last_ < first_; }
  bool materialized() const override { return true; }
  bool onlySimpleKeys() const override { return true; }
  std::optional<model::KeyValuePair> selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) override;
  std::int64_t size(model::EvaluationContext&) override { return last_ - first_ + 1; }
  model::PairIteratorRef toIterator(model::EvaluationContext& ctx) override;
  std::optional<model::IndexedSelection<model::KeyValuePair>> keyValueOfWithIndex(const model::Value& key,
                                                                                  model::EvaluationContext& ctx) override;
  std::optional<model::IndexedSelection<model::ValueRef>> selectValueWithIndex(const model::Value& key,
                                                                               model::EvaluationContext& ctx) override;
  model::IndexedObjectSeq* indexed() noexcept override { return this; }

  // The member whose key entry is at that position of the next depth's cache.
  model::KeyValuePair memberAt(std::int64_t position) const;

 private:
  class Filter;
  struct Kept {
    std::int64_t position;
    model::KeyValuePair pair;
  };
  Ref<Filter> filter(const model::Value& key, model::EvaluationContext& ctx);
  // The first member the key selects and its position, examined as the filter does (stored hash
  // and key length first), without making one.
  std::optional<std::pair<std::int64_t, model::KeyValuePair>> firstSelected(const model::Value& key,
                                                                          model::EvaluationContext& ctx) const;

  core::PublishedInPlace<Kept> kept_;
  mutable std::atomic<std::int32_t> flat_{0};  // the leading members known to have one-token values
  std::int64_t tokenIndex_;
  std::int64_t first_;
  std::int64_t last_;
  Ref<const JsonIndex> index_;
  ILongArray* children_;  // the list of the next depth, which the index's caches hold
};

class JsonObject final : public model::ObjectValue {
 public:
  // seq: the members (made by the index beforehand).
  // held: its position in the index (JsonIndex::heldPosition), or -1.
  JsonObject(model::ObjectSeqRef seq, Token token, Ref<const JsonIndex> index, std::int64_t held)
      : ObjectValue({}, nullptr), token_(token), index_(std::move(index)), seq_(std::move(seq)), held_(held) {}

  parser::LocationRef location() const override;
  model::Content evaluate(model::EvaluationContext&) const override { return seq_; }
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  const model::HeldValues* heldIn(std::uint32_t& position) const noexcept override {
    if (held_ < 0) return nullptr;
    position = static_cast<std::uint32_t>(held_);
    return index_.get();
  }

 private:
  Token token_;
  Ref<const JsonIndex> index_;
  model::ObjectSeqRef seq_;
  std::int64_t held_;
};

}  // namespace corvane::module
