#include "interpreted/binary/SerializableAstNode.h"

#include <algorithm>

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

SerializableAstNode& SerializableAstTree::add() {
  return records_.emplace_back();
}

void BinaryInput::need(std::size_t n) const {
  if (bytes_.size() - position_ < n) throw BinaryEndOfInput();
}

std::int16_t BinaryInput::readShort() {
  need(2);
  auto value = static_cast<std::uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
  position_ += 2;
  return static_cast<std::int16_t>(value);
}

std::int32_t BinaryInput::readInt() {
  need(4);
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | bytes_[position_ + i];
  position_ += 4;
  return static_cast<std::int32_t>(value);
}

std::uint8_t BinaryInput::readByte() {
  need(1);
  return bytes_[position_++];
}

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

// Moves the top `count` records (the last pushed first) into the pool; answers how many.
std::size_t extract(std::int32_t count, std::vector<SerializableAstNode*>& stack,
                    std::vector<const SerializableAstNode*>& pool) {
  if (count <= 0) return 0;
  if (stack.size() < static_cast<std::size_t>(count))
    throw BinaryRecordStackError("Parser requested #" + std::to_string(count) +
                                 " elements but the stack has less nodes stacked.");
  for (std::int32_t i = 0; i < count; ++i) {
    pool.push_back(stack.back());
    stack.pop_back();
  }
  return static_cast<std::size_t>(count);
}

}  // namespace

SerializableAstTree SerializableAstNodeSerializer::deserialize(BinaryInput& input) {
  SerializableAstTree tree;
  std::vector<SerializableAstNode*> stack;
  // Each record's child count until the pool stops growing.
  std::vector<std::pair<SerializableAstNode*, std::size_t>> counts;
  validateBinaryHeader(input);
  std::int16_t tag = input.readShort();
  while (true) {
    SerializableAstNode& record = tree.add();
    record.kind_ = tag;
    switch (tag) {
      case static_cast<std::int16_t>(RecordTag::String):
        record.class_ = SerializableAstNode::Class::String;
        record.text_ = input.readUTF();
        break;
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
        record.firstChild_ = tree.children_.size();
        counts.emplace_back(&record, extract(input.readInt(), stack, tree.children_));
        break;
      default: {
        record.class_ = SerializableAstNode::Class::Node;
        const std::int32_t count = input.readInt();
        record.location_.start = input.readInt();
        record.location_.end = input.readInt();
        record.firstChild_ = tree.children_.size();
        counts.emplace_back(&record, extract(count, stack, tree.children_));
        break;
      }
    }
    stack.push_back(&record);
    // Only a tag at a record boundary may meet the end; a single stray byte is ignored.
    if (input.remaining() < 2) break;
    tag = input.readShort();
  }
  tree.root_ = stack.back();
  stack.pop_back();
  if (!stack.empty()) throw BinaryRecordStackError("Parser stack not empty, orphan nodes remain");
  for (auto& [record, n] : counts) record->children_ = std::span(tree.children_.data() + record->firstChild_, n);
  return tree;
}

}  // namespace corvane::interpreted
