#pragma once

// The values of one XML read, made cheaply: texts hold their units inline (ASCII text is taken
// from the parser's bytes as it is), and a read held in memory places its values, texts, keys
// and small objects side by side in shared blocks instead of one heap allocation each.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/ObjectBlocks.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/NameSeq.h"
#include "model/structure/QualifiedName.h"
#include "model/values/Value.h"
#include "module/core/json/reader/memory/InlineSeqs.h"
#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

// The members of an open element: owned handles kept as their pointers, adopted by the object
// made from them, released when dropped.
class XmlHeldMembers {
 public:
  XmlHeldMembers() = default;
  XmlHeldMembers(const XmlHeldMembers&) = delete;
  XmlHeldMembers& operator=(const XmlHeldMembers&) = delete;
  XmlHeldMembers(XmlHeldMembers&& other) noexcept : pairs_(std::move(other.pairs_)) {}
  ~XmlHeldMembers() { clear(); }
  [[gnu::always_inline]] void push(model::ValueRef key, model::ValueRef value) {
    // Room first, so that nothing is detached that the vector could fail to take.
    if (pairs_.size() == pairs_.capacity()) [[unlikely]] grow();
    pairs_.push_back(HeldPair{key.detach(), value.detach()});
  }
  std::span<const HeldPair> pairs() const noexcept { return pairs_; }
  bool empty() const noexcept { return pairs_.empty(); }
  std::size_t size() const noexcept { return pairs_.size(); }
  void reserve(std::size_t n) { pairs_.reserve(n); }
  // The handles now belong to what was made from them.
  void adopted() noexcept { pairs_.clear(); }
  void clear() noexcept {
    if (!pairs_.empty()) release();
  }
  // The other's members after these, in order; the other is left empty.
  void append(XmlHeldMembers& other);

 private:
  void grow();
  void release() noexcept;
  std::vector<HeldPair> pairs_;
};

class XmlValueMaker {
 public:
  // inBlocks: values in shared blocks (a read held in memory), else each on the heap.
  explicit XmlValueMaker(bool inBlocks);
  // The blocks after the first few come from regions faulted in ahead by a helper thread (for a
  // maker that makes a whole document's values at once).
  void takeBlocksFromRegions() noexcept { blocks_.takeBlocksFromRegions(); }
  // From now on an object of a few members is made in the room after its members (one placement
  // and one give-back for both).
  void objectsInOneRoom() noexcept { oneRoom_ = true; }
  // Streamed records: from now on the values of a few elements read whole (a group: ended by
  // endGroup) go to sized blocks of their own, freed with the group's last value. A shared short
  // string stays in the block of the group it was met in (a few hundred such at most). Call before the first value is made.
  void inSizedGroups() noexcept {
    blocks_.useSizedBlocks();
    sized_ = true;
  }
  // An element read whole: every kGroupElements of them end a group (a kept element holds a block
  // of a few elements' values; the block's cost is shared by them).
  void elementRead() noexcept {
    if (sized_ && ++grouped_ == kGroupElements) {
      grouped_ = 0;
      blocks_.endGroup();
    }
  }
  // On the thread that reads ahead for another: the groups it hands out come back to it to
  // destroy (the top value marked by handBackWhenLetGo) while it takes them, with their blocks.
  void readsForAnotherThread() { blocks_.handBackToThisThread(); }
  void handBackWhenLetGo(const model::Value& value) noexcept;
  void destroyHandedBack() noexcept { blocks_.destroyHandedBack(); }
  void takeHandedBack(bool take) noexcept { blocks_.takeHandedBack(take); }
  void stopReadingForAnother() noexcept { blocks_.stopHandingBack(); }

  // The time limit the making of a long text counts (64 KiB or more: a piece at a time), and the
  // replacing of its references (XmlTokenKeys::appendText); none until given.
  void limitTimeBy(const TimeLimitPoll& limit) { timeLimit_ = limit; }
  TimeLimitPoll& timeLimit() noexcept { return timeLimit_; }

  // The text of UTF-8 bytes.
  model::TextRef text(std::string_view utf8);
  // A string value (the CDATA string for a CDATA text).
  model::ValueRef string(std::string_view utf8, bool cdata);
  // The string value of an attribute's text. `unshared` is the caller's count for one attribute
  // name of its short texts in a row that matched no shared one: after a few, its texts (ids,
  // numbers) are made without the look, one in a couple of hundred still looked for.
  model::ValueRef attributeString(std::string_view utf8, std::uint8_t& unshared);
  // The value of a text read as it is, its bytes walked once: null when it holds "&" or CR
  // (attribute: also LF or tab), for the caller to unescape; else null when the rule makes the
  // text null, else its string value (as string).
  model::ValueRef plainText(std::string_view utf8, XmlNullRule rule, bool attribute);
  // The value of a text that is not empty and has only ASCII bytes, no "&" and no CR (a leaf's
  // text as the scanner takes it), as xmlNullOrText makes a text that is not CDATA.
  model::ValueRef plainAscii(std::string_view text, XmlNullRule rule);
  // The same for a leaf whose name keeps `unshared` (as attributeString's): the short texts of a
  // name that meets no shared one (ids, prices) are made without the look, which would only churn
  // the shared places.
  model::ValueRef plainAscii(std::string_view text, XmlNullRule rule, std::uint8_t& unshared);
  // From now on a short text met again may give the same string value as before (values are
  // immutable and a text's string value has no place): a flag's or a category's texts then cost
  // one value, not one each. For a maker used on one thread at a time.
  void shareShortStrings();
  // An object that adopts the members; the document's may carry a schema.
  model::ValueRef object(XmlHeldMembers& members, model::SchemaRef schema = nullptr);
  model::ValueRef object(model::ObjectSeqRef seq, model::SchemaRef schema = nullptr);
  // An object that adopts the members, whose location is the provider's (a few members: the
  // object in the room after them, whatever objectsInOneRoom says).
  model::ValueRef placedObject(XmlHeldMembers& members, model::LocationProvider place);
  // The sequence of such an object.
  model::ObjectSeqRef members(XmlHeldMembers& members);
  // An element key with attributes.
  model::ValueRef key(const model::QualifiedName& name, model::ValueRef attributes);
  // The same with the attributes over the pairs (moved out of the span): up to a few pairs, the
  // key, its attributes value and their pairs in one room.
  model::ValueRef key(const model::QualifiedName& name, std::span<model::NameValuePair> pairs);
  // An element key of one attribute (the attribute's name value and its text) whose attributes
  // value is made when first asked: most keys of records are asked only for their name. It
  // answers as key(name, pairs) would with that pair.
  model::ValueRef keyOfOneAttribute(model::QualifiedName name, model::ValueRef attributeName, std::string_view text);
  // A key's attributes over the pairs (moved out of the span; a few of them held inline).
  model::ValueRef attributes(std::span<model::NameValuePair> pairs);
  model::ValueRef attributes(std::vector<model::NameValuePair> pairs) { return attributes(std::span(pairs)); }

 private:
  // plainText's walk over every byte: references, line ends and blanks told apart.
  [[gnu::noinline]] model::ValueRef plainTextApart(std::string_view utf8, XmlNullRule rule, bool attribute);
  model::ValueRef sharedString(std::string_view utf8);
  // The same with the text's bytes as one word (wordOf); leaf() makes the value when none is shared.
  // `met` (when given) tells whether a shared value was found.
  template <class Leaf>
  model::ValueRef sharedString(std::string_view utf8, std::uint64_t bytes, Leaf&& leaf, bool* met = nullptr);
  // The string value of a text that is not empty, with its units in the value's room.
  model::ValueRef leaf(std::string_view utf8);
  model::ValueRef leaf(std::string_view utf8, bool ascii);
  // The object and its members in one room (at most InlineObjectSeq::kMaxInline of them).
  model::ValueRef objectInOneRoom(XmlHeldMembers& members, model::LocationProvider&& place);

  core::ObjectBlocks blocks_;
  TimeLimitPoll timeLimit_;
  core::HandleBank<model::ObjectSeq> noMembers_;
  // The string values of recent texts of at most 8 bytes, by their bytes (null: not sharing). A
  // slot met again holds off that many texts of other bytes before one takes it, so that texts
  // met once (numbers, ids) do not push out the ones that repeat.
  struct SharedString {
    std::uint64_t bytes = 0;
    std::uint32_t length = 0;
    std::uint32_t hits = 0;
    core::HandleBank<const model::Value> value;  // handed out without a counted step each
  };
  std::unique_ptr<SharedString[]> shared_;
  bool oneRoom_ = false;
  bool sized_ = false;
  static constexpr std::uint32_t kGroupElements = 8;
  std::uint32_t grouped_ = 0;  // elements read whole in the group
};

}  // namespace corvane::module
