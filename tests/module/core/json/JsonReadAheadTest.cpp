// The streamed read with its top-level array read ahead on a thread of its own, to the end or
// handed back to the consuming thread halfway: the same elements, places, positions and failures
// as the read on the consuming thread, from text and from pipes fed at once or slowly; and the
// reading thread stopped and joined when the array is dropped or the execution ends, also while it
// waits on a full queue or on a stalled pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "module/core/json/JsonTestSupport.h"
#include "module/core/json/reader/memory/StreamingJsonParser.h"
#include "module/option/SharedOptions.h"
#include "module/reader/Reader.h"
#include "module/reader/ValueReadAhead.h"
#include "support/ReadAheadScope.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

using Verdict = StreamingJsonParser::TrialVerdict;

using ReadAheadFrom = testing::ReadAheadFrom<StreamingJsonParser>;

int readingThreads() { return testing::threadsNamed("cv-json-ahead"); }
bool noReadingThreads(std::chrono::milliseconds wait = std::chrono::seconds(60)) {
  return testing::noThreadsNamed("cv-json-ahead", wait);
}

// Feeds a pipe from a thread of its own in chunks of the size, pausing after each; with a stall,
// it stops after that many bytes until released, then closes.
class SlowFeeder {
 public:
  SlowFeeder(std::string bytes, std::size_t chunk, std::chrono::microseconds pause, std::size_t stallAt = std::string::npos)
      : ends_(BytePipe::make(65536)) {
    thread_ = std::thread([this, bytes = std::move(bytes), chunk, pause, stallAt] {
      try {
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
          if (at >= stallAt) {
            std::unique_lock guard(lock_);
            released_.wait(guard, [this] { return release_; });
            break;
          }
          const std::size_t n = std::min(chunk, bytes.size() - at);
          ends_.sink->write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n));
          if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
      } catch (...) {
        // The reader closed its end.
      }
      ends_.sink->close();
    });
  }
  ~SlowFeeder() {
    release();
    ends_.source->close();
    thread_.join();
  }
  void release() {
    std::lock_guard guard(lock_);
    release_ = true;
    released_.notify_all();
  }
  Ref<core::InputStream> source() const { return ends_.source; }

 private:
  BytePipe::Ends ends_;
  std::mutex lock_;
  std::condition_variable released_;
  bool release_ = false;
  std::thread thread_;
};

enum class Source { Text, Pipe, SlowPipe };

model::ValueRef readStreamed(JsonReading& reading, const std::string& document, Source source,
                             std::vector<std::unique_ptr<SlowFeeder>>& feeders) {
  Ref<SourceProvider> provider;
  if (source == Source::Text) {
    provider = reading.source(document, jsontest::Strategy::Streaming);
  } else {
    const bool slow = source == Source::SlowPipe;
    feeders.push_back(std::make_unique<SlowFeeder>(document, slow ? 97 : 8192, std::chrono::microseconds(slow ? 20 : 0)));
    provider = SourceProvider::apply(feeders.back()->source());
  }
  Ref<Reader> reader = builtInFormat<kJsonDataFormat>().reader(provider, reading.ctx());
  reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx());
  return reader->read("payload", reading.ctx());
}

// Every element with its place and the stream position its location shows when it is taken; the
// end, or the failure with its position, and what asking once more gives.
std::string transcript(JsonReading& reading, const std::string& document, Source source) {
  std::vector<std::unique_ptr<SlowFeeder>> feeders;
  const model::ValueRef root = readStreamed(reading, document, source, feeders);
  auto elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
  return testing::walkTranscript(elements, [&](const model::ValueRef& element) {
    const parser::LocationRef location = element->location();
    const auto* place = dynamic_cast<const JsonLocation*>(location.get());
    std::string line = reading.describeValue(element);
    if (place) line += " @" + std::to_string(place->index()) + " now " + place->locationString();
    return line + "\n";
  });
}

// The id of a record's description ({"id":L:7,...}).
std::string idOf(const std::string& description) {
  const std::size_t from = description.find("L:") + 2;
  return description.substr(from, description.find(',') - from);
}

std::string records(int count, int failingAt = -1) {
  std::string document = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) document += i % 5 ? "," : ",\n  ";
    const std::string n = std::to_string(i);
    document += i == failingAt ? R"({"id":)" + n + R"( "name":"x"})"
                               : R"({"id":)" + n + R"(,"name":"user)" + n + R"(","pay":)" + n + R"(.25,"tags":["a"]})";
  }
  return document + "]";
}

TEST(JsonReadAheadTest, ElementsPlacesPositionsAndFailuresAreThoseOfTheReadOnTheConsumingThread) {
  const std::string documents[] = {
      "[]",
      " [ ] ",
      R"([1, "two", {"three": [3, 3.0]}, [], {}, true, null, -0.5e3, "\u00e9\n", 12345678901234567890])",
      "[1,2",
      "[1 2]",
      "[1,]",
      "[1] x",
      R"([1,2,{"a" 3}])",
      "[1, 1e99999999999, 2]",
      "[1,\n  tru]",
      records(3000),
      records(3000, 2500),
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document.substr(0, 60));
    std::string expected;
    {
      ReadAheadFrom never(kNever);
      JsonReading reading;
      expected = transcript(reading, document, Source::Text);
    }
    ASSERT_NE(expected.find('\n'), std::string::npos);
    // Read ahead from the start or after 200 characters, to the end or handed back after 300; or
    // judged again and again (from 500 characters on), started anew after each pause.
    struct Setting {
      std::int64_t from;
      std::int64_t trial;
      Verdict verdict;
      std::int64_t again = 0;
    };
    for (const Setting setting : {Setting{0, 0, Verdict::Keep}, Setting{200, 0, Verdict::Keep},
                                  Setting{0, 300, Verdict::Stop}, Setting{200, 300, Verdict::Stop},
                                  Setting{0, 300, Verdict::Stop, 500}, Setting{200, 300, Verdict::Keep, 500}}) {
      for (const Source source : {Source::Text, Source::Pipe}) {
        ReadAheadFrom ahead(setting.from, setting.trial, setting.verdict, setting.again);
        JsonReading reading;
        EXPECT_EQ(transcript(reading, document, source), expected)
            << "from " << setting.from << ", trial " << setting.trial << ", again " << setting.again << ", source "
            << int(source);
      }
    }
  }
  // An input that arrives in small pieces, slower than it is consumed.
  ReadAheadFrom ahead(0);
  for (const std::string& document : {records(400), records(400, 350)}) {
    std::string expected;
    {
      ReadAheadFrom never(kNever);
      JsonReading reading;
      expected = transcript(reading, document, Source::Text);
    }
    JsonReading reading;
    EXPECT_EQ(transcript(reading, document, Source::SlowPipe), expected);
  }
}

// Judged not to pay, the read-ahead hands the parser back between two elements: its thread ends,
// and the consumer reads the rest itself, every element in order.
TEST(JsonReadAheadTest, AReadAheadThatDoesNotPayHandsTheParserBack) {
  ReadAheadFrom ahead(0, 1000, Verdict::Stop);
  JsonReading reading;
  std::vector<std::unique_ptr<SlowFeeder>> feeders;
  const model::ValueRef root = readStreamed(reading, records(3000), Source::Pipe, feeders);
  auto elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
  int next = 0;
  // Past what the queue and the reader's batch hold: the pause has been taken.
  for (; next < 600; ++next) ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
  EXPECT_TRUE(noReadingThreads());
  for (; elements->hasNext(); ++next) ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
  EXPECT_EQ(next, 3000);
}

// Judged not to pay, the read-ahead is tried again once the spacing is read: its thread is back
// (waiting on its full queue), and every element still comes in order.
TEST(JsonReadAheadTest, AReadAheadHandedBackIsTriedAgainLater) {
  constexpr std::int64_t kTrial = 100000;
  constexpr std::int64_t kAgain = 200000;
  ReadAheadFrom ahead(0, kTrial, Verdict::Stop, kAgain);
  const std::string document = records(90000);
  // The elements that start before the position.
  const auto elementsBefore = [&document](std::int64_t position) {
    int count = 0;
    for (std::size_t at = document.find("{\"id\":"); at < std::size_t(position); at = document.find("{\"id\":", at + 1)) ++count;
    return count;
  };
  // Judged a quarter and a whole trial past its start; past the queue and the batch (600
  // elements), the pause is taken. Started again a spacing and a trial after that, and judged only
  // a trial and a quarter later (more than 1200 elements).
  const int handedBack = elementsBefore(kTrial + kTrial / 4) + 600;
  const int startedAgain = elementsBefore(kTrial + kTrial / 4 + kAgain + kTrial) + 1200;
  ASSERT_LT(handedBack, elementsBefore(kTrial + kTrial / 4 + kAgain));
  JsonReading reading;
  std::vector<std::unique_ptr<SlowFeeder>> feeders;
  const model::ValueRef root = readStreamed(reading, document, Source::Pipe, feeders);
  auto elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
  int next = 0;
  for (; next < handedBack; ++next) ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
  EXPECT_TRUE(noReadingThreads());
  for (; next < startedAgain; ++next) ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
  EXPECT_EQ(readingThreads(), 1);
  for (; elements->hasNext(); ++next) ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
  EXPECT_EQ(next, 90000);
  EXPECT_TRUE(noReadingThreads());
}

// The run queue a probe gives: overloaded (far more threads running than processors, for a
// minute) for its first answers, quiet after them.
std::atomic<int> overloadedAnswers{0};
std::optional<core::RunQueue> busyThenQuiet() {
  if (overloadedAnswers.fetch_sub(1) > 0) return core::RunQueue{100000, 100000.0};
  return core::RunQueue{1, 0.0};
}
std::optional<core::RunQueue> unreadable() { return std::nullopt; }
struct RunQueueProbe {
  RunQueueProbe(ReadAheadTrial::RunQueueProbe probe, int overloaded) {
    overloadedAnswers = overloaded;
    ReadAheadTrial::setRunQueueProbe(probe);
  }
  ~RunQueueProbe() { ReadAheadTrial::setRunQueueProbe(nullptr); }
};

// A measured trial does not start on a machine with no processor to spare: the consumer reads on
// with no reading thread, and asks again after the spacing; a quiet machine, or a run queue that
// cannot be read, leaves the trial to decide (its thread starts with the first element).
TEST(JsonReadAheadTest, AMeasuredTrialWaitsForAProcessorToSpare) {
  constexpr std::int64_t kTrial = 100000;
  constexpr std::int64_t kAgain = 200000;
  const std::string document = records(90000);
  const auto elementsBefore = [&document](std::int64_t position) {
    int count = 0;
    for (std::size_t at = document.find("{\"id\":"); at < std::size_t(position); at = document.find("{\"id\":", at + 1)) ++count;
    return count;
  };
  struct Case {
    const char* name;
    ReadAheadTrial::RunQueueProbe probe;
    int overloaded;   // answers that find the machine overloaded
    bool startsAtOnce;
    bool startsAfterSpacing;
  };
  const Case cases[] = {
      {"quiet", busyThenQuiet, 0, true, true},
      {"unreadable", unreadable, 0, true, true},
      {"overloaded, then quiet", busyThenQuiet, 1, false, true},
      {"overloaded throughout", busyThenQuiet, 1000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadAheadFrom ahead(0, kTrial, Verdict::Measured, kAgain);
    RunQueueProbe probe(c.probe, c.overloaded);
    JsonReading reading;
    std::vector<std::unique_ptr<SlowFeeder>> feeders;
    const model::ValueRef root = readStreamed(reading, document, Source::Pipe, feeders);
    auto elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
    int next = 0;
    ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next++));
    EXPECT_EQ(readingThreads(), c.startsAtOnce ? 1 : 0);
    if (!c.startsAtOnce) {
      // Put off by the spacing, then timed over a trial's length: the elements that start before
      // that are read here; the thread starts with the first or second after them.
      const int startedAgain = elementsBefore(1 + kAgain + kTrial);
      for (; next < startedAgain; ++next) ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
      EXPECT_TRUE(noReadingThreads());
      for (const int last = next + 2; next < last; ++next) ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
      EXPECT_EQ(readingThreads(), c.startsAfterSpacing ? 1 : 0);
    }
    for (; elements->hasNext(); ++next) ASSERT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
    EXPECT_EQ(next, 90000);
    EXPECT_TRUE(noReadingThreads());
  }
}

// The run queue a probe gives: quiet for its first answers, overloaded after them.
std::atomic<int> quietAnswers{0};
std::optional<core::RunQueue> quietThenBusy() {
  if (quietAnswers.fetch_sub(1) > 0) return core::RunQueue{1, 0.0};
  return core::RunQueue{100000, 100000.0};
}

// A kept read-ahead (measured: nothing was read before it to judge it by) reads on past the
// spacing unjudged while a processor is idle and the consumer is the slower side (it seldom waits
// for values); otherwise it is handed back there to be judged again.
TEST(JsonReadAheadTest, AKeptReadAheadIsJudgedAgainUnlessAProcessorIsIdleAndTheConsumerSlower) {
  constexpr std::int64_t kTrial = 100000;
  constexpr std::int64_t kAgain = 200000;
  const std::string document = records(9000);
  const auto elementsBefore = [&document](std::int64_t position) {
    int count = 0;
    for (std::size_t at = document.find("{\"id\":"); at < std::size_t(position); at = document.find("{\"id\":", at + 1)) ++count;
    return count;
  };
  // Kept a quarter and a whole trial past its start, judged again a spacing later; past the
  // queue and the reader's batch (600 elements) a pause has been taken, and the consumer then
  // reads a trial's length itself (more than 1200 elements).
  const int pausedBy = elementsBefore(kTrial + kTrial / 4 + kAgain) + 600;
  ASSERT_LT(pausedBy + 600, elementsBefore(kTrial + kTrial / 4 + kAgain + kTrial));
  struct Case {
    const char* name;
    int quietAnswers;      // the probe's answers that find the machine quiet, overloaded after
    bool slowInput;        // else a slow consumer
    bool readsOn;
  };
  const Case cases[] = {
      {"quiet, slow consumer", 1000000, false, true},
      {"busy after the start, slow consumer", 1, false, false},
      {"quiet, slow input", 1000000, true, false},
  };
  // One pass: whether the reading thread ran on, or had stopped, as the case expects once the
  // pause was due.
  const auto asExpected = [&](const Case& c) {
    ReadAheadFrom ahead(0, kTrial, Verdict::Measured, kAgain);
    RunQueueProbe probe(quietThenBusy, 0);
    quietAnswers = c.quietAnswers;
    JsonReading reading;
    std::vector<std::unique_ptr<SlowFeeder>> feeders;
    const model::ValueRef root = readStreamed(reading, document, c.slowInput ? Source::SlowPipe : Source::Pipe, feeders);
    auto elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
    int next = 0;
    for (; next < pausedBy; ++next) {
      EXPECT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
      if (!c.slowInput) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // (One that was not paused reads on and fills its queue: a second's wait tells them apart.)
    const bool held = c.readsOn ? readingThreads() == 1 : noReadingThreads(std::chrono::seconds(1));
    for (; elements->hasNext(); ++next) EXPECT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(next));
    EXPECT_EQ(next, 9000);
    EXPECT_TRUE(noReadingThreads());
    return held;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Which side is the slower must stay so at a steady pace, which a loaded host can take away for
    // a while (a sleep that overshoots, a starved reading thread, a consumer slowed below the slow
    // input): a few passes.
    bool held = asExpected(c);
    for (int pass = 1; pass < 3 && !held; ++pass) held = asExpected(c);
    EXPECT_TRUE(held);
  }
}

// 5 MB of records through a pipe: a few elements are taken, then the reading thread (which has
// filled its queue meanwhile) is stopped and joined when the array goes, or when the execution
// ends; after the end, what was not taken yet fails with the resource-closed error.
TEST(JsonReadAheadTest, TheReadingThreadStopsWhenTheArrayGoesOrTheExecutionEnds) {
  ReadAheadFrom ahead(0);
  const std::string document = records(90000);
  ASSERT_GT(document.size(), 5u << 20);
  for (const bool endExecution : {false, true}) {
    SCOPED_TRACE(endExecution ? "execution ended" : "array dropped");
    JsonReading reading;
    std::vector<std::unique_ptr<SlowFeeder>> feeders;
    model::ValueRef root = readStreamed(reading, document, Source::Pipe, feeders);
    model::ValueIteratorRef elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(i));
    EXPECT_EQ(readingThreads(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the queue fills up
    if (!endExecution) {
      elements = nullptr;
      root = nullptr;
      EXPECT_TRUE(noReadingThreads());
      continue;
    }
    reading.ctx().close();
    EXPECT_TRUE(noReadingThreads());
    const int next = testing::readOnUntilClosed(3, 90000, [&] { return elements->hasNext(); }, [&](int i) {
      EXPECT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(i));
    });
    EXPECT_LT(next, 90000);
  }
}

// A read the engine streams by its own choice, read on to its end once the script has taken its
// first element (Reader::readRest), fails as the whole read fails: a fault after the root, or
// inside the array, is met whether the reading thread is still at it or has already read to the
// end, closed the array and checked what follows it (the documents fit in its queue). Each read
// is repeated: how far the reading thread got differs from one to the next.
TEST(JsonReadAheadTest, AReadStreamedByTheEnginesChoiceReadOnFailsWhereverTheReadingThreadStands) {
  ReadAheadFrom ahead(0);
  struct Document {
    std::string text;
    const char* failure;  // none: the read on ends well
  };
  const Document documents[] = {
      {records(300) + " x", "Expecting end of input but got `x"},
      {records(300) + " [1]", "Expecting end of input but got `["},
      {records(300, 250), "Unexpected character '\"'"},
      {records(300), nullptr},
  };
  for (const Document& document : documents) {
    for (const Source source : {Source::Text, Source::Pipe}) {
      for (const bool readerDone : {true, false}) {
        for (int run = 0; run < 10; ++run) {
          SCOPED_TRACE(document.text.substr(document.text.size() - 20) + (source == Source::Pipe ? ", pipe" : ", text") +
                       (readerDone ? ", the reading thread done" : "") + ", run " + std::to_string(run));
          JsonReading reading;
          std::vector<std::unique_ptr<SlowFeeder>> feeders;
          Ref<SourceProvider> provider;
          if (source == Source::Text) {
            provider = reading.source(document.text, jsontest::Strategy::Streaming);
          } else {
            feeders.push_back(std::make_unique<SlowFeeder>(document.text, 8192, std::chrono::microseconds(0)));
            provider = SourceProvider::apply(feeders.back()->source());
          }
          Ref<Reader> reader = builtInFormat<kJsonDataFormat>().reader(provider, reading.ctx());
          reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx());
          dynamic_cast<ConfigurableStreaming&>(reader->settings()).markStreamedByChoice();
          const model::ValueRef root = reader->read("payload", reading.ctx());
          auto elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
          ASSERT_EQ(idOf(reading.describeValue(elements->next())), "0");
          if (readerDone) {
            ASSERT_TRUE(noReadingThreads());
          }
          if (!document.failure) {
            EXPECT_NO_THROW(reader->readRest("payload", reading.ctx()));
            continue;
          }
          try {
            reader->readRest("payload", reading.ctx());
            ADD_FAILURE() << "the read on ended well";
          } catch (const ReaderParsingException& e) {
            EXPECT_NE(e.message().find(document.failure), std::string::npos) << e.message();
          }
        }
      }
    }
  }
}

// The elements the consumer lets go are destroyed on the reading thread, what it keeps of them
// (whole elements, values of their members, described and so with their texts made) stays whole
// while that goes on, past the end of the read or a stop, and goes with its last handle on the
// consumer's thread once the reading thread has ended.
TEST(JsonReadAheadTest, WhatTheConsumerKeepsOfElementsStaysWholeWhileTheReadingThreadDestroysTheRest) {
  constexpr int kRecords = 20000;
  const std::string document = records(kRecords);
  std::vector<std::string> expected;
  {
    ReadAheadFrom never(kNever);
    JsonReading reading;
    std::vector<std::unique_ptr<SlowFeeder>> feeders;
    auto elements = readStreamed(reading, document, Source::Text, feeders)->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
    while (elements->hasNext()) expected.push_back(reading.describeValue(elements->next()));
  }
  ASSERT_EQ(expected.size(), std::size_t{kRecords});
  ReadAheadFrom ahead(0);
  for (const int until : {kRecords, kRecords / 4}) {
    SCOPED_TRACE(until);
    JsonReading reading;
    std::vector<std::unique_ptr<SlowFeeder>> feeders;
    model::ValueRef root = readStreamed(reading, document, Source::Pipe, feeders);
    model::ValueIteratorRef elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
    std::vector<std::pair<int, model::ValueRef>> kept;
    std::vector<std::pair<int, model::ValueRef>> names;  // the second member's value
    for (int next = 0; next < until && elements->hasNext(); ++next) {
      model::ValueRef element = elements->next();
      ASSERT_EQ(reading.describeValue(element), expected[next]);
      if (next % 7 == 0) kept.emplace_back(next, element);
      if (next % 5 == 0) {
        auto members = element->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->toIterator(reading.ctx());
        members->next();
        names.emplace_back(next, members->next().value());
      }
    }
    if (until < kRecords) {
      elements = nullptr;
      root = nullptr;
    } else {
      EXPECT_FALSE(elements->hasNext());
    }
    EXPECT_TRUE(noReadingThreads());
    for (const auto& [at, element] : kept) ASSERT_EQ(reading.describeValue(element), expected[at]);
    for (const auto& [at, name] : names) ASSERT_EQ(reading.describeValue(name), "\"user" + std::to_string(at) + "\"");
  }
}

// A pipe whose feeder stalls after its first chunk: the reading thread waits for input, and dropping the array
// interrupts that wait instead of waiting for the feeder.
TEST(JsonReadAheadTest, StoppingInterruptsAReadWaitingOnAStalledPipe) {
  ReadAheadFrom ahead(0);
  const std::string document = records(3000);
  JsonReading reading;
  auto feeder = std::make_unique<SlowFeeder>(document, 8192, std::chrono::microseconds(0), 8192);
  Ref<Reader> reader = builtInFormat<kJsonDataFormat>().reader(SourceProvider::apply(feeder->source()), reading.ctx());
  reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx());
  model::ValueRef root = reader->read("payload", reading.ctx());
  model::ValueIteratorRef elements = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(idOf(reading.describeValue(elements->next())), std::to_string(i));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reading thread reaches the stall
  // The feeder goes on after a minute at the latest: far past the bound below, which a loaded
  // machine under a sanitizer meets with room to spare.
  std::promise<void> measured;
  std::thread release([&feeder, done = measured.get_future()] {
    done.wait_for(std::chrono::seconds(60));
    feeder->release();
  });
  const auto start = std::chrono::steady_clock::now();
  elements = nullptr;
  root = nullptr;
  const auto waited = std::chrono::steady_clock::now() - start;
  measured.set_value();
  release.join();
  EXPECT_TRUE(noReadingThreads());
  EXPECT_LT(waited, std::chrono::seconds(20));
}


// The reading thread keeps to the processors whose line trips to the consumer are short (within
// twice the shortest and three fifths of the longest), and only where some others are clearly far.
TEST(JsonReadAheadTest, TheReadingThreadKeepsToProcessorsNearTheConsumer) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> trips;
    std::vector<int> near;
  };
  const Case cases[] = {
      {"near and far", {{0, 400}, {1, 110}, {2, 390}, {3, 130}, {5, 215}, {6, 260}}, {1, 3, 5}},
      {"near ones within twice the shortest", {{0, 480}, {1, 110}, {2, 470}, {3, 200}, {5, 250}, {6, 230}}, {1, 3}},
      {"one near, the rest under three times as far", {{0, 431}, {6, 161}, {7, 350}, {9, 321}, {13, 460}}, {6}},
      {"a middle group between the near and the far", {{0, 481}, {1, 221}, {4, 230}, {6, 211}, {8, 441}, {11, 351}},
       {1, 4, 6}},
      {"the nearest reachable ones, where the consumer's neighbours are busy",
       {{0, 390}, {5, 231}, {6, 410}, {11, 400}, {12, 270}, {13, 221}}, {5, 13}},
      {"unmeasured ones are neither", {{0, -1}, {1, 100}, {2, -1}, {3, 420}}, {1}},
      {"all alike: nothing chosen", {{0, 260}, {1, 240}, {2, 340}, {3, 390}}, {}},
      {"the longest just under five thirds of the shortest", {{0, 200}, {1, 330}, {2, 300}}, {}},
      {"none measured", {{0, -1}, {1, -1}}, {}},
      {"none at all", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(processorsNear(c.trips), c.near) << c.what;
}

}  // namespace
}  // namespace corvane::module
