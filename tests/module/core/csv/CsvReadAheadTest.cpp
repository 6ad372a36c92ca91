// The streamed CSV read with its records (or, for a writer's sink, its lines) read ahead on a thread
// of their own, to the end or handed back to the consuming thread: the same records, warnings in the same order and failures at the
// same record as the read on the consuming thread, from bytes and from pipes fed at once, slowly
// or failing; and the reading thread stopped and joined when the records go or the execution ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "module/core/csv/CSVTestSupport.h"
#include "model/structure/MemberSink.h"
#include "module/core/csv/reader/parser/StreamingCSVParser.h"
#include "module/writer/BytePipe.h"
#include "support/CapturedLog.h"
#include "support/ReadAheadScope.h"

namespace corvane::module {
namespace {

using csvtest::CsvReading;
using Verdict = StreamingCSVParser::TrialVerdict;

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

using ReadAheadFrom = testing::ReadAheadFrom<StreamingCSVParser>;
using Parser = StreamingCSVParser;

int readingThreads() { return testing::threadsNamed("cv-csv-ahead"); }
bool noReadingThreads() { return testing::noThreadsNamed("cv-csv-ahead"); }

// A pipe fed from a thread in chunks with a pause after each; failing with "disk gone" after
// failAt bytes when given.
class Feeder {
 public:
  Feeder(std::string bytes, std::size_t chunk, std::chrono::microseconds pause, std::size_t failAt = std::string::npos)
      : ends_(BytePipe::make(65536)) {
    thread_ = std::thread([sink = ends_.sink, bytes = std::move(bytes), chunk, pause, failAt] {
      try {
        for (std::size_t at = 0; at < std::min(bytes.size(), failAt); at += chunk) {
          const std::size_t n = std::min({chunk, bytes.size() - at, failAt - at});
          sink->write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n));
          if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
        if (failAt != std::string::npos) {
          sink->fail(std::make_exception_ptr(std::runtime_error("disk gone")));
        } else {
          sink->close();
        }
      } catch (...) {
        sink->close();  // the reader closed its end
      }
    });
  }
  ~Feeder() {
    ends_.source->close();
    thread_.join();
  }
  Ref<core::InputStream> source() const { return ends_.source; }

 private:
  BytePipe::Ends ends_;
  std::thread thread_;
};

enum class From { Bytes, Pipe, SlowPipe, FailingPipe };

model::ValueRef readStreamed(CsvReading& reading, const std::string& input, From from, std::unique_ptr<Feeder>& feeder) {
  Ref<SourceProvider> source;
  if (from == From::Bytes) {
    source = reading.source(input, csvtest::Source::Streaming);
  } else {
    const bool slow = from == From::SlowPipe;
    feeder = std::make_unique<Feeder>(input, slow ? 97 : 8192, std::chrono::microseconds(slow ? 20 : 0),
                                      from == From::FailingPipe ? input.size() * 3 / 4 : std::string::npos);
    source = SourceProvider::apply(feeder->source(), platform::Charset::utf8());
  }
  return reading.reader(source, csvtest::Source::Streaming, {})->read("payload", reading.ctx());
}

// The walk's part of a transcript: each step (false at the end), then "end" or the failure, each
// warning written where it was logged, and what asking the records once more gives.
template <class Records>
void transcribe(Records& records, std::string& text, const std::function<void()>& warnings,
                const std::function<bool()>& step) {
  try {
    while (step()) {
    }
    warnings();
    text += "end\n";
  } catch (const std::exception& e) {
    warnings();
    text += std::string("failed: ") + e.what() + "\n";
  }
  try {
    text += records.hasNext() ? "more\n" : "no more\n";
  } catch (const std::exception& e) {
    text += std::string("failed again: ") + e.what() + "\n";
  }
}

// Every record, each warning where it was logged among them, the end or the failure, and what
// asking once more gives.
std::string transcript(const std::string& input, From from) {
  corvane::testing::CapturedLog log;
  CsvReading reading;
  std::unique_ptr<Feeder> feeder;
  const model::ValueRef root = readStreamed(reading, input, from, feeder);
  auto records = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
  std::string text;
  std::size_t logged = 0;
  const std::function<void()> warnings = [&] {
    const auto messages = log.messages();
    for (; logged < messages.size(); ++logged) text += "warning: " + messages[logged] + "\n";
  };
  transcribe(*records, text, warnings, [&] {
    if (!records->hasNext()) return false;
    warnings();
    text += reading.describeValue(records->next()) + "\n";
    return true;
  });
  return text;
}

// Records with a quoting oddity now and then (each a warning), quoted separators and line breaks,
// CRLF lines, long entries; an unclosed quote at the end.
std::string input(int count) {
  std::string text = "id,name,note\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i % 997 == 5) {
      text += n + ",\"odd" + n + "\"tail" + n + ",x\n";
    } else if (i % 13 == 0) {
      text += n + ",\"a,b\nc\",\"q\"\"" + n + "\"\r\n";
    } else if (i % 101 == 0) {
      text += n + "," + std::string(300, 'w') + ",\n";
    } else {
      text += n + ",user" + n + ",note" + n + "\n";
    }
  }
  return text + "last,\"unclosed";
}

TEST(CsvReadAheadTest, RecordsWarningsAndFailuresAreThoseOfTheReadOnTheConsumingThread) {
  const std::string text = input(20000);
  ASSERT_GT(text.size(), 400000u);
  for (const From from : {From::Bytes, From::Pipe, From::SlowPipe, From::FailingPipe}) {
    std::string expected;
    {
      ReadAheadFrom never(kNever);
      expected = transcript(text, from);
    }
    ASSERT_NE(expected.find("warning: Malformed CSV input"), std::string::npos);
    ASSERT_NE(expected.find(from == From::FailingPipe ? "failed: disk gone" : "warning: Quoted Entry was not closed"),
              std::string::npos);
    struct Setting {
      const char* name;
      std::int64_t from, trial;
      Verdict verdict;
      std::int64_t again;
    };
    const Setting settings[] = {
        {"ahead at once, to the end", 0, 0, Verdict::Keep, 0},
        {"ahead part way", 100000, 0, Verdict::Keep, 0},
        {"handed back after a trial", 0, 20000, Verdict::Stop, 0},
        {"handed back and tried again", 0, 20000, Verdict::Stop, 30000},
        {"kept and judged again", 0, 20000, Verdict::Keep, 30000},
        {"measured", 0, 20000, Verdict::Measured, 30000},
    };
    for (const Setting& s : settings) {
      ReadAheadFrom ahead(s.from, s.trial, s.verdict, s.again);
      EXPECT_EQ(transcript(text, from), expected) << s.name << ", from " << static_cast<int>(from);
    }
  }
}

// A writer's sink that takes text lines (the JSON writer's): every second line offered is taken,
// described from its keys and bytes as describeValue describes a record; the records the read
// answers instead are described as they are.
class LineSink final : public model::MemberSink {
 public:
  LineSink(CsvReading& reading, std::string& text, const std::function<void()>& warnings)
      : MemberSink(false, false, true), reading_(reading), text_(text), warnings_(warnings) {}
  bool takeMembers(std::span<const model::KeyValuePair>, const model::UnmadeValue*) override { return false; }
  bool takeTextLine(std::span<const model::ValueRef> keys, const std::uint8_t* line, std::span<const std::uint32_t> ends) override {
    if (offered_++ % 2 == 1) return false;
    warnings_();
    std::string record;
    std::uint32_t from = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const std::u16string field(line + from, line + ends[i]);
      record += (i == 0 ? "" : ",") + jsontest::JsonReading::quoted(model::ObjectSeq::nameOf(*keys[i], reading_.ctx()).name()) +
                ":" + jsontest::JsonReading::quoted(field);
      from = ends[i] + 1;
    }
    text_ += "{" + record + "}\n";
    ++taken_;
    return true;
  }
  int taken() const { return taken_; }

 private:
  CsvReading& reading_;
  std::string& text_;
  const std::function<void()>& warnings_;
  int offered_ = 0;
  int taken_ = 0;
};

// Lines a sink takes whole, long runs of them: now and then a line longer than a run of lines read
// ahead, a CRLF line, a quoted entry (which a scan by entries takes), a line of fewer fields, a
// field of UTF-8 text, a line whose field holds a quoted separator; an unclosed quote at the end.
std::string plainInput(int count) {
  std::string text = "id,name,note\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i % 4999 == 7) {
      text += n + "," + std::string(40000 + i % 5, 'l') + ",long\n";
    } else if (i % 613 == 11) {
      text += n + ",crlf" + n + ",x\r\n";
    } else if (i % 1201 == 13) {
      text += n + ",\"quoted" + n + "\",x\n";
    } else if (i % 1999 == 17) {
      text += n + ",short\n";
    } else if (i % 2503 == 19) {
      text += n + ",caf\xc3\xa9" + n + ",x\n";
    } else if (i % 3001 == 23) {
      text += n + ",\"a,b\",x\n";
    } else {
      text += n + ",user" + n + ",note" + n + "\n";
    }
  }
  return text + "last,\"unclosed";
}

// The most reading threads seen at once while it lives, looked for every 50 microseconds: a
// reading thread that scans a few lines between two records it hands back lives a moment only,
// which the consumer's own looks miss when it is slow (a sanitizer build on a busy machine).
class ReadingThreadWatch {
 public:
  ReadingThreadWatch()
      : watcher_([this] {
          while (!done_.load(std::memory_order_relaxed)) {
            most_.store(std::max(most_.load(std::memory_order_relaxed), readingThreads()), std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
        }) {}
  ~ReadingThreadWatch() { stop(); }
  int stop() {
    if (watcher_.joinable()) {
      done_.store(true, std::memory_order_relaxed);
      watcher_.join();
    }
    return most_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<int> most_{0};
  std::thread watcher_;
};

// The transcript of the walk over records->nextWrittenRun(sink), every so often a record taken
// with hasNext and next instead; the most reading threads seen at once.
std::string writtenTranscript(const std::string& text, From from, int& threads, int& taken) {
  corvane::testing::CapturedLog log;
  CsvReading reading;
  std::unique_ptr<Feeder> feeder;
  const model::ValueRef root = readStreamed(reading, text, from, feeder);
  auto records = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
  std::string seen;
  std::size_t logged = 0;
  const std::function<void()> warnings = [&] {
    const auto messages = log.messages();
    for (; logged < messages.size(); ++logged) seen += "warning: " + messages[logged] + "\n";
  };
  LineSink sink(reading, seen, warnings);
  threads = 0;
  ReadingThreadWatch watch;
  int answered = 0;
  transcribe(*records, seen, warnings, [&] {
    const model::ValueRef record = records->nextWrittenRun(sink);
    if (!record) return false;
    warnings();
    seen += reading.describeValue(record) + "\n";
    if (++answered % 7 == 0 && records->hasNext()) {
      warnings();
      seen += reading.describeValue(records->next()) + "\n";
    }
    return true;
  });
  threads = watch.stop();
  taken = sink.taken();
  return seen;
}

// Lines a sink takes: the transcript is that of the read without a sink, whether the lines are
// scanned on the consuming thread or read ahead in runs (handed back at each record not taken
// whole, and read ahead again at once or after the spacing).
TEST(CsvReadAheadTest, LinesASinkTakesAreTheRecordsOfTheReadWhetherScannedAheadOrNot) {
  struct Setting {
    const char* name;
    std::int64_t from, again;
    bool ahead;
  };
  const Setting settings[] = {
      {"never ahead", kNever, 0, false},
      {"ahead at once, again at once", 0, 0, true},
      {"ahead part way, again after the spacing", 100000, Parser::kReadAheadAgain, true},
  };
  for (const std::string& text : {input(20000), plainInput(30000)}) {
    for (const From from : {From::Bytes, From::Pipe, From::SlowPipe, From::FailingPipe}) {
      std::string expected;
      {
        ReadAheadFrom never(kNever);
        expected = transcript(text, from);
      }
      for (const Setting& s : settings) {
        SCOPED_TRACE(std::string(s.name) + ", from " + std::to_string(static_cast<int>(from)) + ", " +
                     std::to_string(text.size()) + " bytes");
        ReadAheadFrom ahead(s.from, 0, Verdict::Keep, s.again);
        int threads = 0;
        int taken = 0;
        EXPECT_EQ(writtenTranscript(text, from, threads, taken), expected);
        // (The slow pipe's windows are short: more lines there are scanned by entries.)
        EXPECT_GT(taken, from == From::SlowPipe ? 2000 : 5000);
        // (A reading thread fed at once may read every line between two of the watch's looks; one
        // fed slowly lives long enough to be seen.)
        if (!s.ahead) {
          EXPECT_EQ(threads, 0);
        } else if (from == From::SlowPipe && text.find("long") != std::string::npos) {
          EXPECT_GT(threads, 0);
        }
      }
    }
  }
}

// The free-core check of the trial: a measured trial on a machine with no processor to spare
// starts no reading thread (and, judged once, none later); on a quiet one it starts with the first
// record. The records are the same either way.
std::optional<core::RunQueue> overloaded() { return core::RunQueue{100000, 100000.0}; }
std::optional<core::RunQueue> quiet() { return core::RunQueue{1, 0.0}; }
struct RunQueueProbe {
  explicit RunQueueProbe(ReadAheadTrial::RunQueueProbe probe) { ReadAheadTrial::setRunQueueProbe(probe); }
  ~RunQueueProbe() { ReadAheadTrial::setRunQueueProbe(nullptr); }
};

TEST(CsvReadAheadTest, AMeasuredTrialWaitsForAProcessorToSpare) {
  const std::string text = input(20000);
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "overloaded" : "quiet");
    ReadAheadFrom ahead(0, 20000, Verdict::Measured, 0);
    RunQueueProbe probe(busy ? overloaded : quiet);
    CsvReading reading;
    std::unique_ptr<Feeder> feeder;
    const model::ValueRef root = readStreamed(reading, text, From::Pipe, feeder);
    auto records = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
    int count = 0;
    EXPECT_NE(reading.describeValue(records->next()).find("\"0\""), std::string::npos);
    EXPECT_EQ(readingThreads(), busy ? 0 : 1);
    for (++count; records->hasNext(); ++count) {
      records->next();
      if (busy && count == 15000) {
        EXPECT_EQ(readingThreads(), 0);
      }
    }
    EXPECT_EQ(count, 20001);  // (and the unclosed last one)
  }
  EXPECT_TRUE(noReadingThreads());
}

// A sink that takes no line: each record is answered.
class RefusingSink final : public model::MemberSink {
 public:
  RefusingSink() : MemberSink(false, false, true) {}
  bool takeMembers(std::span<const model::KeyValuePair>, const model::UnmadeValue*) override { return false; }
};

// Lines read ahead for a sink, measured (no verdict given): read ahead only while the machine is
// not busier than its processors, asked as the thread starts and again as the read goes on; the
// records are the same.
std::atomic<bool> machineBusy{false};
std::optional<core::RunQueue> busyOrQuiet() { return machineBusy ? overloaded() : quiet(); }

TEST(CsvReadAheadTest, LinesAreReadAheadOnlyWhileTheMachineIsNotBusierThanItsProcessors) {
  std::string text = "id,name,note\n";
  constexpr int kLines = 400000;
  for (int i = 0; i < kLines; ++i) text += std::to_string(i) + ",user" + std::to_string(i) + ",note\n";
  ASSERT_GT(text.size(), std::size_t(2 * Parser::kLinesCheck));
  enum class Load { Quiet, Busy, BusyLater };
  for (const Load load : {Load::Quiet, Load::Busy, Load::BusyLater}) {
    SCOPED_TRACE(static_cast<int>(load));
    ReadAheadFrom ahead(0, 20000, Verdict::Measured, 0);
    machineBusy = load == Load::Busy;
    RunQueueProbe probe(busyOrQuiet);
    CsvReading reading;
    std::unique_ptr<Feeder> feeder;
    const model::ValueRef root = readStreamed(reading, text, From::Pipe, feeder);
    auto records = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
    RefusingSink sink;
    int count = 0;
    while (const model::ValueRef record = records->nextWrittenRun(sink)) {
      if (count == 0) {
        EXPECT_EQ(readingThreads(), load == Load::Busy ? 0 : 1);
        if (load == Load::BusyLater) machineBusy = true;
      }
      if (count == kLines * 3 / 4 && load != Load::Quiet) {
        EXPECT_TRUE(noReadingThreads());
      }
      if (count == kLines - 1) {
        EXPECT_NE(reading.describeValue(record).find("\"user" + std::to_string(count) + "\""), std::string::npos);
      }
      ++count;
    }
    EXPECT_EQ(count, kLines);
  }
  machineBusy = false;
}

TEST(CsvReadAheadTest, TheReadingThreadStopsWhenTheRecordsGoOrTheExecutionEnds) {
  ReadAheadFrom ahead(0);
  // Records read ahead, and lines read ahead for a sink.
  for (const bool lines : {false, true}) {
    // (Lines with none the reading thread hands back, so that it is still reading.)
    std::string text = lines ? "id,name,note\n" : input(200000);
    for (int i = 0; lines && i < 200000; ++i) text += std::to_string(i) + ",user" + std::to_string(i) + ",note\n";
    for (const bool endExecution : {false, true}) {
      SCOPED_TRACE(std::string(endExecution ? "execution ended" : "records dropped") + (lines ? ", lines" : ", records"));
      CsvReading reading;
      std::unique_ptr<Feeder> feeder;
      model::ValueRef root = readStreamed(reading, text, From::Pipe, feeder);
      model::ValueIteratorRef records = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator();
      RefusingSink sink;
      for (int i = 0; i < 3; ++i) {
        const model::ValueRef record = lines ? records->nextWrittenRun(sink) : records->next();
        EXPECT_NE(reading.describeValue(record).find("\"" + std::to_string(i) + "\""), std::string::npos);
      }
      EXPECT_EQ(readingThreads(), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the queue fills up
      if (!endExecution) {
        records = nullptr;
        root = nullptr;
        EXPECT_TRUE(noReadingThreads());
        continue;
      }
      reading.ctx().close();
      EXPECT_TRUE(noReadingThreads());
      const int next = testing::readOnUntilClosed(3, 200000, [&] { return records->hasNext(); }, [&](int) { records->next(); });
      EXPECT_LT(next, 200000);
    }
  }
}

}  // namespace
}  // namespace corvane::module
