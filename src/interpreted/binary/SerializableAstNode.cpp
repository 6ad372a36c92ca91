#include "interpreted/binary/SerializableAstNode.h"

#include <algorithm>
#include <limits>

#include "core/Utf.h"
#include "interpreted/binary/BinaryErrors.h"

namespace corvane::interpreted {

bool SerializableAstNode::equals(const SerializableAstNode& other) const {
  // Iterative: records may nest as deep as the data says.
  std::vector<std::pair<const SerializableAstNode*, const SerializableAstNode*>> work{{this, &other}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    if (a->class_ != b->class_ || a->kind_ != b->kind_ || a->number_ != b->number_ || !(a->location_ == b->location_) ||
        a->text_ != b->text_ || a->children_.size() != b->children_.size())
      return false;
    for (std::size_t i = 0; i < a->children_.size(); ++i) work.emplace_back(a->children_[i], b->children_[i]);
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

// Moves the top `count` records (the last pushed first) to the pool's end; answers how many. The
// pool has room for every record the bytes can hold, and each record enters it once at most.
std::uint32_t extract(std::int32_t count, std::vector<std::uint32_t>& stack, std::uint32_t* pool, std::size_t& used) {
  if (count <= 0) return 0;
  if (stack.size() < static_cast<std::size_t>(count))
    throw BinaryRecordStackError("Parser requested #" + std::to_string(count) +
                                 " elements but the stack has less nodes stacked.");
  const std::size_t base = stack.size() - static_cast<std::size_t>(count);
  for (std::size_t i = stack.size(); i-- > base;) pool[used++] = stack[i];
  stack.resize(base);
  return static_cast<std::uint32_t>(count);
}

}  // namespace

SerializableAstTree SerializableAstNodeSerializer::deserialize(BinaryInput& input) {
  SerializableAstTree tree;
  validateBinaryHeader(input);
  const std::span<const std::uint8_t> bytes = input.bytes();
  tree.bytes_ = std::make_unique_for_overwrite<char[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(tree.bytes_.get(), bytes.data(), bytes.size());
  // Records, the stack and the pool are indices while the array grows. A record takes 2 bytes at
  // least, 8 on average in the standard library's modules.
  tree.records_.reserve(input.remaining() / 6 + 1);
  std::vector<std::uint32_t> stack;
  const std::size_t poolRoom = input.remaining() / 2 + 1;
  const std::unique_ptr<std::uint32_t[]> pool = std::make_unique_for_overwrite<std::uint32_t[]>(poolRoom);
  std::size_t pooled = 0;
  std::int16_t tag = input.readShort();
  while (true) {
    if (tree.records_.size() == std::numeric_limits<std::uint32_t>::max())
      throw DeserializationException("Binary module holds too many records");
    const auto index = static_cast<std::uint32_t>(tree.records_.size());
    SerializableAstNode& record = tree.records_.emplace_back();
    record.kind_ = tag;
    switch (tag) {
      case static_cast<std::int16_t>(RecordTag::String): {
        record.class_ = SerializableAstNode::Class::String;
        auto [at, length] = input.skipUTF();
        char* text = tree.bytes_.get() + at;
        const auto* raw = bytes.data() + at;
        if (std::all_of(raw, raw + length, [](std::uint8_t b) { return b < 0x80; })) {
          record.text_ = std::string_view(text, length);
        } else {
          const std::string decoded = decodeModifiedUtf8(std::span(raw, length));
          std::memcpy(text, decoded.data(), decoded.size());
          record.text_ = std::string_view(text, decoded.size());
        }
        break;
      }
      case static_cast<std::int16_t>(RecordTag::Boolean):
        record.class_ = SerializableAstNode::Class::Boolean;
        record.number_ = input.readByte() != 0 ? 1 : 0;
        break;
      case static_cast<std::int16_t>(RecordTag::Integer):
        record.class_ = SerializableAstNode::Class::Int;
        record.number_ = input.readInt();
        break;
      case static_cast<std::int16_t>(RecordTag::None):
        record.class_ = SerializableAstNode::Class::None;
        break;
      case static_cast<std::int16_t>(RecordTag::Array):
        record.class_ = SerializableAstNode::Class::Array;
        record.firstChild_ = static_cast<std::uint32_t>(pooled);
        record.childCount_ = extract(input.readInt(), stack, pool.get(), pooled);
        break;
      default: {
        record.class_ = SerializableAstNode::Class::Node;
        const std::int32_t count = input.readInt();
        record.location_.start = input.readInt();
        record.location_.end = input.readInt();
        record.firstChild_ = static_cast<std::uint32_t>(pooled);
        record.childCount_ = extract(count, stack, pool.get(), pooled);
        break;
      }
    }
    stack.push_back(index);
    // Only a tag at a record boundary may meet the end; a single stray byte is ignored.
    if (input.remaining() < 2) break;
    tag = input.readShort();
  }
  SerializableAstNode* records = tree.records_.data();
  tree.root_ = records + stack.back();
  stack.pop_back();
  if (!stack.empty()) throw BinaryRecordStackError("Parser stack not empty, orphan nodes remain");
  tree.children_.resize(pooled);
  for (std::size_t i = 0; i < pooled; ++i) tree.children_[i] = records + pool[i];
  const SerializableAstNode* const* children = tree.children_.data();
  for (SerializableAstNode& record : tree.records_)
    record.children_ = std::span(children + record.firstChild_, record.childCount_);
  return tree;
}

}  // namespace corvane::interpreted
