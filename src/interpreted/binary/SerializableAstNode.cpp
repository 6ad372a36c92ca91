#include "interpreted/binary/SerializableAstNode.h"

#include <algorithm>
#include <new>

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

// Big-endian loads from a place already checked to hold them.
std::uint16_t load16(const std::uint8_t* at) noexcept {
  std::uint16_t value;
  std::memcpy(&value, at, 2);
  return __builtin_bswap16(value);
}

std::int32_t load32(const std::uint8_t* at) noexcept {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return static_cast<std::int32_t>(__builtin_bswap32(value));
}

[[noreturn]] void stackTooShort(std::int32_t count) {
  throw BinaryRecordStackError("Parser requested #" + std::to_string(count) +
                               " elements but the stack has less nodes stacked.");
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
  // A record takes 2 bytes at least (8 on average in the standard library's modules), and is taken
  // as a child once at most: room for that many records and their children's addresses is
  // reserved, so no record moves; the pages past the records read stay untouched, and those the
  // average record says will be written are taken at once.
  const std::size_t room = input.remaining() / 2 + 1;
  constexpr std::size_t kWithChild = sizeof(SerializableAstNode) + sizeof(const SerializableAstNode*);
  tree.room_ = core::PageRoom(room * kWithChild, (input.remaining() / 8 + 1) * kWithChild);
  static_assert(sizeof(SerializableAstNode) % alignof(const SerializableAstNode*) == 0);
  // The records read but not yet taken as children, last on top.
  const auto stack = std::make_unique_for_overwrite<const SerializableAstNode*[]>(room);
  const SerializableAstNode** const bottom = stack.get();
  const SerializableAstNode** top = bottom;
  // Where the next record goes, its children's addresses after it.
  std::byte* next = tree.room_.data();
  // Read through a local cursor: every read is checked against the end first.
  const std::uint8_t* const base = bytes.data();
  const std::uint8_t* const end = base + bytes.size();
  const std::uint8_t* at = end - input.remaining();
  auto need = [&](std::size_t n) {
    if (static_cast<std::size_t>(end - at) < n) [[unlikely]] throw BinaryEndOfInput();
  };
  // Moves the top `count` records (the last pushed first) to the room after the record that takes
  // them, as its children; each record is taken once at most. Answers their count.
  auto extract = [&](const SerializableAstNode** children, std::int32_t count) -> std::uint32_t {
    if (count <= 0) return 0;
    if (static_cast<std::size_t>(top - bottom) < static_cast<std::size_t>(count)) stackTooShort(count);
    for (std::int32_t i = 0; i < count; ++i) children[i] = *--top;
    return static_cast<std::uint32_t>(count);
  };
  using Class = SerializableAstNode::Class;
  need(2);
  std::int16_t tag = static_cast<std::int16_t>(load16(at));
  at += 2;
  // The room holds every record the bytes do; each is made whole where it is read.
  std::size_t made = 0;
  while (true) {
    auto* record = reinterpret_cast<SerializableAstNode*>(next);
    auto** const children = reinterpret_cast<const SerializableAstNode**>(next + sizeof(SerializableAstNode));
    std::uint32_t taken = 0;
    ++made;
    switch (tag) {
      case static_cast<std::int16_t>(RecordTag::String): {
        need(2);
        const std::uint16_t length = load16(at);
        at += 2;
        need(length);
        const std::uint8_t* raw = at;
        at += length;
        if (isAscii(raw, raw + length)) {
          const char* text =
              texts == Texts::Copied ? tree.bytes_.get() + (raw - base) : reinterpret_cast<const char*>(raw);
          ::new (record) SerializableAstNode(tag, text, length);
        } else {
          const std::string decoded = decodeModifiedUtf8(std::span(raw, length));
          char* text = nullptr;
          if (texts == Texts::Copied) {
            text = tree.bytes_.get() + (raw - base);
          } else {
            text = tree.decodedTexts_.emplace_back(std::make_unique_for_overwrite<char[]>(decoded.size() + 1)).get();
          }
          std::memcpy(text, decoded.data(), decoded.size());
          ::new (record) SerializableAstNode(tag, text, static_cast<std::uint32_t>(decoded.size()));
        }
        break;
      }
      case static_cast<std::int16_t>(RecordTag::Boolean):
        need(1);
        ::new (record) SerializableAstNode(Class::Boolean, tag, nullptr, 0, *at++ != 0 ? 1 : 0, 0);
        break;
      case static_cast<std::int16_t>(RecordTag::Integer):
        need(4);
        ::new (record) SerializableAstNode(Class::Int, tag, nullptr, 0, load32(at), 0);
        at += 4;
        break;
      case static_cast<std::int16_t>(RecordTag::None):
        ::new (record) SerializableAstNode(Class::None, tag, nullptr, 0, 0, 0);
        break;
      case static_cast<std::int16_t>(RecordTag::Array): {
        need(4);
        const std::int32_t count = load32(at);
        at += 4;
        taken = extract(children, count);
        ::new (record) SerializableAstNode(Class::Array, tag, children, taken, 0, 0);
        break;
      }
      default: {
        need(12);
        const std::int32_t count = load32(at);
        const std::int32_t start = load32(at + 4);
        const std::int32_t finish = load32(at + 8);
        at += 12;
        taken = extract(children, count);
        ::new (record) SerializableAstNode(Class::Node, tag, children, taken, start, finish);
        break;
      }
    }
    *top++ = record;
    next += sizeof(SerializableAstNode) + taken * sizeof(const SerializableAstNode*);
    // Only a tag at a record boundary may meet the end; a single stray byte is ignored.
    if (end - at < 2) break;
    tag = static_cast<std::int16_t>(load16(at));
    at += 2;
  }
  tree.recordCount_ = made;
  tree.roomUsed_ = static_cast<std::size_t>(next - tree.room_.data());
  tree.root_ = *--top;
  if (top != bottom) throw BinaryRecordStackError("Parser stack not empty, orphan nodes remain");
  return tree;
}

}  // namespace corvane::interpreted
