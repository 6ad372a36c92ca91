#include "module/core/xml/reader/memory/LazyXmlIterators.h"

#include <algorithm>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/SettingsService.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/Seq.h"
#include "model/values/NullValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/core/xml/exception/XmlExceptions.h"
#include "module/reader/Reader.h"

namespace corvane::module {

bool xmlReadShared(model::EvaluationContext& ctx) {
  const Ref<model::CpuLimitService> limit = ctx.serviceManager().cpuLimitService();
  return limit && limit->followsCallingRun();
}

// Asked on the consuming thread alone, and held anew at each member taken from the read-ahead:
// on lines of its own. A shared document's (no read-ahead) asks the parser under its lock.
class alignas(ValueReadAhead::kLine) StreamedXmlDocument::Place final : public RefCounted, public parser::LocationCapable {
 public:
  Place(const XmlPullParser& parser, const Ref<SharedXmlRead>& shared) : parser_(parser), shared_(shared.get()) {}
  parser::LocationRef location() const override {
    if (shared_) [[unlikely]] {
      // (A run past its limit gets no place: its next check fails.)
      if (!shared_->lockUnlessSpent()) return parser::UnknownLocation::ref();
      const std::lock_guard guard(*shared_, std::adopt_lock);
      return parser_.location();
    }
    if (held_) return XmlLocation::make(at_.line, at_.column, at_.offset);
    return parser_.location();
  }
  const RefCounted* countedSelf() const noexcept override { return this; }
  void hold(const XmlPullParser::Place& at) noexcept {
    held_ = true;
    at_ = at;
  }
  void follow() noexcept { held_ = false; }

 private:
  const XmlPullParser& parser_;
  SharedXmlRead* shared_;  // the document's, which holds the place
  XmlPullParser::Place at_;
  bool held_ = false;
};

StreamedXmlDocument::StreamedXmlDocument(Ref<core::InputStream> input, Ref<XmlReaderSettings> settings,
                                         const platform::Charset& charset, model::EvaluationContext& ctx,
                                         Ref<ValueReadAhead> ahead)
    : shared_(xmlReadShared(ctx) ? makeRef<SharedXmlRead>(ctx.serviceManager().cpuLimitService()) : nullptr),
      parser_(std::move(input), *settings, charset),
      settings_(std::move(settings)),
      rule_(settings_->nullRule()),
      emptyValue_(xmlEmptyElementValue(rule_)),
      ctx_(ctx),
      place_(makeRef<Place>(parser_, shared_)),
      ahead_(std::move(ahead)),
      trial_(readAheadSettings(), true),
      heldPlace_(place_.get()) {
  parser_.limitTimeBy(TimeLimitPoll(ctx));
  const auto& group = ctx.serviceManager().settingsService()->xmlReaderSettings();
  mixed_ = group.honourMixedContentStructure();
  keepDtd_ = group.parseDtd();
  if (settings_->hasCollectionPath()) collectionPath_ = *settings_->collectionPath();
  readOnce_ = settings_->readOnce() && !collectionPath_;
}

StreamedXmlDocument::~StreamedXmlDocument() {
  if (ahead_) ahead_->close();
}

void StreamedXmlDocument::hold(const XmlPullParser::Place& at) noexcept { heldPlace_->hold(at); }
void StreamedXmlDocument::follow() noexcept { heldPlace_->follow(); }

[[gnu::always_inline]] inline model::LocationProvider StreamedXmlDocument::place() const {
  // The place keeps the document, which keeps the parser it asks.
  if (placeHandles_) return model::LocationProvider::within(placeHandles_->take(), *place_);
  return model::LocationProvider::within(Ref<const RefCounted>(this), *place_);
}

std::optional<std::string> StreamedXmlDocument::childPathOf(const std::optional<std::string>& path,
                                                           const char* localName) const {
  return path ? *path + "." + localName : std::string(localName);
}

void StreamedXmlDocument::failed() const {
  if (!readFailures_) throw;
  if (!everyFailure_) {
    try {
      throw;
    } catch (const XmlNestingException&) {
      // (named as the read's failures are)
    } catch (...) {
      rethrowNamingMemory(memory_);
    }
  }
  rethrowAsReadFailure(readFailures_->first, readFailures_->second, memory_);
}

model::ValueRef XmlContentValue::value(model::EvaluationContext&) const {
  if (read_.load(std::memory_order_acquire)) return value_;
  const std::lock_guard guard(lock_);
  if (!value_) {
    try {
      value_ = document_->parseContent(path_, nil_, false, root_);
    } catch (...) {
      document_->failed();
    }
    document_ = nullptr;
    read_.store(true, std::memory_order_release);
  }
  return value_;
}

namespace {

model::KeyValuePair firstPair(StreamedXmlDocument& document, const std::optional<std::string>& path,
                              const XmlPullParser::Event& start, bool root) {
  model::ValueRef value = makeRef<const XmlContentValue>(
      Ref<StreamedXmlDocument>(&document), document.childPath(path, start.localName), start.nil, root);
  // Materializing the first member does not read its value.
  return model::KeyValuePair(start.key, std::move(value), true);
}

}  // namespace

namespace {
// The most bytes held ahead that an element read whole may still take.
constexpr std::size_t kWholeElementBytes = 8192;
}  // namespace

bool StreamedXmlDocument::wholeAllowedUnder(const std::optional<std::string>& path) const {
  if (!path) return false;
  const std::string& collection = *collectionPath_;
  if (collection.size() < path->size()) return true;
  if (collection.compare(0, path->size(), *path) != 0) return true;
  return collection.size() != path->size() && collection[path->size()] != '.';
}

model::ValueRef StreamedXmlDocument::readWholeIfShort(const XmlPullParser::Event& first) {
  if (!parser_.markable()) return nullptr;
  // After an element read whole its siblings are tried straight away, up to a few times its
  // size (a try that fails costs no more than that); otherwise, or when that fails, only when a
  // look at the bytes ahead finds the element's end close by. An element whose end may lie past
  // the bytes held (across two reads) is tried again after a read more.
  if (wholeBytes_ > 0) {
    // (A chunk more first when little is held: a try that meets the bytes' end costs two throws.)
    parser_.topUp(kWholeElementBytes);
    if (model::ValueRef value = readWhole(&first, false, std::min(kWholeElementBytes, 4 * wholeBytes_ + 256))) return value;
  }
  if (!parser_.closesWithin(kWholeElementBytes)) {
    if (!parser_.topUp(kWholeElementBytes) || !parser_.closesWithin(kWholeElementBytes)) return nullptr;
  }
  if (model::ValueRef value = readWhole(&first, false, kWholeElementBytes)) return value;
  if (!parser_.topUp(kWholeElementBytes)) return nullptr;
  return readWhole(&first, false, kWholeElementBytes);
}

model::ValueRef StreamedXmlDocument::readWhole(const XmlPullParser::Event* first, bool nil, std::size_t limit) {
  wholeBytes_ = 0;
  parser_.mark(limit);
  try {
    model::ValueRef value = readMarked(first, nil);
    // (A group ends after an element: the next one's values, its key first, start the next group.)
    parser_.make().elementRead();
    wholeBytes_ = std::max<std::size_t>(parser_.marked(), 1);
    parser_.unmark();
    return value;
  } catch (const XmlPullParser::Abandoned&) {
    // A fault, or bytes not held yet: the element is read on use, from its first child's tag.
    return nullptr;
  } catch (...) {
    parser_.unmark();
    throw;
  }
}

model::ValueRef StreamedXmlDocument::readMarked(const XmlPullParser::Event* first, bool nil) {
  XmlValueMaker& make = parser_.make();
  if (nodes_.size() < 2) nodes_.resize(2);
  XmlElementNode& element = nodes_[0];
  element.reset();
  std::size_t depth = 1;  // nodes_[0 .. depth) are open
  std::string_view text;
  if (!first) {
    element.nil = nil;
  } else {
    // (The first child's start tag is the event at the mark, its key the mark's.)
    element.text.append(pending_);
    if (mixed_) xmlFlushText(element, rule_, make);
    if (parser_.leaf(text)) {
      // The first child is a leaf of one plain text, as the later ones may be.
      element.children.push(parser_.markedKey(), first->nil ? model::NullValue::instance() : make.plainAscii(text, rule_));
    } else {
      XmlElementNode& child = nodes_[1];
      child.reset();
      child.key = parser_.markedKey();
      child.nil = first->nil;
      depth = 2;
    }
  }
  // The value of a leaf whose whole content is the one text just read, made from the event.
  model::ValueRef leaf;
  std::size_t leafDepth = 0;
  for (;;) {
    if (model::ValueRef key = parser_.plainLeaf(text)) {
      // A child of a plain text, its tags and text taken in one step.
      if (mixed_ && !nodes_[depth - 1].text.empty()) xmlFlushText(nodes_[depth - 1], rule_, make);
      nodes_[depth - 1].children.push(std::move(key), make.plainAscii(text, rule_, parser_.leafUnshared()));
      continue;
    }
    // (An end tag written plainly is read without its event.)
    const XmlPullParser::Event* next = parser_.closed() ? nullptr : &parser_.next();
    switch (next ? next->kind : XmlPullParser::Kind::EndElement) {
      case XmlPullParser::Kind::StartElement: {
        const XmlPullParser::Event& event = *next;
        if (mixed_ && !nodes_[depth - 1].text.empty()) xmlFlushText(nodes_[depth - 1], rule_, make);
        if (parser_.leaf(text)) {
          // A leaf of one plain text: its start tag, text and end tag taken at once.
          nodes_[depth - 1].children.push(event.key,
                                          event.nil ? model::NullValue::instance() : make.plainAscii(text, rule_));
          break;
        }
        if (depth == nodes_.size()) nodes_.emplace_back();
        XmlElementNode& node = nodes_[depth++];
        node.reset();
        node.key = event.key;
        node.nil = event.nil;
        break;
      }
      case XmlPullParser::Kind::EndElement: {
        XmlElementNode& node = nodes_[--depth];
        model::ValueRef value;
        if (leaf && leafDepth == depth + 1) {
          value = std::move(leaf);
        } else if (!node.children.empty()) {
          // At the parser's place when asked, as the objects read on use.
          value = node.text.empty() ? make.placedObject(node.children, place())
                                    : xmlPlacedElementObject(node, rule_, mixed_, make, place());
        } else {
          value = xmlElementValue(node, rule_, mixed_, make);
        }
        leaf = nullptr;
        if (depth == 0) return value;
        nodes_[depth - 1].children.push(std::move(node.key), std::move(value));
        break;
      }
      case XmlPullParser::Kind::Text: {
        const XmlPullParser::Event& event = *next;
        XmlElementNode& node = nodes_[depth - 1];
        if (node.text.empty() && node.children.empty() && parser_.endTagNext()) {
          // One run alone: what the text runs would make of it, in either mode.
          leaf = node.nil ? model::NullValue::instance() : xmlNullOrText(rule_, event.cdata, event.text, make);
          leafDepth = depth;
        } else {
          node.text.append(event.cdata, event.text);
        }
        break;
      }
      case XmlPullParser::Kind::DocType:
        break;
      case XmlPullParser::Kind::EndDocument:
        throw XmlParsingException("Unexpected end of document.", parser_.location());
    }
  }
}

model::ValueRef StreamedXmlDocument::parseContent(const std::optional<std::string>& path, bool nil, bool document,
                                                  bool root) {
  // One value: the time limit of a kept read cuts it before or after the content, never inside.
  const TimeLimitPoll::ValueScope content(parser_.timeLimit());
  XmlTextRuns& pending = pending_;
  pending.clear();
  lastLazy_ = false;
  if (wholeBytes_ > 0 && !document && parser_.markable() && wholeAllowed(path)) {
    // After a sibling read whole: the content read whole from here, its first child included
    // (a chunk more read first when little is held, as the element may end past it).
    parser_.topUp(kWholeElementBytes);
    if (model::ValueRef whole = readWhole(nullptr, nil, std::min(kWholeElementBytes, 4 * wholeBytes_ + 256))) return whole;
  }
  std::optional<XmlDTDInfo> dtd;
  for (;;) {
    const XmlPullParser::Event& event = parser_.next();
    switch (event.kind) {
      case XmlPullParser::Kind::StartElement: {
        if (!document && wholeAllowed(path)) {
          if (model::ValueRef whole = readWholeIfShort(event)) return whole;
        }
        lastLazy_ = true;
        model::KeyValuePair first = firstPair(*this, path, event, document);
        Ref<StreamedXmlDocument> self(this);
        model::PairIteratorRef members;
        if (mixed_) {
          std::optional<model::KeyValuePair> text;
          if (!pending.empty()) {
            auto [value, cdata] = pending.convert(rule_, parser_.make());
            if (cdata || value != model::NullValue::instance()) text.emplace(xmlTextKey(), std::move(value));
          }
          members = makeRef<MixedXmlIterator>(self, path, std::move(text), std::move(first));
        } else {
          auto [text, cdata] = pending.empty() ? std::pair<std::string, bool>() : pending.unified();
          members = makeRef<GroupedXmlIterator>(self, path, std::move(first), std::move(text), cdata);
        }
        model::SchemaRef schema = dtd ? dtd->toSchemaValue() : nullptr;
        if ((root && readOnce_) || (path && isCollection(*path))) {
          static_cast<LazyXmlKeyValuePairIterator&>(*members).readsAhead();
          return makeRef<const StreamingXmlObjectValue>(std::move(members), shared_, place(), std::move(schema));
        }
        return makeRef<const LazyXmlObjectValue>(std::move(members), XmlReadLock(shared_), place(), std::move(schema));
      }
      case XmlPullParser::Kind::EndElement: {
        if (nil) return model::NullValue::instance();
        if (mixed_) return pending.empty() ? emptyValue_ : pending.convert(rule_, parser_.make()).first;
        auto [text, cdata] = pending.empty() ? std::pair<std::string, bool>() : pending.unified();
        return xmlNullOrText(rule_, cdata, text, parser_.make());
      }
      case XmlPullParser::Kind::Text:
        pending.append(event.cdata, event.text);
        break;
      case XmlPullParser::Kind::DocType:
        if (keepDtd_) dtd = event.dtd;
        break;
      case XmlPullParser::Kind::EndDocument:
        throw XmlParsingException("Unexpected end of document.", parser_.location());
    }
  }
}

LazyXmlObjectValue::LazyXmlObjectValue(Ref<Members> members, model::LocationProvider place, model::SchemaRef schema)
    : model::ObjectSeqObjectValue(makeRef<model::StreamObjectSeq>(members, true), std::move(place), std::move(schema)),
      members_(members.get()) {}

namespace {

// A walk of a shared document's read-once object: whether there is a member and the member itself
// are taken in one step under the document's lock, so that walks at once share the members out.
class SharedMembersWalk final : public model::Iterator<model::KeyValuePair> {
 public:
  SharedMembersWalk(model::PairIteratorRef members, Ref<SharedXmlRead> shared)
      : members_(std::move(members)), shared_(std::move(shared)) {}
  bool hasNext() override {
    if (!taken_) {
      const std::lock_guard guard(*shared_);
      if (members_->hasNext()) taken_ = members_->next();
    }
    return taken_.has_value();
  }
  model::KeyValuePair next() override {
    if (!hasNext()) {
      const std::lock_guard guard(*shared_);
      return members_->next();  // (its failure past the last member)
    }
    model::KeyValuePair pair = std::move(*taken_);
    taken_.reset();
    return pair;
  }

 private:
  model::PairIteratorRef members_;
  Ref<SharedXmlRead> shared_;
  std::optional<model::KeyValuePair> taken_;
};

}  // namespace

model::Content StreamingXmlObjectValue::evaluate(model::EvaluationContext&) const {
  if (shared_) [[unlikely]] {
    return model::ObjectSeqRef(makeRef<model::IteratorObjectSeq>(makeRef<SharedMembersWalk>(members_, shared_)));
  }
  return model::ObjectSeqRef(makeRef<model::IteratorObjectSeq>(members_));
}

LazyXmlKeyValuePairIterator::LazyXmlKeyValuePairIterator(Ref<StreamedXmlDocument> document,
                                                         std::optional<std::string> path, model::KeyValuePair first)
    : document_(std::move(document)), path_(std::move(path)), previous_(first.value()), next_(std::move(first)) {}

LazyXmlKeyValuePairIterator::~LazyXmlKeyValuePairIterator() {
  stopReadingAhead();
  if (document_->takesPlaceHandlesFrom(&placeHandles_)) document_->takePlaceHandlesFrom(nullptr);
}

void LazyXmlKeyValuePairIterator::stopReadingAhead() noexcept {
  if (!aheadRunning_) return;
  aheadRunning_ = false;
  // The reading thread stops before its next member and is joined; what it read goes unread.
  ahead_->pause();
  try {
    while (ahead_->take().value) {
    }
  } catch (...) {
    // (closed: the execution has ended)
  }
  ahead_->join();
  document_->follow();
}

bool LazyXmlKeyValuePairIterator::hasNext() {
  if (taken_) return true;
  try {
    if (aheadRunning_) {
      if (takeAhead()) return taken_.has_value();
    } else if (ahead_ && !next_ && !finished_ && startReadingAhead()) {
      return taken_.has_value();
    }
    return plainHasNext();
  } catch (...) {
    document_->failed();
  }
}

model::KeyValuePair LazyXmlKeyValuePairIterator::next() {
  if (!hasNext()) throw XmlParsingException("No more Xml Key Value Pairs.", document_->parser().location());
  if (taken_) {
    model::KeyValuePair pair = std::move(*taken_);
    taken_.reset();
    return pair;
  }
  return plainNext();
}

namespace {
std::uint64_t noteOf(const XmlPullParser::Place& at) noexcept {
  return (std::uint64_t{static_cast<std::uint32_t>(at.line)} << 32) | static_cast<std::uint32_t>(at.column);
}
XmlPullParser::Place placeOf(std::uint64_t note, std::int64_t offset) noexcept {
  return XmlPullParser::Place{static_cast<std::int32_t>(note >> 32), static_cast<std::int32_t>(note & 0xFFFFFFFFu),
                              offset};
}
}  // namespace

bool LazyXmlKeyValuePairIterator::startReadingAhead() {
  XmlPullParser& parser = document_->parser();
  if (!parser.markable()) return false;
  ReadAheadTrial& trial = document_->trial();
  std::int64_t at = parser.scannedOffset();
  // After a stop at a member read on use the consumer reads on to resumeAt_, then starts again
  // without a trial.
  const bool resume = resumeAt_ >= 0 && at >= resumeAt_;
  if (!resume && !trial.due(at)) return false;
  // The member handed out last is read to its end here, as reading on would.
  consumePrevious();
  if (!parser.markable()) return false;
  at = parser.scannedOffset();
  if (!resume) trial.starting(at);
  resumeAt_ = -1;
  document_->hold(parser.place());
  aheadRunning_ = ahead_->start(at, [this] { readAheadMembers(); });
  if (!aheadRunning_) {
    document_->follow();
    return false;
  }
  return takeAhead();
}

bool LazyXmlKeyValuePairIterator::takeAhead() {
  ValueReadAhead::Taken taken = ahead_->take();
  document_->hold(placeOf(taken.note, taken.position));
  if (taken.value) {
    document_->trial().taken(taken.position, *ahead_);
    taken_.emplace(std::move(taken.key), std::move(taken.value));
    return true;
  }
  // The read has ended, failed or paused: the parser and this iterator are this thread's again,
  // and what this thread still holds back for the reading thread it destroys itself.
  ahead_->join();
  core::ObjectBlocks::flushHandedBack();
  aheadRunning_ = false;
  document_->follow();
  if (taken.failure) std::rethrow_exception(taken.failure);
  if (!taken.paused) return true;  // (finished_: nothing more)
  if (ahead_->pausing()) document_->trial().handedBack(taken.position);
  if (!stopped_) return false;
  // Stopped at a member read on use: the consumer reads it, and on for a spacing.
  if (!ahead_->pausing()) {
    resumeAt_ = taken.position + resumeSpacing_;
    resumeSpacing_ = std::min<std::int64_t>(2 * resumeSpacing_, std::int64_t{1} << 40);
  }
  taken_ = std::move(stopped_);
  stopped_.reset();
  return true;
}

// On the read-ahead's thread: what the consumer would read, member after member, up to the
// element's end, the first failure or the first member read on use (handed out, then left to the
// consumer with the parser).
void LazyXmlKeyValuePairIterator::readAheadMembers() {
  XmlPullParser& parser = document_->parser();
  XmlValueMaker& make = parser.make();
  // (Read once: ahead_ stands on the consumer's line.)
  ValueReadAhead& ahead = *ahead_;
  make.readsForAnotherThread();
  // (The consumer joins this thread before it uses the parser again.)
  struct Stop {
    XmlValueMaker& make;
    ~Stop() { make.stopReadingForAnother(); }
  } stop{make};
  for (;;) {
    // What the consumer lets go is destroyed here while this thread is the faster one.
    make.destroyHandedBack();
    make.takeHandedBack(ahead.readerAhead());
    if (ahead.pausing()) {
      ahead.end(nullptr, parser.place().offset, nullptr, true);
      return;
    }
    std::optional<model::KeyValuePair> pair;
    try {
      if (plainHasNext()) pair = plainNext();
    } catch (...) {
      ahead.end(std::current_exception(), parser.place().offset);
      return;
    }
    const XmlPullParser::Place at = parser.place();
    if (!pair) {
      ahead.end(nullptr, at.offset);
      return;
    }
    if (previous_) {
      stopped_ = std::move(pair);
      ahead.end(nullptr, at.offset, nullptr, true);
      return;
    }
    make.handBackWhenLetGo(*pair->key());
    make.handBackWhenLetGo(*pair->value());
    // (Moved out of the pair, which goes now: no counted step on either.)
    if (!ahead.put(std::move(const_cast<model::ValueRef&>(pair->key())), std::move(const_cast<model::ValueRef&>(pair->value())),
                   at.offset, noteOf(at))) {
      return;
    }
  }
}

model::KeyValuePair LazyXmlKeyValuePairIterator::plainNext() {
  // (handedOut drops next_ without reading it.)
  model::KeyValuePair pair = std::move(*next_);
  // A text, or an element read whole, has nothing left to read.
  if (nextLazy_) previous_ = pair.value();
  nextLazy_ = false;
  handedOut();
  return pair;
}

model::KeyValuePair LazyXmlKeyValuePairIterator::childPair(const XmlPullParser::Event& start) {
  model::ValueRef key = start.key;
  const bool nil = start.nil;
  model::ValueRef value = document_->parseContent(document_->childPath(path_, start.localName), nil);
  nextLazy_ = document_->lastLazy();
  return model::KeyValuePair(std::move(key), std::move(value));
}

auto LazyXmlKeyValuePairIterator::openMembersOf(const model::ValueRef& value, model::EvaluationContext& ctx)
    -> std::optional<Open> {
  const model::ValueRef content = value->asDelegate() ? value->asDelegate()->value(ctx) : value;
  if (const auto* lazy = core::dynCast<LazyXmlObjectValue>(content.get())) {
    // (Its source goes once it has ended.)
    auto* source = dynamic_cast<LazyXmlKeyValuePairIterator*>(lazy->members().source());
    if (!source) return std::nullopt;
    return Open{content, Ref<LazyXmlKeyValuePairIterator>(source), &lazy->members()};
  }
  if (const auto* streaming = dynamic_cast<const StreamingXmlObjectValue*>(content.get())) {
    auto* members = dynamic_cast<LazyXmlKeyValuePairIterator*>(streaming->members().get());
    if (!members) return std::nullopt;
    return Open{content, Ref<LazyXmlKeyValuePairIterator>(members), nullptr};
  }
  return std::nullopt;
}

bool LazyXmlKeyValuePairIterator::Open::step() {
  if (kept) return kept->pull();
  if (!members->hasNext()) return false;
  members->next();
  return true;
}

void LazyXmlKeyValuePairIterator::consumePreviousNow() {
  // Held until it is read to its end: a read cut on the way goes on with it at the next call (what
  // it read already is kept by its value, and each member still open inside it by its own
  // iterator). Whatever the nesting, the innermost member open is read on, a step at a time: its
  // iterator's member handed out last first, then its next member taken, until it ends; the
  // one around it goes on then.
  model::EvaluationContext& ctx = document_->ctx();
  std::vector<Open> open;
  LazyXmlKeyValuePairIterator* reading = this;
  for (;;) {
    if (reading->previous_) {
      if (std::optional<Open> inner = openMembersOf(reading->previous_, ctx)) {
        reading = inner->members.get();
        open.push_back(std::move(*inner));
        continue;
      }
      reading->previous_ = nullptr;
    } else if (open.back().step()) {
      continue;
    } else {
      open.pop_back();
      reading = open.empty() ? this : open.back().members.get();
      reading->previous_ = nullptr;
    }
    if (open.empty()) return;
  }
}

void GroupedXmlIterator::processNext() {
  consumePrevious();
  XmlPullParser& parser = document_->parser();
  // One value (the member before is read on before it): a kept read's limit never cuts inside.
  const TimeLimitPoll::ValueScope member(parser.timeLimit());
  while (!finished_ && !next_) {
    const XmlPullParser::Event& event = parser.next();
    switch (event.kind) {
      case XmlPullParser::Kind::StartElement:
        next_ = childPair(event);
        break;
      case XmlPullParser::Kind::Text:
        text_ += event.text;
        cdataSeen_ = cdataSeen_ || event.cdata;
        break;
      case XmlPullParser::Kind::EndElement:
        if (!xmlBlank(text_)) next_.emplace(xmlTextKey(), xmlTextValue(cdataSeen_, text_, document_->parser().make()));
        finished_ = true;
        break;
      case XmlPullParser::Kind::EndDocument:
        finished_ = true;
        break;
      case XmlPullParser::Kind::DocType:
        break;
    }
  }
}

MixedXmlIterator::MixedXmlIterator(Ref<StreamedXmlDocument> document, std::optional<std::string> path,
                                   std::optional<model::KeyValuePair> text, model::KeyValuePair element)
    : LazyXmlKeyValuePairIterator(std::move(document), std::move(path), text ? *text : element),
      pendingText_(std::move(text)),
      pendingElement_(std::move(element)) {}

void MixedXmlIterator::handedOut() {
  if (pendingServed_) {
    next_.reset();
    return;
  }
  pendingServed_ = true;
  if (pendingText_) {
    next_ = std::move(pendingElement_);
    nextLazy_ = pendingLazy_;
  } else {
    next_.reset();
  }
  pendingText_.reset();
  pendingElement_.reset();
}

std::optional<model::KeyValuePair> MixedXmlIterator::textPair() {
  if (text_.empty()) return std::nullopt;
  auto [value, cdata] = text_.convert(document_->rule(), document_->parser().make());
  text_.clear();
  if (!cdata && value == model::NullValue::instance()) return std::nullopt;
  return model::KeyValuePair(xmlTextKey(), std::move(value));
}

void MixedXmlIterator::processNext() {
  consumePrevious();
  XmlPullParser& parser = document_->parser();
  const TimeLimitPoll::ValueScope member(parser.timeLimit());
  const bool blankIsNull = document_->rule() == XmlNullRule::Blank;
  while (!finished_ && !next_) {
    // What the Text case below drops, skipped without its event.
    if (blankIsNull && text_.empty()) parser.skipBlankBeforeTag();
    const XmlPullParser::Event& event = parser.next();
    switch (event.kind) {
      case XmlPullParser::Kind::StartElement: {
        std::optional<model::KeyValuePair> text = text_.empty() ? std::nullopt : textPair();
        model::KeyValuePair child = childPair(event);
        if (!text) {
          next_ = std::move(child);
        } else {
          next_ = text;
          pendingLazy_ = nextLazy_;
          nextLazy_ = false;
          pendingText_ = std::move(text);
          pendingElement_ = std::move(child);
          pendingServed_ = false;
        }
        break;
      }
      case XmlPullParser::Kind::Text:
        // A blank run alone before a tag makes no member under "blank" (the spacing of records).
        if (text_.empty() && !event.cdata && document_->rule() == XmlNullRule::Blank && parser.tagNext() &&
            xmlBlank(event.text)) {
          break;
        }
        text_.append(event.cdata, event.text);
        break;
      case XmlPullParser::Kind::EndElement:
        next_ = textPair();
        finished_ = true;
        break;
      case XmlPullParser::Kind::EndDocument:
        text_.clear();
        finished_ = true;
        break;
      case XmlPullParser::Kind::DocType:
        break;
    }
  }
}

}  // namespace corvane::module
