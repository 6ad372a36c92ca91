/*
 * Writes a value tree as XML: an object's members become elements, the attributes of their keys
 * become XML attributes, an array becomes repeated elements and a scalar becomes text.
 * doWriteValue runs a loop over its own stack of frames, so nested objects do not nest calls;
 * visit writes a scalar at once or pushes a frame, and the element ends when that frame is popped.
 * Short paths take the common members first and must turn one down before writing anything, as the
 * general path then starts it over. Open elements have a namespace scope and a depth count, undone
 * together by endElement.
 */
#include "module/core/xml/writer/XmlWriter.h"

#include "core/Utf.h"
#include "core/exception/OptionExceptions.h"
#include "core/io/BinaryStreams.h"
#include "core/util/BinaryHelper.h"
#include "core/util/DecimalDigits.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/capabilities/AttributesCapable.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/SettingsService.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormats.h"
#include "module/core/json/reader/memory/InlineSeqs.h"
#include "module/core/xml/exception/XmlExceptions.h"
#include "module/core/xml/reader/XmlDTDInfo.h"
#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/core/xml/reader/parser/XmlParser.h"
#include "module/core/xml/writer/core/CoreXmlStreamWriter.h"
#include "module/reader/TimeLimitPoll.h"
#include "module/writer/BufferedOutput.h"
#include "platform/regex/Regex.h"

namespace corvane::module {

namespace {

const std::u16string kXsiUri = u"http://www.w3.org/2001/XMLSchema-instance";
const std::u16string kXsdUri = u"http://www.w3.org/2001/XMLSchema";

// Reached through a pointer that is never deleted, so no destructor runs at exit and the name
// stays usable until the end.
const model::QualifiedName& nilName() {
  static const model::QualifiedName* const name = new model::QualifiedName(u"nil", model::Namespace(u"xsi", kXsiUri));
  return *name;
}

const model::QualifiedName& typeName() {
  static const model::QualifiedName* const name = new model::QualifiedName(u"type", model::Namespace(u"xsi", kXsiUri));
  return *name;
}

// Folds only the letters A to Z, and only in text: lower has to be in lower case already, or it
// never matches.
bool equalsIgnoringCase(std::u16string_view text, std::u16string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i] >= u'A' && text[i] <= u'Z' ? static_cast<char16_t>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// (Both names are six units long and start with `t`, `T` or `_`: any other is no text key, asked
// first.)
[[gnu::always_inline]] inline bool isTextKey(std::u16string_view local) {
  // Setting bit 0x20 turns `T` (0x54) into `t` (0x74), and no unit besides these two gives 0x74,
  // so one comparison covers both cases.
  if (local.size() != 6 || (local[0] != u'_' && (local[0] | 0x20) != u't')) return false;
  return equalsIgnoringCase(local, u"text()") || equalsIgnoringCase(local, u"__text");
}

// Null counts as empty, and so do a text, array, object or attribute list with nothing in it.
// Other content, such as a number or a Boolean, is never empty here.
bool isEmptyContent(const model::Content& content, model::EvaluationContext& ctx) {
  if (content.isAbsent()) return true;
  if (const auto* text = content.getIf<model::TextRef>()) return (*text)->length() == 0;
  if (const auto* array = content.getIf<model::ArraySeqRef>()) return (*array)->isEmpty();
  if (const auto* object = content.getIf<model::ObjectSeqRef>()) return (*object)->isEmpty(ctx);
  if (const auto* attributes = content.getIf<model::NameSeqRef>()) return (*attributes)->isEmpty();
  return false;
}

bool isTemporal(const model::Content& content) {
  return content.is<platform::ZonedDateTime>() || content.is<platform::LocalDateTime>() ||
         content.is<platform::LocalDate>() || content.is<platform::OffsetTime>() || content.is<platform::LocalTime>();
}

// The value's own schema goes into the coercion, so it can shape the text; visit leaves it out for
// dates and times.
model::ValueRef asString(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return model::RuntimeTypes::get(model::TypeKind::String).withSchema(value->schema(ctx))->coerce(value, ctx);
}

std::u16string textOf(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return asString(value, ctx)->evaluate(ctx).asText()->text();
}

bool hasInvalidChar(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (core::isHighSurrogate(text[i]) && i + 1 < text.size() && core::isLowSurrogate(text[i + 1])) {
      // A surrogate pair stands for a code point from 0x10000 to 0x10FFFF. XML allows that whole
      // range, so its first code point answers for any of them.
      c = 0x10000;
      ++i;
    }
    if (!CoreXmlStreamWriter::isXmlChar(c)) return true;
  }
  return false;
}

// Keeps a surrogate pair whole and drops a surrogate without its partner: the units `a`, 0x0001,
// `b` come out as `ab`, and a lone 0xD800 vanishes.
std::u16string withoutInvalidChars(std::u16string_view text) {
  std::u16string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (core::isHighSurrogate(text[i]) && i + 1 < text.size() && core::isLowSurrogate(text[i + 1])) {
      kept.append(text.substr(i, 2));
      ++i;
    } else if (CoreXmlStreamWriter::isXmlChar(text[i]) && !core::isSurrogate(text[i])) {
      kept.push_back(text[i]);
    }
  }
  return kept;
}

bool isPubidChar(char16_t c) {
  return c == 0x20 || c == 0xD || c == 0xA || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= u'0' && c <= u'9') || std::u16string_view(u"-'()+,./:=?;!*#@$_%").find(c) != std::u16string_view::npos;
}

// What a declaration parses back to.
class DocTypeProbe final : public XmlEventHandler {
 public:
  void startElement(const XmlStartTag&) override {}
  void endElement() override {}
  void text(std::string_view, bool) override {}
  // The parser's other events are ignored; the declaration is moved out for checkDocType to
  // compare.
  void docType(XmlDTDInfo info) override { found = std::move(info); }
  void endDocument() override {}
  std::optional<XmlDTDInfo> found;
};

// A declaration made from data is written only when it reads back as the same record: a name, an
// identifier or a subset that would break out of its place is refused.
void checkDocType(const XmlDTDInfo& info, const std::u16string& raw) {
  // Throws on every call, so the code after a refusal relies on the condition not having held.
  const auto refuse = [](std::string problem) {
    throw XmlStreamException("The docType cannot be written: " + std::move(problem), parser::UnknownLocation::ref());
  };
  if (!CoreXmlStreamWriter::isQName(info.rootName)) refuse("its root name `" + core::toUtf8(info.rootName) + "` is not an XML name");
  if (info.systemId) {
    if (info.systemId->find(u'"') != std::u16string::npos) refuse("its system id holds a double quote");
    // The public id is looked at only beside a system id. Without one it is also removed from the
    // expected record below.
    if (info.publicId) {
      for (char16_t c : *info.publicId) {
        if (!isPubidChar(c)) refuse("its public id holds a character a public id cannot hold");
      }
    }
  }
  auto settings = makeRef<XmlReaderSettings>();
  // The probe hears of the declaration only from a parser that accepts one, so the support is
  // switched on for this check, whatever the settings of the writer are.
  settings->writeSettingsValue("supportDtd", true);
  settings->writeSettingsValue("maxEntityCount", 0);
  DocTypeProbe probe;
  XmlParser parser(*settings, platform::Charset::utf8(), probe);
  // A declaration alone is no complete document, so an empty root element of the declared name
  // follows it and finish() has a whole document to accept.
  const std::string document = core::toUtf8(raw) + "<" + core::toUtf8(info.rootName) + "/>";
  try {
    parser.feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
    parser.finish();
  } catch (const parser::LocatableException& e) {
    // The parser's complaint becomes part of the refusal, so the caller sees one kind of error for
    // a declaration that does not parse and one that parses to something else.
    refuse("it does not read back (" + e.message() + ")");
  }
  XmlDTDInfo expected = info;
  // Two differences are no mismatch: a public id without a system id, and a subset that is present
  // but empty. Both are taken as absent before the records are compared.
  if (!expected.systemId) expected.publicId.reset();
  if (expected.internalSubset && expected.internalSubset->empty()) expected.internalSubset.reset();
  if (!probe.found || *probe.found != expected) refuse("it does not read back as the same declaration");
}

}  // namespace

// What remains to be written at one level: the members of an object, or the items of an array that
// each go under the same key. doWriteValue works on the top frame until it has nothing left.
struct XmlWriter::Frame {
  enum class Kind : std::uint8_t { Members, Items };
  Kind kind;
  model::PairIteratorRef members;
  model::ValueIteratorRef items;
  model::ValueRef key;
  // Keeps the value alive while the spans or the iterator of this frame still read from it.
  model::ValueRef keep;
  // The members still to write of a sequence that holds them in place (members is then null), in
  // one run or two (model::heldPairRuns): rest follows pairs.
  std::span<const model::KeyValuePair> pairs{};
  std::span<const model::KeyValuePair> rest{};
  // Set when the value does not itself hold on to the sequence it evaluated to; without this
  // reference the spans could outlive their pairs.
  model::ObjectSeqRef seq{};
  // The members are an element's content: the element ends with them (its tag was written when
  // started is set; a text key writes none).
  bool endsElement = false;
  bool started = false;
};

XmlWriter::XmlWriter(Ref<core::OutputStream> out, Ref<XmlWriterSettings> settings, model::EvaluationContext& ctx)
    : out_(std::move(out)), settings_(std::move(settings)), ctx_(ctx) {}

// Defaulted here, after Frame is defined, because destroying frames_ needs the complete type.
XmlWriter::~XmlWriter() = default;

const DataFormat* XmlWriter::dataFormat() { return &builtInFormat<kXmlDataFormat>(); }

// Makes the output core from the settings and copies the options asked for on each member into
// options_, so that the write paths test flags and compare no strings.
CoreXmlStreamWriter& XmlWriter::makeWriter() {
  model::EvaluationContext& ctx = ctx_.get();
  const platform::Charset& charset = settings_->charset(ctx);
  CoreXmlStreamWriter::Options options;
  options.escapeGT = settings_->escapeGT();
  options.escapeCR = settings_->escapeCR();
  options.doubleQuoteInDeclaration = settings_->doubleQuoteInDeclaration();
  options.autoEmpty = settings_->inlineCloseOnEmpty();
  options.indent = settings_->indent();
  core_ = std::make_unique<CoreXmlStreamWriter>(out_, charset, settings_->bufferSize(), options);
  const auto& skip = settings_->skipNullOn();
  // `everywhere` sets both flags, `elements` and `attributes` one each. Without the option, or
  // with another word, nothing is skipped for being null.
  options_.skipNullElements = skip && (*skip == "elements" || *skip == "everywhere");
  options_.skipNullAttributes = skip && (*skip == "attributes" || *skip == "everywhere");
  options_.writeNilOnNull = settings_->writeNilOnNull();
  const auto& invalid = settings_->onInvalidChar();
  options_.invalidChars = !invalid                 ? InvalidChars::Refused
                          : *invalid == "ignore" ? InvalidChars::Ignored
                          : *invalid == "base64" ? InvalidChars::Base64
                                                 : InvalidChars::Refused;
  // The short paths neither look for invalid characters nor apply a default namespace from the
  // settings. They are open only when neither is asked for; otherwise each member goes the general
  // way.
  options_.plainTexts = options_.invalidChars == InvalidChars::Refused && !maybeDefaultNamespace();
  return *core_;
}

void XmlWriter::close() {
  if (core_) {
    core_->close();
  } else {
    // No core was made, so nothing has taken charge of the stream and it is closed directly.
    out_->close();
  }
}

void XmlWriter::flush() {
  // Without a core there is no buffered output to pass on.
  if (core_) core_->flush();
}

void XmlWriter::startDocument(const parser::LocationCapable&) {
  if (!settings_->writeDeclaration()) return;
  writer().writeStartDocument(core::toUtf16(settings_->charset(ctx_.get()).name()), u"1.0");
}

void XmlWriter::doEndDocument(const parser::LocationCapable&) {
  writer().writeEndDocument();
  writer().flush();
}

void XmlWriter::defineNamespace(const parser::LocationCapable&, const std::string& prefix, const std::string& uri) {
  // Only gathered here: writeRootNamespaceDeclarations picks from the list while the root's start
  // tag is open, so a namespace defined after that is not declared.
  if (settings_->writeDeclaredNamespaces()) rootNamespaces_.emplace_back(core::toUtf16(prefix), core::toUtf16(uri));
}

void XmlWriter::pushFrame(Frame frame) { frames_.push_back(std::move(frame)); }

void XmlWriter::popMembers() {
  // Both flags are read before pop_back destroys the frame that holds them.
  const bool ends = frames_.back().endsElement;
  const bool started = frames_.back().started;
  frames_.pop_back();
  if (ends) endElement(started);
}

void XmlWriter::endElement(bool started) {
  // The end tag goes first, while its scope still stands. A text key wrote no tag, yet its scope
  // and depth were counted by openElement and are taken back all the same.
  if (started) writer().writeEndElement();
  popNamespaceContext();
  --depth_;
}

void XmlWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  // Makes sure of the core before the loop, since the short paths use core_ directly.
  writer();
  // The loop ends when the frames pushed by this call are gone, so frames that were already on the
  // stack are left alone.
  const std::size_t base = frames_.size();
  try {
    visit(value, ctx);
    while (frames_.size() > base) {
      const std::size_t top = frames_.size() - 1;
      switch (frames_[top].kind) {
        case Frame::Kind::Members:
          if (!frames_[top].members) {
            // Plain text members in a row, without leaving the frame (they push none).
            std::span<const model::KeyValuePair>& pairs = frames_[top].pairs;
            for (;;) {
              while (!pairs.empty() && writeTextMember(*pairs.front().key(), *pairs.front().value(), ctx)) pairs = pairs.subspan(1);
              if (!pairs.empty() || frames_[top].rest.empty()) break;
              // The first run is used up, so the second takes its place and rest is emptied, which
              // ends the loop next time. With runs of 2 and 1 members, the third is reached by
              // this one exchange.
              pairs = std::exchange(frames_[top].rest, {});
            }
            if (pairs.empty()) {
              popMembers();
            } else {
              // The pair stays where the frame's sequence holds it, while writing it pushes frames.
              const model::KeyValuePair& member = frames_[top].pairs.front();
              // The frame steps past the member before it is written. Writing may push frames, and
              // the frame below is then looked up by index again, with no reference kept across
              // the push.
              frames_[top].pairs = frames_[top].pairs.subspan(1);
              // Tried from the narrowest to the widest: an element of plain texts in one call,
              // then a plain object's start tag with a frame, then the general path. Each `false`
              // has to mean that nothing was written.
              if (!writeTextsMember(*member.key(), *member.value(), ctx) && !openObjectMember(*member.key(), *member.value())) {
                writeMember(member, ctx);
              }
            }
          } else if (frames_[top].members->hasNext()) {
            const model::KeyValuePair member = frames_[top].members->next();
            // A member from an iterator takes the same three steps; its plain text case is met
            // inside writeMember.
            if (!writeTextsMember(*member.key(), *member.value(), ctx) && !openObjectMember(*member.key(), *member.value())) {
              writeMember(member, ctx);
            }
          } else {
            popMembers();
          }
          break;
        case Frame::Kind::Items:
          if (frames_[top].items->hasNext()) {
            const model::ValueRef item = frames_[top].items->next();
            // The key is held by a reference of its own, since the call below may push a frame
            // while the key is in use.
            const model::ValueRef key = frames_[top].key;
            doWriteKeyValuePair(key, item, ctx);
          } else {
            // The items' frame ends no element: doWriteKeyValuePair opens and ends one for each
            // item.
            frames_.pop_back();
          }
          break;
      }
    }
  } catch (...) {
    // Drops the frames of this call, so that the stack is as it was before the call. What already
    // went to the core is not taken back.
    frames_.resize(base);
    throw;
  }
}

// Writes a value's content into the element that is open. A caller that has evaluated the value
// passes the content in, which spares a second evaluation; otherwise `own` holds it for the length
// of the call.
void XmlWriter::visit(const model::ValueRef& value, model::EvaluationContext& ctx, const model::Content* evaluated) {
  std::optional<model::Content> own;
  const model::Content& content = evaluated ? *evaluated : own.emplace(value->evaluate(ctx));
  if (const auto* text = content.getIf<model::TextRef>()) {
    const model::SchemaRef schema = value->schema(ctx);
    // The mark set by xmlCDataValue is found here, and such a text goes out as CDATA. It does not
    // pass through writeCharacters, so the option for invalid characters is not applied to it.
    if (schema && schema->cdata(ctx).value_or(false)) {
      writer().writeCharSequenceAsCData(**text);
    } else {
      writeString(**text, ctx);
    }
  } else if (content.isAbsent()) {
    // The nil attribute belongs to the start tag, so a null has to be visited before any content
    // of its element is written. Without the option a null adds nothing.
    if (options_.writeNilOnNull) writeAttribute(nilName(), model::BooleanValue::of(true), ctx);
  } else if (isTemporal(content)) {
    // Dates and times go as their plain text: the value's own format is not applied.
    visit(model::RuntimeTypes::get(model::TypeKind::String).coerce(value, ctx), ctx);
  } else if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
    // The declaration must stand before the root element. root_ is still set here because
    // writeKey, which clears it, has not yet written the first key.
    if (root_) writeDtd(*value, ctx);
    if (std::span<const model::KeyValuePair> first, second; model::heldPairRuns(**object, first, second)) {
      Frame frame{Frame::Kind::Members, nullptr, nullptr, nullptr, value};
      frame.pairs = first;
      frame.rest = second;
      // The plain object value, kept by the frame, keeps its sequence.
      if (value->valueKind() != model::ValueKind::ObjectSeqObjectValue) frame.seq = *object;
      pushFrame(std::move(frame));
    } else {
      // A sequence that does not hold its pairs in place is read through an iterator. That the
      // iterator is set is how the loop tells the two kinds of member frame apart.
      pushFrame(Frame{Frame::Kind::Members, (*object)->toIterator(ctx), nullptr, nullptr, value});
    }
  } else if (content.is<model::BinaryRef>()) {
    writeBinary(content, ctx);
  } else {
    // Numbers, Booleans and whatever else has no branch of its own become text through the String
    // coercion.
    writeString(*asString(value, ctx)->evaluate(ctx).asText(), ctx);
  }
}

namespace {
// The key's attributes, or null. Other keys are asked by a cross cast: AttributesCapable is an
// optional interface beside the value classes.
model::NameSeqRef attributesOf(const model::Value& key, model::EvaluationContext& ctx) {
  model::ValueRef attributes;
  if (const model::KeyValue* known = model::asModelKey(key)) {
    attributes = known->attributes();
  } else if (const auto* capable = dynamic_cast<const model::AttributesCapable*>(&key)) {  // cross cast, as above
    attributes = capable->attributes(ctx);
  }
  if (!attributes) return nullptr;
  const model::Content content = attributes->evaluate(ctx);
  const auto* seq = content.getIf<model::NameSeqRef>();
  // Attributes that evaluate to something other than a sequence of names, null included, count as
  // none.
  return seq ? *seq : nullptr;
}
}  // namespace

namespace {
// The name of a model key without attributes whose name is written as it stands: no namespace
// of its own (none declared by default above when it names an empty one), no text key.
[[gnu::always_inline]] inline const model::QualifiedName* plainKeyName(const model::Value& key, bool defaultsDeclared) {
  const model::ValueKind keyKind = key.valueKind();
  // Besides choosing the keys, this test makes the static cast below valid: only these two kinds
  // go on.
  if (keyKind != model::ValueKind::MaterializedKeyValue && keyKind != model::ValueKind::DefaultKeyValue) return nullptr;
  const auto* known = static_cast<const model::KeyValue*>(&key);
  if (known->attributes()) return nullptr;
  const model::QualifiedName& name = known->name();
  const std::optional<model::Namespace>& ns = name.ns();
  // A name with a namespace is plain only if its URI and prefix are empty and no default is
  // declared, since it would otherwise have to undo that default. A text key is looked for only in
  // a name without a namespace, as writeKey does.
  if (ns ? !ns->uri().empty() || !ns->prefix().empty() || defaultsDeclared : isTextKey(name.name())) return nullptr;
  return &name;
}
}  // namespace

[[gnu::always_inline]] inline const model::QualifiedName* XmlWriter::plainElementName(const model::Value& key) {
  if (!options_.plainTexts) return nullptr;
  const model::QualifiedName* name = plainKeyName(key, defaultsDeclared_ != 0);
  // The root is left out because it carries the declarations of the writer's options. At the depth
  // limit the general path is taken, so that openElement throws its error with the key's place.
  if (!name || root_ || depth_ >= kMaxDepth || !core_->insideRoot()) return nullptr;
  return name;
}

[[gnu::always_inline]] inline bool XmlWriter::writeTextMember(const model::Value& key, const model::Value& value,
                                                                model::EvaluationContext& ctx) {
  // A string without a CDATA schema, a number or a Boolean (no schema: none), as the String
  // coercion makes its text; an empty one is an empty element, written by the general path. A
  // number's digits and a Boolean's word go as bytes.
  const auto written = [&](const auto& text) {
    if (!text || text->empty()) return false;
    const model::QualifiedName* name = plainElementName(key);
    if (!name) return false;
    // Start tag, text and end tag go in one call, so no scope, depth or frame is needed for this
    // element.
    core_->writeTextElement(*name, *text);
    return true;
  };
  const model::ValueKind kind = value.valueKind();
  if (kind == model::ValueKind::NumberValue || kind == model::ValueKind::BooleanValue) {
    return written(scalarText_.asciiText(value, ctx));
  }
  return written(scalarText_.of(value, ctx));
}

bool XmlWriter::openObjectMember(const model::Value& key, const model::Value& value) {
  // A plain object holding its members in place, not empty: its start tag, and its members' frame,
  // which ends the element (what writeMember and visit do for it, without asking the value again).
  if (value.valueKind() != model::ValueKind::ObjectSeqObjectValue) return false;
  std::span<const model::KeyValuePair> first;
  std::span<const model::KeyValuePair> second;
  if (!model::heldPairRuns(*static_cast<const model::ObjectSeqObjectValue&>(value).seq(), first, second)) return false;
  // A sequence may have its pairs in the second run alone. The swap keeps such an object from
  // being taken for empty.
  if (first.empty()) std::swap(first, second);
  if (first.empty()) return false;
  const model::QualifiedName* name = plainElementName(key);
  if (!name) return false;
  // Scope, start tag and depth are the same three steps as in openElement, so that endElement can
  // undo them when the frame is popped.
  pushNamespaceContext();
  core_->writeStartElement(*name);
  ++depth_;
  // (Made in its place: no frame moved and destroyed per element.)
  Frame& frame = frames_.emplace_back();
  frame.kind = Frame::Kind::Members;
  // The spans point into the value's sequence, so the frame holds the value until the last member
  // is written.
  frame.keep = value.self();
  frame.pairs = first;
  frame.rest = second;
  frame.endsElement = true;
  frame.started = true;
  return true;
}

// Gives a view into room, or an empty view when the number has no plain digits. The view lasts as
// long as room does and must be used before room is filled again.
std::string_view XmlWriter::numberText(const model::Number& number, char (&room)[kNumberRoom], model::EvaluationContext& ctx) {
  if (number.isLong()) [[likely]] {
    // The digits two at a time from the end (the String coercion's text of an integer).
    const std::int64_t v = number.longValue();
    // The sign is taken off in unsigned arithmetic, since the smallest value has no positive
    // counterpart: -9223372036854775808 becomes 9223372036854775808 without overflow.
    const std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char* const end = room + kNumberRoom;
    char* start = core::digitsBefore(u, end);
    // The digits were laid down to end at the end of room, so the sign fits right before them: -42
    // puts `42` in the last two places, then `-`, and the view is 3 long.
    if (v < 0) *--start = '-';
    return std::string_view(start, static_cast<std::size_t>(end - start));
  }
  // A decimal's plain digits; any other text through the general path.
  if (!stripTrailingZeroes_) stripTrailingZeroes_ = ctx.serviceManager().settingsService()->executionSettings().stripTrailingZeroes();
  static_assert(model::Number::kPlainRoom <= kNumberRoom);
  return std::string_view(room, number.plainDecimalText(*stripTrailingZeroes_, room));
}

// Collects an object whose members are all plain texts and hands the element with its children to
// the core in one call. One member that does not fit gives up the whole attempt, which is harmless
// because nothing has been written yet.
bool XmlWriter::writeTextsMember(const model::Value& key, const model::Value& value, model::EvaluationContext& ctx) {
  if (value.valueKind() != model::ValueKind::ObjectSeqObjectValue) return false;
  std::span<const model::KeyValuePair> first;
  std::span<const model::KeyValuePair> second;
  if (!model::heldPairRuns(*static_cast<const model::ObjectSeqObjectValue&>(value).seq(), first, second)) return false;
  const std::size_t n = first.size() + second.size();
  // An empty object is left to the general path, and one with more members than the fixed arrays
  // below hold is written member by member.
  if (n == 0 || n > CoreXmlStreamWriter::kMostTextElements || defaultsDeclared_ != 0) return false;
  const model::QualifiedName* name = plainElementName(key);
  // The children stand one level below the element. At depth_ = kMaxDepth - 1 the element would
  // still fit but its children would not, so the attempt ends here.
  if (!name || depth_ + 1 >= kMaxDepth) return false;
  CoreXmlStreamWriter::TextElement texts[CoreXmlStreamWriter::kMostTextElements];
  // Numbers' digits, kept for the call.
  char ascii[CoreXmlStreamWriter::kMostTextElements][kNumberRoom];
  std::size_t i = 0;
  // The runs are taken in order, so the children keep the order of the object's members.
  for (const std::span<const model::KeyValuePair> run : {first, second}) {
    for (const model::KeyValuePair& pair : run) {
      // A plain name as plainElementName takes it (the checks of the element's place done above,
      // no default namespace declared).
      const model::QualifiedName* memberName = plainKeyName(*pair.key(), false);
      if (!memberName) return false;
      // Its text as writeTextMember takes it (ScalarText), read here from the value's kind.
      CoreXmlStreamWriter::TextElement& text = texts[i];
      text.name = memberName;
      const model::Value& item = *pair.value();
      switch (item.valueKind()) {
        case model::ValueKind::NumberValue: {
          const auto& number = static_cast<const model::NumberValue&>(item);
          // A number with a schema goes the general way, where the coercion is given that schema.
          // The Boolean and string cases hold to the same rule.
          if (number.delegate().schema()) return false;
          const std::string_view digits = numberText(number.number(), ascii[i], ctx);
          if (digits.empty()) return false;
          text.units = nullptr;
          text.ascii = digits.data();
          text.size = digits.size();
          break;
        }
        case model::ValueKind::BooleanValue: {
          const auto& boolean = static_cast<const model::BooleanValue&>(item);
          if (boolean.delegate().schema()) return false;
          text.units = nullptr;
          // String literals last for the whole program, so this pointer needs no place in `ascii`.
          text.ascii = boolean.value() ? "true" : "false";
          text.size = boolean.value() ? 4 : 5;
          break;
        }
        case model::ValueKind::StringValue: {
          const auto& string = static_cast<const model::StringValue&>(item);
          if (string.delegate().schema()) return false;
          const model::CharSequence& held = *string.text();
          std::u16string_view units;
          if (const auto* inlined = core::dynCast<model::InlineCharSequence>(&held)) {
            units = inlined->units();
          } else if (const std::optional<std::u16string_view> found = held.heldUnits()) {
            units = *found;
          }
          // Covers an empty text and also one that does not hold its units in one piece: both
          // leave units empty and are written by the general path.
          if (units.empty()) return false;
          text.units = units.data();
          text.ascii = nullptr;
          text.size = units.size();
          break;
        }
        default: {
          const std::optional<std::u16string_view> units = scalarText_.of(item, ctx);
          if (!units || units->empty()) return false;
          text.units = units->data();
          text.ascii = nullptr;
          text.size = units->size();
        }
      }
      ++i;
    }
  }
  // The core may still decline. The caller then writes the member another way, which relies on a
  // declined call leaving no output.
  return core_->writeTextsElement(*name, std::span<const CoreXmlStreamWriter::TextElement>(texts, n));
}

// The general path for a member. It decides whether an element is due at all: full content is
// always written, while null or empty content depends on the options and on the attributes of the
// key.
void XmlWriter::writeMember(const model::KeyValuePair& member, model::EvaluationContext& ctx) {
  const model::ValueRef& key = member.key();
  const model::ValueRef& value = member.value();
  if (writeTextMember(*key, *value, ctx)) return;
  // Evaluated once and handed down, so that neither writeKeyValuePair nor visit evaluates the
  // value again.
  const model::Content content = value->evaluate(ctx);
  if (!isEmptyContent(content, ctx)) {
    writeKeyValuePair(key, value, content, ctx);
  } else if (!ignoreNullValue(content)) {
    if (options_.writeNilOnNull && content.isAbsent()) {
      // A null takes the full path here although it is empty, because it is visit that writes the
      // nil attribute.
      writeKeyValuePair(key, value, content, ctx);
    } else {
      writeEmptyElement(key, ctx);
    }
  } else if (const model::NameSeqRef attributes = attributesOf(*key, ctx)) {
    // Skipped, unless an attribute survives the filter.
    const bool filter = options_.skipNullAttributes;
    for (auto it = attributes->toIterator(); it->hasNext();) {
      const model::NameValuePair pair = it->next();
      if (!filter || !pair.value()->evaluate(ctx).isAbsent()) {
        // One surviving attribute is enough: writeEmptyElement writes the whole list itself, so
        // the search stops at once. With `skipNullOn` set to `everywhere`, a key with one null and
        // one filled attribute still gives an element, holding the filled one.
        writeEmptyElement(key, ctx);
        break;
      }
    }
  }
}

void XmlWriter::writeKeyValuePair(const model::ValueRef& key, const model::ValueRef& value, const model::Content& content,
                                  model::EvaluationContext& ctx) {
  model::ArraySeqRef items;
  if (const auto* array = content.getIf<model::ArraySeqRef>()) {
    items = *array;
  } else if (content.is<model::RangeRef>()) {
    // A range is written like the array of its members, so it is turned into one first.
    items = model::RuntimeTypes::get(model::TypeKind::Array).coerce(value, ctx)->evaluate(ctx).as<model::ArraySeqRef>();
  }
  if (!items) {
    doWriteKeyValuePair(key, value, ctx, &content);
    return;
  }
  if (items->isEmpty()) {
    // An empty array gives one empty element, where a loop over its items would give none.
    writeEmptyElement(key, ctx);
    return;
  }
  if (const auto* text = dynamic_cast<const TextArraySeq*>(items.get())) {
    writeTextItems(key, *text, ctx);
    return;
  }
  // The key is used again for each item, so it is materialized once. The array 1, 2 under the key
  // `a` gives two elements named `a`, with the frame reading the items as the loop asks for them.
  pushFrame(Frame{Frame::Kind::Items, nullptr, items->toIterator(), key->materialize(ctx), value});
}

void XmlWriter::writeTextItems(const model::ValueRef& key, const TextArraySeq& items, model::EvaluationContext& ctx) {
  // Each element a plain string without a schema, written as doWriteKeyValuePair and visit write
  // it: under a plain name in one call to the core, else its element by the key, its text by
  // the options.
  if (const model::QualifiedName* name = plainElementName(*key)) {
    // The name is checked once for the whole array: these elements declare no namespace and leave
    // depth_ and root_ as they are, so the answer holds for the later items too.
    items.eachText([&](std::u16string_view units) {
      if (!units.empty()) {
        core_->writeTextElement(*name, units);
      } else {
        writeTextItem(key, units, ctx);
      }
    });
    return;
  }
  const model::ValueRef materialized = key->materialize(ctx);
  // Also the way for a text key, where each item adds its characters to the surrounding element
  // and no tags.
  items.eachText([&](std::u16string_view units) { writeTextItem(materialized, units, ctx); });
}

void XmlWriter::writeTextItem(const model::ValueRef& key, std::u16string_view units, model::EvaluationContext& ctx) {
  const bool started = openElement(key, ctx);
  writeCharacters(units, ctx);
  endElement(started);
}

// Opens one level: scope, start tag with its attributes, depth. It returns whether a tag was
// written, which the caller must pass on to endElement.
bool XmlWriter::openElement(const model::ValueRef& key, model::EvaluationContext& ctx) {
  if (depth_ >= kMaxDepth) {
    // At the key of the element that does not fit, where the script made it.
    parser::LocationRef place = key->location();
    throw XmlStreamException("The value nests more than " + std::to_string(kMaxDepth) + " levels deep",
                             place ? std::move(place) : parser::UnknownLocation::ref());
  }
  // The scope must exist before writeKey, which records the element's own declarations in it.
  pushNamespaceContext();
  bool started;
  try {
    started = writeKey(key, false, ctx);
  } catch (...) {
    // depth_ has not been raised when writeKey throws, so the scope is all there is to take back.
    popNamespaceContext();
    throw;
  }
  ++depth_;
  return started;
}

void XmlWriter::doWriteKeyValuePair(const model::ValueRef& key, const model::ValueRef& value,
                                    model::EvaluationContext& ctx, const model::Content* content) {
  const bool started = openElement(key, ctx);
  // The content is written now, or the members' frame that visit pushed ends the element.
  const std::size_t before = frames_.size();
  visit(value, ctx, content);
  // The same stack size means that the content is already written. A pushed frame has its members
  // still ahead, so the end of the element is handed over to that frame.
  if (frames_.size() == before) {
    endElement(started);
  } else {
    frames_.back().endsElement = true;
    frames_.back().started = started;
  }
}

// Writes the tag with its declarations and attributes, or nothing for a text key. `empty` asks for
// a tag that closes itself and takes no content.
bool XmlWriter::writeKey(const model::ValueRef& key, bool empty, model::EvaluationContext& ctx) {
  std::optional<model::QualifiedName> evaluated;
  const model::KeyValue* known = model::asModelKey(*key);
  // A model key lends its name. For another key the name is made here, and `evaluated` keeps it
  // alive while the reference is in use.
  const model::QualifiedName& name = known ? known->name() : evaluated.emplace(model::ObjectSeq::nameOf(*key, ctx));
  CoreXmlStreamWriter& out = writer();
  const model::Namespace* ns = getNamespace(name);
  // The empty namespace with no prefix, where no default namespace is declared, is written as
  // none (a key made from an unprefixed element has it).
  const bool trivial = ns && ns->uri().empty() && ns->prefix().empty() && defaultsDeclared_ == 0;
  if (ns && !trivial) {
    const std::u16string& uri = ns->uri();
    std::u16string prefix;
    bool due = false;
    if (const std::u16string* bound = getPrefix(uri)) {
      // The nearest usable prefix bound to the URI wins over the one in the name, so elements of
      // one namespace do not declare it again at each level.
      prefix = *bound;
    } else {
      prefix = resolvePrefix(*ns);
      due = true;
    }
    if (empty) {
      out.writeEmptyElement(prefix, name.name(), uri);
    } else {
      out.writeStartElement(prefix, name.name(), uri);
    }
    // The declaration is an attribute of the tag just started, so it can only follow the start and
    // has to come before any content.
    if (due) writeNamespace(uri, prefix, ctx);
  } else if (!ns && isTextKey(name.name())) {
    // A text key has no tag: its value becomes text of the surrounding element. `false` tells the
    // callers to write no end tag.
    root_ = false;
    return false;
  } else if (empty) {
    out.writeEmptyElement(name);
  } else {
    out.writeStartElement(name);
  }
  // Follows the root's tag and its own binding but precedes its attributes, which can then use the
  // prefixes declared here.
  if (root_) writeRootNamespaceDeclarations(ctx);
  root_ = false;
  writeKeyAttributes(key, ctx);
  return true;
}

void XmlWriter::writeEmptyElement(const model::ValueRef& key, model::EvaluationContext& ctx) {
  // An empty element has a scope of its own for the namespaces of its tag and attributes. It has
  // no children, so depth_ is neither checked nor raised.
  pushNamespaceContext();
  try {
    if (settings_->inlineCloseOnEmpty()) {
      writeKey(key, true, ctx);
    } else {
      const bool started = writeKey(key, false, ctx);
      // Written as start tag, empty text and end tag. For a text key only the empty text remains.
      writer().writeCharacters(u"");
      if (started) writer().writeEndElement();
    }
  } catch (...) {
    popNamespaceContext();
    throw;
  }
  popNamespaceContext();
}

void XmlWriter::writeKeyAttributes(const model::ValueRef& key, model::EvaluationContext& ctx) {
  const model::NameSeqRef attributes = attributesOf(*key, ctx);
  if (!attributes) return;
  const bool filter = options_.skipNullAttributes;
  const auto write = [&](const model::NameValuePair& pair) {
    const model::Value& name = *pair.name();
    if (name.valueKind() == model::ValueKind::NameValue && pair.value()->valueKind() == model::ValueKind::StringValue) {
      // A string is never null: the name and the text are read where they are held.
      writeAttribute(static_cast<const model::NameValue&>(name).name(), pair.value(), ctx);
      return;
    }
    // With the filter on, a null attribute is dropped before its name is looked at. Without it,
    // writeAttribute writes the word `null`.
    if (filter && pair.value()->evaluate(ctx).isAbsent()) return;
    writeAttribute(name.evaluate(ctx).as<model::QualifiedName>(), pair.value(), ctx);
  };
  // A sequence that holds its pairs in one run, as XmlAttributeSeq does, is read in place; others
  // go through an iterator.
  if (const std::optional<std::span<const model::NameValuePair>> held = attributes->heldPairs()) {
    for (const model::NameValuePair& pair : *held) write(pair);
    return;
  }
  for (auto it = attributes->toIterator(); it->hasNext();) write(it->next());
}

void XmlWriter::writeAttribute(const model::QualifiedName& name, const model::ValueRef& value,
                               model::EvaluationContext& ctx) {
  if (value->valueKind() == model::ValueKind::StringValue) {
    const auto& string = static_cast<const model::StringValue&>(*value);
    // A string with a schema is given no units here, which sends it the long way, where its schema
    // may ask for a namespace declaration.
    const std::optional<std::u16string_view> units = string.delegate().schema() ? std::nullopt : string.text()->heldUnits();
    const std::optional<model::Namespace>& ns = name.ns();
    // A default namespace in the settings closes this short way too, because getNamespace would
    // give it to an unprefixed name.
    if (units && (!ns || ns->uri().empty()) && !maybeDefaultNamespace()) {
      writer().writeAttribute(name.name(), *units);
      return;
    }
  }
  const model::Content content = value->evaluate(ctx);
  // `text` is only a view: `coerced` owns the units after a coercion, and `content` owns them
  // otherwise. Both must outlive the write below.
  std::u16string coerced;
  std::u16string_view text;
  if (content.isAbsent()) {
    text = u"null";
  } else {
    const model::SchemaRef schema = value->schema(ctx);
    if (schema) {
      const std::optional<std::u16string> prefix = schema->nsPrefix(ctx);
      const std::optional<std::u16string> uri = prefix ? schema->nsUri(ctx) : std::nullopt;
      if (prefix && uri) {
        const std::u16string* bound = getPrefix(*uri);
        // The text itself uses the prefix, as `ns0:Order` in an XmlQNameRefValue, so that very
        // prefix has to be bound. If the URI is bound to `ns1` only, `ns0` is declared as well.
        if (!bound || *bound != *prefix) writeNamespace(*uri, *prefix, ctx);
      }
    }
    const auto* held = content.getIf<model::TextRef>();
    const std::optional<std::u16string_view> units = held && !schema ? (*held)->heldUnits() : std::nullopt;
    if (units) {
      text = *units;
    } else {
      coerced = textOf(value, ctx);
      text = coerced;
    }
  }
  const model::Namespace* ns = getNamespace(name);
  if (!ns || ns->uri().empty()) {
    writer().writeAttribute(name.name(), text);
    return;
  }
  const std::u16string& uri = ns->uri();
  std::u16string prefix;
  if (const std::u16string* bound = getPrefix(uri)) {
    prefix = *bound;
  } else {
    prefix = ns->prefix();
    // The prefix is declared on the open tag before the attribute that uses it, and later elements
    // inside can find it through getPrefix.
    writeNamespace(uri, prefix, ctx);
  }
  writer().writeAttribute(prefix, uri, name.name(), text);
}

void XmlWriter::writeString(const model::CharSequence& text, model::EvaluationContext& ctx) {
  if (const std::optional<std::u16string_view> held = text.heldUnits()) {
    writeCharacters(*held, ctx);
  } else if (options_.invalidChars == InvalidChars::Base64) {
    // The type attribute can only go to the start tag: the text is examined whole.
    writeCharacters(text.text(), ctx);
  } else {
    // Where no single run is held, the text goes out in chunks and is not joined in memory first.
    text.foreach([&](std::u16string_view chunk) { writeCharacters(chunk, ctx); });
  }
}

void XmlWriter::writeCharacters(std::u16string_view text, model::EvaluationContext& ctx) {
  if (options_.invalidChars == InvalidChars::Ignored && hasInvalidChar(text)) {
    // Only a text that has an invalid character is copied; others are written from where they
    // stand.
    writer().writeCharacters(withoutInvalidChars(text));
  } else if (options_.invalidChars == InvalidChars::Base64 && hasInvalidChar(text)) {
    // The `xsd` prefix occurs only inside the attribute's value, where writeAttribute cannot see
    // it, so it is declared by hand. Declaration and attribute belong to the start tag and must
    // precede the characters.
    writeNamespace(kXsdUri, u"xsd", ctx);
    writeAttribute(typeName(), model::StringValue::apply(u"xsd:base64Binary"), ctx);
    // The text is encoded in the output's charset before it becomes Base64: in UTF-8 the single
    // character 0x01 is one byte and gives `AQ==`.
    const std::vector<std::uint8_t> bytes = settings_->charset(ctx).encode(text);
    writer().writeCharacters(core::BinaryHelper::toBase64String(bytes));
  } else {
    // With invalid characters refused the text goes to the core unchecked by this method, so the
    // decision rests there.
    writer().writeCharacters(text);
  }
}

void XmlWriter::writeBinary(const model::Content& content, model::EvaluationContext& ctx) {
  TimeLimitPoll timeLimit(ctx);
  // All bytes are read before anything is written, so a failing read leaves no type attribute
  // behind. The whole content is in memory meanwhile, and the poll is handed to the reading.
  const std::vector<std::uint8_t> bytes = core::getBytesFromSeekableStream(
      *content.as<model::BinaryRef>(), false, *ctx.serviceManager().memoryService(), &timeLimit);
  writeNamespace(kXsdUri, u"xsd", ctx);
  writeAttribute(typeName(), model::StringValue::apply(u"xsd:base64Binary"), ctx);
  writer().writeCharacters(core::BinaryHelper::toBase64String(bytes));
}

// Writes the document type that the root value's schema carries, if there is one. A record that
// checkDocType refuses throws before any of the declaration is output.
void XmlWriter::writeDtd(const model::Value& value, model::EvaluationContext& ctx) {
  const model::SchemaRef schema = value.schema(ctx);
  if (!schema) return;
  const model::ValueRef docType = schema->valueOf(model::SchemaNames::DTD_DOC_TYPE, ctx);
  if (!docType) return;
  const model::ValueRef object = model::RuntimeTypes::get(model::TypeKind::Object).coerce(docType, ctx);
  const XmlDTDInfo info = XmlDTDInfo::apply(*object->evaluate(ctx).as<model::ObjectSeqRef>(), ctx);
  const std::u16string raw = info.toDTDRawValue();
  checkDocType(info, raw);
  writer().writeDTD(raw);
}

// ---- Namespace scopes ----

void XmlWriter::pushNamespaceContext() {
  // Scopes are kept after use: namespaceIndex_ counts the live ones and namespaces_ grows only
  // when a new depth is reached.
  if (namespaceIndex_ == namespaces_.size()) namespaces_.emplace_back();
  ++namespaceIndex_;
}

void XmlWriter::popNamespaceContext() {
  LocalNamespaceContext& scope = namespaces_[namespaceIndex_ - 1];
  // Counted down before clear() wipes the default namespace that tells whether this scope was
  // counted.
  if (!scope.defaultNS().empty()) --defaultsDeclared_;
  if (!scope.empty()) scope.clear();
  --namespaceIndex_;
}

const std::optional<model::Namespace>& XmlWriter::maybeDefaultNamespace() {
  // A flag of its own marks the option as read, since an empty result is also a valid answer and
  // must not cause another reading.
  if (!defaultNamespaceRead_) {
    defaultNamespaceRead_ = true;
    if (const auto& uri = settings_->defaultNamespace()) defaultNamespace_.emplace(u"", core::toUtf16(*uri));
  }
  return defaultNamespace_;
}

const model::Namespace* XmlWriter::getNamespace(const model::QualifiedName& name) {
  // Read first: resolvePrefix asks for the option's namespace too.
  const std::optional<model::Namespace>& byOption = maybeDefaultNamespace();
  const std::optional<model::Namespace>& own = name.ns();
  // A namespace of the name with a URI comes first, then the one from the settings. A name with
  // the empty namespace therefore takes the settings' one, and keeps its own only when there is
  // none.
  if (own && !own->uri().empty()) return &*own;
  if (byOption) return &*byOption;
  return own ? &*own : nullptr;
}

// Searches from the innermost live scope outwards. Default namespaces are kept apart from these
// maps and are not found here.
const std::u16string* XmlWriter::getPrefix(const std::u16string& uri) const {
  // No prefix is bound to the empty URI (the output core refuses such a declaration).
  if (uri.empty()) return nullptr;
  for (std::size_t i = namespaceIndex_; i >= 1; --i) {
    const std::u16string* prefix = namespaces_[i - 1].getPrefix(uri);
    if (!prefix) continue;
    bool shadowed = false;
    // A prefix bound again further in no longer means this URI. If the outer scope binds `p` to u1
    // and an inner one binds `p` to u2, a search for u1 passes over `p`.
    for (std::size_t j = i; j < namespaceIndex_ && !shadowed; ++j) shadowed = namespaces_[j].getUri(*prefix) != nullptr;
    if (!shadowed) return prefix;
  }
  return nullptr;
}

std::u16string XmlWriter::resolvePrefix(const model::Namespace& ns) const {
  // Below the root, and wherever the name has a prefix, the name's own prefix is taken as it is,
  // even when empty.
  if (!root_ || !ns.prefix().empty()) return ns.prefix();
  // An unprefixed root may take the default place if the settings name no default namespace or the
  // same one. With u1 in the settings and a root in u2, the root gets the prefix below and the
  // default place stays free for u1.
  if (!defaultNamespace_ || defaultNamespace_->uri() == ns.uri()) return u"";
  return u"oldDNS";
}

const std::u16string& XmlWriter::getCurrentDefaultNamespace() const {
  static const std::u16string none;
  if (defaultsDeclared_ == 0) return none;
  for (std::size_t i = namespaceIndex_; i >= 1; --i) {
    // The innermost non-empty declaration is the one in force.
    if (!namespaces_[i - 1].defaultNS().empty()) return namespaces_[i - 1].defaultNS();
  }
  return none;
}

void XmlWriter::writeNamespace(const std::u16string& uri, const std::u16string& prefix, model::EvaluationContext& ctx) {
  if (prefix.empty()) {
    // A child in the default namespace arrives here again, because getPrefix does not know
    // defaults. The comparison keeps it from repeating the declaration.
    if (uri != getCurrentDefaultNamespace()) {
      // The count is of scopes, not of declarations: it rises only when a scope gets its first
      // non-empty default, and popNamespaceContext lowers it once for that scope.
      if (!uri.empty() && currentNSContext().defaultNS().empty()) ++defaultsDeclared_;
      currentNSContext().defaultNS(uri);
      writer().writeDefaultNamespace(uri);
    }
    return;
  }
  if (prefix == u"xml") {
    // XML binds the prefix `xml` by itself, so declaring it is optional. The setting is read when
    // the prefix first turns up and is then kept.
    if (!declareXmlNamespace_) {
      declareXmlNamespace_ = ctx.serviceManager().settingsService()->xmlWriterSettings().declareXmlNamespace();
    }
    if (!*declareXmlNamespace_) return;
  }
  // Recorded as well as written, so that getPrefix finds the binding for the rest of this element
  // and its children.
  currentNSContext().addNamespace(prefix, uri);
  writer().writeNamespace(prefix, uri);
}

void XmlWriter::writeRootNamespaceDeclarations(model::EvaluationContext& ctx) {
  const auto& option = settings_->writeDeclaredNamespaces();
  if (!option) return;
  const std::u16string v = core::toUtf16(*option);
  std::vector<std::pair<std::u16string, std::u16string>> selected;
  if (v == u"All") {
    selected = rootNamespaces_;
  } else if (v.starts_with(u"regex:")) {
    const platform::RegexRef regex = platform::Regex::compile(std::u16string_view(v).substr(6));
    for (const auto& pair : rootNamespaces_) {
      // The pattern is matched against the namespace URI, not the prefix.
      if (regex->matches(pair.second)) selected.push_back(pair);
    }
  } else if (v.starts_with(u"ids:")) {
    std::u16string_view rest = std::u16string_view(v).substr(4);
    std::vector<std::u16string_view> pieces;
    for (;;) {
      const std::size_t comma = rest.find(u',');
      // At the last piece comma is npos, and substr takes everything that is left.
      pieces.push_back(rest.substr(0, comma));
      if (comma == std::u16string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    while (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
    // Trailing empty pieces are gone by now, but one piece always stays: `ids:a, b,` gives `a` and
    // ` b`, while `ids:` alone gives one empty id, which matches only a namespace defined with an
    // empty prefix.
    for (std::u16string_view piece : pieces) {
      std::u16string_view id = piece;
      while (!id.empty() && id.front() <= u' ') id.remove_prefix(1);
      while (!id.empty() && id.back() <= u' ') id.remove_suffix(1);
      const std::u16string* uri = nullptr;
      for (const auto& pair : rootNamespaces_) {
        // The search does not stop at a match, so of several definitions of one prefix the last
        // counts.
        if (pair.first == id) uri = &pair.second;
      }
      // An id that no defined namespace has is an error, reported as it was written, with its
      // surrounding blanks.
      if (!uri) throw XmlInvalidPrefixIdException(core::toUtf8(piece));
      selected.emplace_back(std::u16string(id), *uri);
    }
  } else {
    throw core::InvalidOptionValueException(parser::UnknownLocation::ref(), "writeDeclaredNamespaces",
                                            std::vector<std::string>{"All", "regex:<regex>", "ids:<ns ids separated by comma>"});
  }
  for (const auto& [prefix, uri] : selected) {
    const std::u16string* bound = currentNSContext().getPrefix(uri);
    // The root's own tag may have declared this pair already, and the same declaration twice on
    // one tag would not be well-formed XML.
    if (bound && *bound == prefix) continue;
    writeNamespace(uri, prefix, ctx);
  }
}

}  // namespace corvane::module
