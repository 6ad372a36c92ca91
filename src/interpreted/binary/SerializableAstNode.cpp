#include "interpreted/binary/SerializableAstNode.h"

#include <algorithm>

#include <sys/mman.h>

#include "core/Utf.h"
#include "interpreted/binary/BinaryErrors.h"

namespace corvane::interpreted {

bool SerializableAstNode::equals(const SerializableAstNode& other) const {
  // Iterative: records may nest as deep as the data says.
  std::vector<std::pair<const SerializableAstNode*, const SerializableAstNode*>> work{{this, &other}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    const auto left = a->children(), right = b->children();
    if (a->class_ != b->class_ || a->kind_ != b->kind_ || a->intValue() != b->intValue() ||
        !(a->location() == b->location()) || a->stringValue() != b->stringValue() || left.size() != right.size())
      return false;
    for (std::size_t i = 0; i < left.size(); ++i) work.emplace_back(left[i], right[i]);
  }
  return true;
}

void BinaryInput::endOfInput() { throw BinaryEndOfInput(); }

std::string BinaryInput::readUTF() {
  auto length = static_cast<std::uint16_t>(readShort());
  need(length);
  std::string text = decodeModifiedUtf8(bytes_.subspan(position_, length));
  position_ += length;
  return text;
}

std::string decodeModifiedUtf8(std::span<const std::uint8_t> bytes) {
  // ASCII (most names and texts) reads as it stands.
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; })) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::u16string units;
  units.reserve(bytes.size());
  const std::size_t n = bytes.size();
  auto continuation = [&](std::size_t at) {
    if (at >= n) throw MalformedBinaryText("malformed input: partial character at end");
    if ((bytes[at] & 0xC0) != 0x80) throw MalformedBinaryText("malformed input around byte " + std::to_string(at));
    return static_cast<char16_t>(bytes[at] & 0x3F);
  };
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      units.push_back(b);
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      char16_t low = continuation(i + 1);
      units.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | low));
      i += 2;
    } else if ((b & 0xF0) == 0xE0) {
      char16_t mid = continuation(i + 1);
      char16_t low = continuation(i + 2);
      units.push_back(static_cast<char16_t>(((b & 0x0F) << 12) | (mid << 6) | low));
      i += 3;
    } else {
      throw MalformedBinaryText("malformed input around byte " + std::to_string(i));
    }
  }
  return core::toUtf8(units);
}

void SerializableAstNodeSerializer::validateBinaryHeader(BinaryInput& input) {
  std::int32_t magic = 0;
  std::int16_t major = 0, minor = 0;
  try {
    magic = input.readInt();
    major = input.readShort();
    minor = input.readShort();
  } catch (...) {
    throw MissingBinarySerializationDeclaration(std::current_exception());
  }
  if (magic != kMagicNumber) throw DeserializationException("Corrupt bcvl header, couldn't find CV magic number");
  if (major != kMajorVersion || minor > kMinorVersion) throw IncompatibleBinarySerializationVersion(major, minor);
}

namespace {

// Takes the pages of [begin, begin + bytes) in one call rather than a fault a page; where the
// system lacks the call they are taken as they are written.
void populate(const void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t kPage = 4096;
  const auto from = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kPage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)bytes;
#endif
}

// The records read but not yet taken as children, last on top, in room for every record the
// bytes can hold.
class RecordStack {
 public:
  explicit RecordStack(std::size_t room) : items_(std::make_unique_for_overwrite<const SerializableAstNode*[]>(room)) {}
  void push(const SerializableAstNode* record) noexcept { items_[size_++] = record; }
  std::size_t size() const noexcept { return size_; }
  const SerializableAstNode* pop() noexcept { return items_[--size_]; }
  // Moves the top `count` records (the last pushed first) to the pool's end; answers how many.
  // Each record enters the pool once at most.
  std::uint32_t extract(std::int32_t count, const SerializableAstNode** pool, std::size_t& used) {
    if (count <= 0) return 0;
    if (size_ < static_cast<std::size_t>(count))
      throw BinaryRecordStackError("Parser requested #" + std::to_string(count) +
                                   " elements but the stack has less nodes stacked.");
    const SerializableAstNode** out = pool + used;
    for (std::int32_t i = 0; i < count; ++i) out[i] = items_[size_ - 1 - static_cast<std::size_t>(i)];
    size_ -= static_cast<std::size_t>(count);
    used += static_cast<std::size_t>(count);
    return static_cast<std::uint32_t>(count);
  }

 private:
  std::unique_ptr<const SerializableAstNode*[]> items_;
  std::size_t size_ = 0;
};

// Eight bytes at a time: most of a module's bytes are in its texts.
bool isAscii(const std::uint8_t* begin, const std::uint8_t* end) {
  std::uint64_t high = 0;
  for (; end - begin >= 8; begin += 8) {
    std::uint64_t word;
    std::memcpy(&word, begin, 8);
    high |= word;
  }
  for (; begin != end; ++begin) high |= *begin;
  return (high & 0x8080808080808080u) == 0;
}

}  // namespace

SerializableAstTree SerializableAstNodeSerializer::deserialize(BinaryInput& input, Texts texts) {
  SerializableAstTree tree;
  validateBinaryHeader(input);
  const std::span<const std::uint8_t> bytes = input.bytes();
  if (texts == Texts::Copied) {
    tree.bytes_ = std::make_unique_for_overwrite<char[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(tree.bytes_.get(), bytes.data(), bytes.size());
  }
  // A record takes 2 bytes at least (8 on average in the standard library's modules): room for
  // that many is reserved, so no record moves; the pages past the records read stay untouched.
  const std::size_t room = input.remaining() / 2 + 1;
  tree.records_.reserve(room);
  tree.children_ = std::make_unique_for_overwrite<const SerializableAstNode*[]>(room);
  // The pages the average record size says will be written, taken at once.
  const std::size_t expected = std::min(room, input.remaining() / 8 + 1);
  populate(tree.records_.data(), expected * sizeof(SerializableAstNode));
  populate(tree.children_.get(), expected * sizeof(const SerializableAstNode*));
  const SerializableAstNode** pool = tree.children_.get();
  RecordStack stack(room);
  std::size_t pooled = 0;
  std::int16_t tag = input.readShort();
  while (true) {
    SerializableAstNode& record = tree.records_.emplace_back();
    record.kind_ = tag;
    switch (tag) {
      case static_cast<std::int16_t>(RecordTag::String): {
        record.class_ = SerializableAstNode::Class::String;
        auto [at, length] = input.skipUTF();
        const auto* raw = bytes.data() + at;
        if (isAscii(raw, raw + length)) {
          record.text_ = texts == Texts::Copied ? tree.bytes_.get() + at : reinterpret_cast<const char*>(raw);
          record.count_ = length;
        } else {
          const std::string decoded = decodeModifiedUtf8(std::span(raw, length));
          char* text = nullptr;
          if (texts == Texts::Copied) {
            text = tree.bytes_.get() + at;
          } else {
            text = tree.decodedTexts_.emplace_back(std::make_unique_for_overwrite<char[]>(decoded.size() + 1)).get();
          }
          std::memcpy(text, decoded.data(), decoded.size());
          record.text_ = text;
          record.count_ = static_cast<std::uint32_t>(decoded.size());
        }
        break;
      }
      case static_cast<std::int16_t>(RecordTag::Boolean):
        record.class_ = SerializableAstNode::Class::Boolean;
        record.first_ = input.readByte() != 0 ? 1 : 0;
        break;
      case static_cast<std::int16_t>(RecordTag::Integer):
        record.class_ = SerializableAstNode::Class::Int;
        record.first_ = input.readInt();
        break;
      case static_cast<std::int16_t>(RecordTag::None):
        record.class_ = SerializableAstNode::Class::None;
        break;
      case static_cast<std::int16_t>(RecordTag::Array):
        record.class_ = SerializableAstNode::Class::Array;
        record.children_ = pool + pooled;
        record.count_ = stack.extract(input.readInt(), pool, pooled);
        break;
      default: {
        record.class_ = SerializableAstNode::Class::Node;
        const std::int32_t count = input.readInt();
        record.first_ = input.readInt();
        record.second_ = input.readInt();
        record.children_ = pool + pooled;
        record.count_ = stack.extract(count, pool, pooled);
        break;
      }
    }
    stack.push(&record);
    // Only a tag at a record boundary may meet the end; a single stray byte is ignored.
    if (input.remaining() < 2) break;
    tag = input.readShort();
  }
  tree.root_ = stack.pop();
  if (stack.size() != 0) throw BinaryRecordStackError("Parser stack not empty, orphan nodes remain");
  return tree;
}

}  // namespace corvane::interpreted
