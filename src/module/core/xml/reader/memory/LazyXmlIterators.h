#pragma once

// The values of a streamed XML input: every value reads the one pull parser of its document when
// it is used, in document order. An element's content is an object whose members an iterator
// pulls from the parser one at a time; before it reads past a member it reads that member's
// value to its end, so that whatever the consumer left unread is read, never skipped. The
// element at collectionPath gives a read-once object that keeps nothing, and so does the root
// element when the script reads the input once; every other object keeps the members it has read.
// The members of such a read-once object may be read ahead on a thread of their own (below).
// A document that a module keeps is read by runs on any thread at once: one value at a time reads
// its parser, under the document's lock (SharedXmlRead); what the values kept is read without it.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/exception/OutOfMemoryExceptions.h"
#include "model/CapturedContext.h"
#include "model/service/CpuLimitService.h"
#include "model/structure/Iterator.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/Seq.h"
#include "model/values/Content.h"
#include "model/values/ObjectValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/core/xml/reader/memory/XmlTextRuns.h"
#include "module/core/xml/reader/parser/XmlPullParser.h"
#include "module/reader/ValueReadAhead.h"

namespace corvane::module {

// Whether what is read under the context may be read by runs on several threads at once: a
// module's context (its services follow the calling run), whose kept values every run reads.
bool xmlReadShared(model::EvaluationContext& ctx);

// The lock of a streamed document that runs on several threads read at once: held, re-entrant,
// while one of its values reads the parser (a member's read reads the one before it to its end,
// through the other values); what its values kept is read without it. A run that waits for it
// asks its own time limit as it waits (the module's, which follows the calling run). Counted: the
// values outlive the document.
class SharedXmlRead final : public RefCounted, public model::RunsSharedLock {
 public:
  using RunsSharedLock::RunsSharedLock;
};

// Takes a document's lock when it has one (a run's own read has none: its values are read by one
// thread at a time).
class XmlReadLock {
 public:
  XmlReadLock() = default;
  explicit XmlReadLock(Ref<SharedXmlRead> shared) noexcept : shared_(std::move(shared)) {}
  void lock() const {
    if (shared_) [[unlikely]] shared_->lock();
  }
  void unlock() const noexcept {
    if (shared_) [[unlikely]] shared_->unlock();
  }

 private:
  Ref<SharedXmlRead> shared_;
};

// What the values of one streamed input share: the parser, the options and the context; and the
// read-ahead of a read-once object's members with its trial (ReadAheadSettingsOf: in bytes).
class StreamedXmlDocument final : public RefCounted, public ReadAheadSettingsOf<StreamedXmlDocument> {
 public:
  static constexpr ReadAheadLimits kReadAheadLimits{"cv-xml-ahead", 1024, 1 << 20, 64, 64 * 1024, true};

  StreamedXmlDocument(Ref<core::InputStream> input, Ref<XmlReaderSettings> settings, const platform::Charset& charset,
                      model::EvaluationContext& ctx, Ref<ValueReadAhead> ahead = nullptr);
  ~StreamedXmlDocument() override;

  XmlPullParser& parser() noexcept { return parser_; }
  const XmlReaderSettings& settings() const noexcept { return *settings_; }
  XmlNullRule rule() const noexcept { return rule_; }
  const model::ValueRef& emptyValue() const noexcept { return emptyValue_; }
  bool mixed() const noexcept { return mixed_; }
  bool keepDtd() const noexcept { return keepDtd_; }
  model::EvaluationContext& ctx() const { return ctx_.get(); }
  // The lock of a document read by runs on several threads (null: a run's own).
  const Ref<SharedXmlRead>& shared() const noexcept { return shared_; }
  // Whether the element of the path delivers its content as a read-once object.
  bool isCollection(const std::string& path) const { return collectionPath_ && *collectionPath_ == path; }
  // The path of a child element, kept only when a collection path is looked for.
  std::optional<std::string> childPath(const std::optional<std::string>& path, const char* localName) const {
    if (!collectionPath_) return std::nullopt;
    return childPathOf(path, localName);
  }
  // The parser's place when asked (the objects' locations); while members are read ahead, the
  // place after the last one taken, where the parser stands without (the consuming thread's).
  model::LocationProvider place() const;
  // While set, the handles of this document that the places take come from the bank (kept by the
  // iterator of a read-once object's members): no counted step a record on the line that the
  // consuming thread's releases of the records' places write to.
  void takePlaceHandlesFrom(core::HandleBank<const RefCounted>* bank) noexcept { placeHandles_ = bank; }
  bool takesPlaceHandlesFrom(const core::HandleBank<const RefCounted>* bank) const noexcept { return placeHandles_ == bank; }
  void hold(const XmlPullParser::Place& at) noexcept;
  void follow() noexcept;

  // The read-ahead (null: none) and its trial, the consuming thread's.
  ValueReadAhead* readAhead() const noexcept { return ahead_.get(); }
  ReadAheadTrial& trial() noexcept { return trial_; }

  // The value of the content that follows the current event (the document, or the element whose
  // start tag was just read: path names it), read up to its first child's start tag or its end
  // tag. An element marked nil is null unless it has child elements.
  // An element that ends within a few kilobytes held is read whole at once, into a plain object
  // (no lazy members): not the document's content, nor an element on the collection path. The
  // root element's content (root) is read once and kept nowhere when the script reads the input
  // once and no collection path is set.
  model::ValueRef parseContent(const std::optional<std::string>& path, bool nil, bool document = false,
                               bool root = false);
  // Whether the value parseContent made last is read on use (its end not read yet).
  bool lastLazy() const noexcept { return lastLazy_; }
  // The failures met as the values are used name the reader and the input: memory that ran out
  // and the nesting limit (XmlNestingException) always, and with everyFailure every failure
  // becomes the reader's read failure (as Reader::read reports them) instead of reaching the
  // evaluation unchanged.
  void failAsRead(std::string readerName, std::string inputName, core::OutOfMemoryText memory, bool everyFailure) {
    readFailures_.emplace(std::move(readerName), std::move(inputName));
    memory_ = std::move(memory);
    everyFailure_ = everyFailure;
  }
  // Raises the failure in flight as failAsRead says.
  [[noreturn]] void failed() const;

 private:
  class Place;
  // Whether the element at the path may be read whole: it neither is nor holds the collection.
  bool wholeAllowed(const std::optional<std::string>& path) const { return !collectionPath_ || wholeAllowedUnder(path); }
  bool wholeAllowedUnder(const std::optional<std::string>& path) const;
  std::optional<std::string> childPathOf(const std::optional<std::string>& path, const char* localName) const;
  // The rest of the element whose first child's start tag is the current event (first; null: the
  // element's own start tag, nil its xsi:nil), read to its end; null, with the parser back at that
  // tag, when the scanner cannot read it all from what it holds (a fault then stays where the
  // element's reading on use meets it). At most limit bytes are read from the tag on.
  model::ValueRef readWhole(const XmlPullParser::Event* first, bool nil, std::size_t limit);
  // The element's rest read whole when it ends close by; null when it is read on use.
  model::ValueRef readWholeIfShort(const XmlPullParser::Event& first);
  model::ValueRef readMarked(const XmlPullParser::Event* first, bool nil);
  Ref<SharedXmlRead> shared_;
  XmlPullParser parser_;
  Ref<XmlReaderSettings> settings_;
  XmlNullRule rule_;
  model::ValueRef emptyValue_;
  bool mixed_;
  bool keepDtd_;
  std::optional<std::string> collectionPath_;
  bool readOnce_;
  model::CapturedContext ctx_;
  Ref<Place> place_;
  core::HandleBank<const RefCounted>* placeHandles_ = nullptr;
  XmlTextRuns pending_;  // the text parseContent gathers (it never runs inside itself)
  std::vector<XmlElementNode> nodes_;  // readWhole's open elements, kept for the next
  bool lastLazy_ = false;
  // The bytes of the last element read whole, while the elements tried have all been read so
  // (0: none, or the last try failed).
  std::size_t wholeBytes_ = 0;
  std::optional<std::pair<std::string, std::string>> readFailures_;  // the reader's name, the input's
  core::OutOfMemoryText memory_;
  bool everyFailure_ = false;
  Ref<ValueReadAhead> ahead_;
  // The consuming thread's, stepped at each member taken: on lines apart from the reading
  // thread's above; with the place it holds at each member (place_'s, which the reading thread
  // reads).
  alignas(ValueReadAhead::kLine) ReadAheadTrial trial_;
  Place* heldPlace_;
};

// The value of an object's first member: the content of its element, read when first asked for
// under its document's lock, then kept and read without it.
class XmlContentValue final : public model::DelegateValue, public model::WrapperValue {
 public:
  XmlContentValue(Ref<StreamedXmlDocument> document, std::optional<std::string> path, bool nil, bool root)
      : lock_(document->shared()), document_(std::move(document)), path_(std::move(path)), nil_(nil), root_(root) {}
  model::ValueRef value(model::EvaluationContext& ctx) const override;
  const model::Value* heldValue() const noexcept override {
    return read_.load(std::memory_order_acquire) ? value_.get() : nullptr;
  }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  model::ValueRef materialize(model::EvaluationContext& ctx) const override { return value(ctx)->materialize(ctx); }
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext& ctx) const override {
    return value(ctx)->eagerMaterialize(ctx);
  }
  model::ValueRef doEagerMaterialization(model::EvaluationContext& ctx) const override {
    return value(ctx)->eagerMaterialize(ctx);
  }
  bool isSimilarValue(const model::Value& other, model::EvaluationContext& ctx) const override {
    return model::Value::isSimilarValue(other, ctx);
  }

 private:
  XmlReadLock lock_;
  mutable Ref<StreamedXmlDocument> document_;  // let go once the value is read
  std::optional<std::string> path_;
  bool nil_;
  bool root_;  // the root element's content
  mutable model::ValueRef value_;
  // Set once value_ is read: later reads take it without the lock.
  mutable std::atomic<bool> read_{false};
};

// An object whose members come through a memoizing stream over an iterator: read once, kept;
// read and kept under the document's lock.
class LazyXmlObjectValue final : public model::ObjectSeqObjectValue {
 public:
  using Members = model::MemoizingSeq<model::KeyValuePair, XmlReadLock>;
  LazyXmlObjectValue(model::PairIteratorRef members, XmlReadLock lock, model::LocationProvider place,
                     model::SchemaRef schema)
      : LazyXmlObjectValue(makeRef<Members>(std::move(members), std::move(lock)), std::move(place),
                           std::move(schema)) {}
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  // The sequence that keeps the members read (its source the element's iterator until it ends).
  Members& members() const noexcept { return *members_; }

 private:
  LazyXmlObjectValue(Ref<Members> members, model::LocationProvider place, model::SchemaRef schema);
  Members* members_;  // held by the content
  [[no_unique_address]] model::ValueKindStamp<model::ValueKind::LazyXmlObjectValue> kindStamp_{this};
};

// The object at collectionPath: its members are taken from one iterator and not kept, so a
// second walk goes on where the first stopped (and finds nothing after a whole walk). Walks on
// several threads at once (a shared document) each take a member whole under the document's
// lock: every member goes to one of them.
class StreamingXmlObjectValue final : public model::ObjectValue {
 public:
  StreamingXmlObjectValue(model::PairIteratorRef members, Ref<SharedXmlRead> shared, model::LocationProvider place,
                          model::SchemaRef schema)
      : model::ObjectValue(std::move(place), std::move(schema)),
        members_(std::move(members)),
        shared_(std::move(shared)) {}
  model::Content evaluate(model::EvaluationContext& ctx) const override;
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext&) const override { return self(); }
  const model::PairIteratorRef& members() const noexcept { return members_; }

 private:
  model::PairIteratorRef members_;
  Ref<SharedXmlRead> shared_;
};

// The members of an element from its first child on. Before reading on, the value handed out
// last is read to its end.
//
// A read-once object's members may be read ahead (readsAhead): the document's read-ahead thread
// reads them (this iterator's own steps) into its queue and the consumer takes them, with the
// place after each, in order; the end or a failure comes after the members before it. A member
// read on use (an element not read whole: long, or with a fault) needs the parser on the
// consuming thread: the reading thread stops once it has handed it out, and the consumer reads
// on itself for a spacing (doubling at each such stop) before the thread starts again. When to
// start and whether it pays is the document's trial.
class LazyXmlKeyValuePairIterator : public model::Iterator<model::KeyValuePair> {
 public:
  ~LazyXmlKeyValuePairIterator() override;
  bool hasNext() override;
  // Fails with "No more Xml Key Value Pairs." past the last member.
  model::KeyValuePair next() override;
  // The members may be read ahead (when the document has a read-ahead: not a shared one).
  void readsAhead() noexcept {
    ahead_ = document_->readAhead();
    if (!ahead_) return;
    placeHandles_.reset(Ref<const RefCounted>(document_));
    document_->takePlaceHandlesFrom(&placeHandles_);
  }

 protected:
  LazyXmlKeyValuePairIterator(Ref<StreamedXmlDocument> document, std::optional<std::string> path,
                              model::KeyValuePair first);
  // Reads events until a member is ready or the element has ended.
  virtual void processNext() = 0;
  // The member of the child element whose start tag is the current event.
  model::KeyValuePair childPair(const XmlPullParser::Event& start);
  void consumePrevious() {
    if (previous_) consumePreviousNow();
  }
  // Reads previous_ to its end without recursion: the members inside it are read as their own
  // consumers would, the innermost open one on first, so that nesting costs no native stack.
  void consumePreviousNow();
  virtual void handedOut() { next_.reset(); }
  // Stops and joins the reading thread; what it read goes unread. The final iterators call it
  // first in their destructors: the thread steps their members.
  void stopReadingAhead() noexcept;

  Ref<StreamedXmlDocument> document_;
  std::optional<std::string> path_;
  model::ValueRef previous_;  // held only while it may have content left to read
  std::optional<model::KeyValuePair> next_;
  bool nextLazy_ = true;  // whether next_'s value is read on use
  bool finished_ = false;

 private:
  bool plainHasNext() {
    if (!finished_ && !next_) processNext();
    return next_.has_value();
  }
  model::KeyValuePair plainNext();
  // Starts reading ahead when due, then takes the first member; false when the consumer reads on.
  bool startReadingAhead();
  // The next member read ahead into taken_ (none at the end); false once the parser is handed back.
  bool takeAhead();
  // The reading thread's loop.
  void readAheadMembers();
  // An element's members still open inside a member that consumePreviousNow reads to its end.
  struct Open {
    model::ValueRef value;  // the element's object, which keeps what is read
    Ref<LazyXmlKeyValuePairIterator> members;
    LazyXmlObjectValue::Members* kept;  // null: a read-once object's, taken and dropped
    // Takes the next member; false at the element's end.
    bool step();
  };
  // The open members of a value: its content's (read up to its first child's start tag), when
  // they are not all read.
  static std::optional<Open> openMembersOf(const model::ValueRef& value, model::EvaluationContext& ctx);

  // A member read on use that the reading thread stopped at (handed out already).
  std::optional<model::KeyValuePair> stopped_;
  // The consuming thread's while members are read ahead: the reading thread has the rest. On a
  // line of their own, apart from the reading thread's below and above (each side writes its own
  // at every member, and the other's reads would fetch the line back each time).
  alignas(ValueReadAhead::kLine) ValueReadAhead* ahead_ = nullptr;
  bool aheadRunning_ = false;
  std::optional<model::KeyValuePair> taken_;
  // After such a stop the consumer reads on to resumeAt_ (-1: the trial decides).
  std::int64_t resumeAt_ = -1;
  std::int64_t resumeSpacing_ = 256 * 1024;
  // The document's handles for the places of what is read while this iterator lives (readsAhead).
  alignas(ValueReadAhead::kLine) core::HandleBank<const RefCounted> placeHandles_;
};

// Grouped mode: all the element's direct text, wherever it stands, in one "__text" member after
// the last child (none when it is blank).
class GroupedXmlIterator final : public LazyXmlKeyValuePairIterator {
 public:
  GroupedXmlIterator(Ref<StreamedXmlDocument> document, std::optional<std::string> path, model::KeyValuePair first,
                     std::string text, bool cdata)
      : LazyXmlKeyValuePairIterator(std::move(document), std::move(path), std::move(first)),
        text_(std::move(text)),
        cdataSeen_(cdata) {}
  ~GroupedXmlIterator() override { stopReadingAhead(); }

 private:
  void processNext() override;
  std::string text_;
  bool cdataSeen_;
};

// Mixed-content mode: the text before, between and after the children as "__text" members at
// their places (each unless the null rule makes it null; a text with CDATA always).
class MixedXmlIterator final : public LazyXmlKeyValuePairIterator {
 public:
  MixedXmlIterator(Ref<StreamedXmlDocument> document, std::optional<std::string> path,
                   std::optional<model::KeyValuePair> text, model::KeyValuePair element);
  ~MixedXmlIterator() override { stopReadingAhead(); }

 private:
  void processNext() override;
  void handedOut() override;
  std::optional<model::KeyValuePair> textPair();
  XmlTextRuns text_;
  std::optional<model::KeyValuePair> pendingText_;
  std::optional<model::KeyValuePair> pendingElement_;
  bool pendingServed_ = false;
  bool pendingLazy_ = true;  // whether pendingElement_'s value is read on use
};

}  // namespace corvane::module
