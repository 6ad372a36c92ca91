#include "module/core/json/writer/JsonWriter.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <typeinfo>
#include <unordered_map>

#include "core/io/BinaryStreams.h"
#include "model/EvaluationContext.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/SettingsService.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/AttributesValue.h"
#include "model/values/Value.h"
#include "module/ModuleServices.h"
#include "module/core/json/JsonDataFormat.h"
#include "module/core/json/reader/JsonStreamPointerValue.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"

namespace corvane::module {

namespace {

// Per code unit: 0 for none, 'u' for the \u%04x form, else the letter after the backslash.
const std::array<char, 65536>& escapeTable() {
  static const auto* table = [] {
    auto* t = new std::array<char, 65536>{};
    auto range = [&](unsigned from, unsigned to) {
      for (unsigned c = from; c <= to; ++c) (*t)[c] = 'u';
    };
    range(0x0000, 0x001F);
    range(0x007F, 0x009F);
    range(0x00AD, 0x00AD);
    range(0x0600, 0x0604);
    range(0x070F, 0x070F);
    range(0x17B4, 0x17B5);
    range(0x200C, 0x200F);
    range(0x2060, 0x206F);
    range(0xFEFF, 0xFEFF);
    range(0xFFF0, 0xFFFF);
    (*t)[0x08] = 'b';
    (*t)[0x09] = 't';
    (*t)[0x0A] = 'n';
    (*t)[0x0C] = 'f';
    (*t)[0x0D] = 'r';
    (*t)['"'] = '"';
    (*t)['\\'] = '\\';
    return t;
  }();
  return *table;
}

const model::QualifiedName& nameOfKey(const model::KeyValuePair& pair, model::EvaluationContext& ctx,
                                      model::QualifiedName& scratch) {
  scratch = model::ObjectSeq::nameOf(*pair.key(), ctx);
  return scratch;
}

struct NameHash {
  std::size_t operator()(const model::QualifiedName& name) const noexcept { return static_cast<std::size_t>(name.hashCode()); }
};

}  // namespace

// The text on its way out: a buffer of code units in front of the SmartWriter, with the escape
// table and the indentation.
class JsonWriter::Output {
 public:
  Output(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize, bool indent)
      : text_(std::move(out), charset, bufferSize), indent_(indent) {}

  const platform::Charset& charset() const noexcept { return text_.charset(); }
  SmartWriter& text() {
    drain();
    return text_;
  }

  void put(char16_t c) {
    if (n_ == kSize) drain();
    buffer_[n_++] = c;
  }
  void put(std::u16string_view s) {
    if (s.size() > kSize - n_) {
      drain();
      if (s.size() > kSize) {
        text_.write(s);
        return;
      }
    }
    std::copy(s.begin(), s.end(), buffer_.data() + n_);
    n_ += s.size();
  }
  void putAscii(std::string_view s) {
    if (s.size() > kSize - n_) drain();
    if (s.size() > kSize) {
      for (char c : s) put(static_cast<char16_t>(c));
      return;
    }
    for (char c : s) buffer_[n_++] = static_cast<char16_t>(c);
  }
  // The text between quotes, escaped by the table; runs that need no escape are copied whole.
  void escaped(std::u16string_view s) {
    const auto& table = escapeTable();
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char e = table[s[i]];
      if (e == 0) continue;
      if (i > start) put(s.substr(start, i - start));
      start = i + 1;
      put(u'\\');
      if (e != 'u') {
        put(static_cast<char16_t>(e));
        continue;
      }
      char hex[12];
      std::snprintf(hex, sizeof hex, "u%04x", static_cast<unsigned>(s[i]));
      putAscii(hex);
    }
    if (start < s.size()) put(s.substr(start));
  }
  void newline(std::int32_t depth) {
    if (!indent_) return;
    put(u'\n');
    for (std::int32_t i = 0; i < depth; ++i) put(u"  ");
  }
  void key(std::u16string_view name) {
    put(u'"');
    escaped(name);
    put(u"\": ");
  }

  void drain() {
    if (n_ == 0) return;
    const std::size_t n = n_;
    n_ = 0;
    text_.write(std::u16string_view(buffer_.data(), n));
  }
  void flush() {
    drain();
    text_.flush();
  }
  void close() {
    drain();
    text_.close();
  }

 private:
  static constexpr std::size_t kSize = 8192;
  SmartWriter text_;
  bool indent_;
  std::array<char16_t, kSize> buffer_{};
  std::size_t n_ = 0;
};

// One open container.
struct JsonWriter::Frame {
  bool object = false;
  model::ValueRef value;
  model::ValueIteratorRef elements;
  model::PairIteratorRef members;
  bool first = true;
  // duplicateKeyAsArray: the members by name, in order of first appearance.
  bool grouped = false;
  std::vector<std::pair<model::QualifiedName, std::vector<model::KeyValuePair>>> groups;
  std::size_t group = 0;
  std::size_t member = 0;
};

JsonWriter::JsonWriter(Ref<core::OutputStream> out, Ref<JsonWriterSettings> settings)
    : out_(std::move(out)), settings_(std::move(settings)) {}

JsonWriter::~JsonWriter() = default;

const DataFormat* JsonWriter::dataFormat() { return &JsonDataFormat::instance(); }

void JsonWriter::close() {
  if (output_) {
    output_->close();
  } else {
    out_->close();
  }
}

void JsonWriter::flush() {
  if (output_) output_->flush();
}

JsonWriter::Output& JsonWriter::output(model::EvaluationContext& ctx) {
  if (!output_) {
    output_ = std::make_unique<Output>(out_, settings_->charset(ctx), settings_->bufferSize(), settings_->indent());
  }
  return *output_;
}

void JsonWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  output(ctx);
  const std::size_t base = frames_.size();
  model::ValueRef current = value;
  try {
    writeOne(current, ctx);
    while (frames_.size() > base) {
      Frame& frame = *frames_.back();
      current = frame.value;
      model::ValueRef next = step(frame, ctx);
      if (next) {
        current = std::move(next);
        writeOne(current, ctx);
      }
    }
  } catch (...) {
    frames_.resize(base);
    rethrowAsWriteFailure(*current);
  }
}

void JsonWriter::open(bool object, model::EvaluationContext& ctx, model::ArraySeqRef elements, model::ObjectSeqRef members,
                      const model::Value& value) {
  Output& out = *output_;
  auto frame = std::make_unique<Frame>();
  frame->object = object;
  frame->value = value.self();
  if (object) {
    frame->members = members->toIterator(ctx);
    if (settings_->duplicateKeyAsArray()) {
      frame->grouped = true;
      std::unordered_map<model::QualifiedName, std::size_t, NameHash> index;
      model::QualifiedName scratch(std::u16string{});
      while (frame->members->hasNext()) {
        model::KeyValuePair pair = frame->members->next();
        if (settings_->skipNullOnObjects() && model::RuntimeTypes::get(model::TypeKind::Null).accepts(*pair.value(), ctx)) {
          continue;
        }
        const model::QualifiedName& name = nameOfKey(pair, ctx, scratch);
        auto [it, added] = index.try_emplace(name, frame->groups.size());
        if (added) frame->groups.emplace_back(name, std::vector<model::KeyValuePair>{});
        frame->groups[it->second].second.push_back(std::move(pair));
      }
    }
  } else {
    frame->elements = elements->toIterator();
  }
  out.put(object ? u'{' : u'[');
  ++depth_;
  out.newline(depth_);
  frames_.push_back(std::move(frame));
}

bool JsonWriter::writeOne(const model::ValueRef& value, model::EvaluationContext& ctx) {
  if (static_cast<std::int64_t>(frames_.size()) > kJsonMaxDepth) {
    throw JsonWriterException("The value nests more than " + std::to_string(kJsonMaxDepth) + " levels deep", value->location());
  }
  const model::Value* v = value.get();
  model::ValueRef unwrapped;
  if (!settings_->writeAttributes()) {
    while (const auto* wrapper = dynamic_cast<const model::AttributeDelegateValue*>(v)) {
      unwrapped = wrapper->wrapped();
      v = unwrapped.get();
    }
  }
  Output& out = *output_;
  if (const auto* pointer = dynamic_cast<const JsonStreamPointerValue*>(v); pointer && pointer->inputCharset() == &out.charset()) {
    writeReference(*pointer, ctx);
    return false;
  }
  const model::Content content = v->evaluate(ctx);
  if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
    open(true, ctx, nullptr, *object, *v);
    return true;
  }
  if (const auto* array = content.getIf<model::ArraySeqRef>()) {
    open(false, ctx, *array, nullptr, *v);
    return true;
  }
  if (content.is<model::RangeRef>()) {
    const model::ValueRef asArray = model::RuntimeTypes::get(model::TypeKind::Array).coerce(v->self(), ctx);
    open(false, ctx, asArray->evaluate(ctx).as<model::ArraySeqRef>(), nullptr, *v);
    return true;
  }
  if (const auto* number = content.getIf<model::Number>()) {
    if (number->isLong()) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, number->longValue()).ptr;
      out.putAscii(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    } else {
      out.putAscii(number->toCanonicalString(ctx.serviceManager().settingsService()->executionSettings().stripTrailingZeroes()));
    }
    return false;
  }
  if (const auto* boolean = content.getIf<bool>()) {
    out.put(*boolean ? std::u16string_view(u"true") : std::u16string_view(u"false"));
    return false;
  }
  if (content.isAbsent()) {
    out.put(u"null");
    return false;
  }
  if (const auto* binary = content.getIf<model::BinaryRef>()) {
    writeBinary(**binary, *v, ctx);
    return false;
  }
  model::TextRef text;
  if (const auto* chars = content.getIf<model::TextRef>()) {
    text = *chars;
  } else {
    const model::ValueRef asText =
        model::RuntimeTypes::get(model::TypeKind::String).withSchema(v->schema(ctx))->coerce(v->self(), ctx);
    text = asText->evaluate(ctx).as<model::TextRef>();
  }
  out.put(u'"');
  if (const std::u16string* held = text->heldText()) {
    out.escaped(*held);
  } else {
    text->foreach([&](std::u16string_view chunk) { out.escaped(chunk); });
  }
  out.put(u'"');
  return false;
}

model::ValueRef JsonWriter::step(Frame& frame, model::EvaluationContext& ctx) {
  Output& out = *output_;
  auto separate = [&] {
    if (!frame.first) {
      out.put(u',');
      out.newline(depth_);
    }
    frame.first = false;
  };
  const bool attributes = settings_->writeAttributes();
  if (!frame.object) {
    const bool skipNulls = settings_->skipNullOnArrays();
    while (frame.elements->hasNext()) {
      model::ValueRef element = frame.elements->next();
      if (skipNulls && model::RuntimeTypes::get(model::TypeKind::Null).accepts(*element, ctx)) continue;
      separate();
      return element;
    }
  } else if (!frame.grouped) {
    const bool skipNulls = settings_->skipNullOnObjects();
    while (frame.members->hasNext()) {
      model::KeyValuePair pair = frame.members->next();
      if (skipNulls && model::RuntimeTypes::get(model::TypeKind::Null).accepts(*pair.value(), ctx)) continue;
      separate();
      out.key(model::ObjectSeq::nameOf(*pair.key(), ctx).name());
      return attributedValue(pair, attributes, ctx);
    }
  } else {
    while (frame.group < frame.groups.size()) {
      auto& [name, members] = frame.groups[frame.group];
      if (members.size() == 1) {
        separate();
        out.key(name.name());
        ++frame.group;
        return attributedValue(members[0], attributes, ctx);
      }
      // Two or more: their values as one array, at the key's own level of indentation.
      if (frame.member == members.size()) {
        out.newline(depth_);
        out.put(u']');
        frame.member = 0;
        ++frame.group;
        continue;
      }
      if (frame.member == 0) {
        separate();
        out.key(name.name());
        out.put(u'[');
      } else {
        out.put(u',');
      }
      out.newline(depth_);
      return attributedValue(members[frame.member++], attributes, ctx);
    }
  }
  --depth_;
  out.newline(depth_);
  out.put(frame.object ? u'}' : u']');
  frames_.pop_back();
  return nullptr;
}

void JsonWriter::writeBinary(core::SeekableStream& stream, const model::Value& value, model::EvaluationContext& ctx) {
  const platform::Charset* charset = nullptr;
  if (ctx.serviceManager().settingsService()->jsonWriterSettings().decodeBinariesWithWriterEncoding()) {
    charset = &output_->charset();
  } else if (const model::SchemaRef schema = value.schema(ctx)) {
    if (const auto name = schema->encoding(ctx)) {
      const std::string text = core::toUtf8(*name);
      charset = platform::Charset::forName(text);
      if (!charset) throw JsonWriterException("Charset " + text + " is not supported", value.location());
    }
  }
  if (!charset) charset = &ModuleServices::fallbackCharset(ctx);
  const std::vector<std::uint8_t> bytes =
      core::getBytesFromSeekableStream(stream, false, *ctx.serviceManager().memoryService());
  Output& out = *output_;
  out.put(u'"');
  out.escaped(charset->decode(bytes));
  out.put(u'"');
}

void JsonWriter::writeReference(const JsonStreamPointerValue& pointer, model::EvaluationContext&) {
  Output& out = *output_;
  if (!pointer.quoted()) {
    pointer.writeTo(out.text());
    return;
  }
  out.put(u'"');
  pointer.writeTo(out.text());
  out.put(u'"');
}

}  // namespace corvane::module
