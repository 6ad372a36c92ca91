// An indexed JSON file document kept past the run that read it (as a module's lazy variable keeps
// it) is read by later runs, several at once: every run gets the document's values, and each read
// polls the time limit of the run that reads, never the first run's.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/values/HeldValues.h"
#include "model/values/KeyValue.h"
#include "module/core/json/JsonTestSupport.h"
#include "model/structure/SequenceProbes.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;
using jsontest::Strategy;

constexpr int kRecords = 600;

// Records whose names and notes are longer than the texts the index keeps by their raw form, so
// that every visit reads them from the input.
std::string nameOf(int i) { return "record number " + std::to_string(i) + " of a kept document"; }
std::string noteOf(int i) { return "note " + std::to_string(i * 7) + " " + std::string(static_cast<std::size_t>(i % 50), 'n'); }

std::string records() {
  std::string text = "{\"records\": [";
  for (int i = 0; i < kRecords; ++i) {
    text += (i ? ",\n" : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"name\": \"" + nameOf(i) +
            "\", \"note\": \"" + noteOf(i) + "\", \"score\": " + std::to_string(i) + ".5}";
  }
  return text + "], \"long\": [\"" + std::string(300000, 'x') + "\"]}";
}

model::ValueRef member(const model::ValueRef& object, const char* name, model::EvaluationContext& ctx) {
  auto found = object->evaluate(ctx).as<model::ObjectSeqRef>()->selectKeyValue(*model::MaterializedKeyValue::of(name), ctx);
  return found ? found->value() : nullptr;
}

std::string textOf(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return core::toUtf8(value->evaluate(ctx).as<model::TextRef>()->text());
}

// The long text, a value made anew (and read from the input) at each call.
std::string longText(const model::ValueRef& root, model::EvaluationContext& ctx) {
  return textOf(member(root, "long", ctx)->evaluate(ctx).as<model::ArraySeqRef>()->apply(0, ctx), ctx);
}

// The document read under a first run's context, the index spilled to files (so that its reads go
// through the arrays' read buffers too) or in memory.
class KeptIndexedJsonTest : public ::testing::TestWithParam<bool> {
 protected:
  KeptIndexedJsonTest()
      : first(makeRef<testing::CountingCpuLimitService>()),
        firstRun(GetParam() ? std::make_unique<testing::CpuCountingContext>(first, testing::TestContext::Properties{{"com.ostrandel.cv.indexsize", "64"}})
                            : std::make_unique<testing::CpuCountingContext>(first)) {}

  // The document, read as a file by the first run: the reader takes that run's limit.
  model::ValueRef read() {
    Ref<Reader> reader = builtInFormat<kJsonDataFormat>().reader(reading.source(records(), Strategy::Indexed), ctx());
    return reader->read("payload", ctx());
  }
  model::EvaluationContext& ctx() { return *firstRun->context; }

  Ref<testing::CountingCpuLimitService> first;
  std::unique_ptr<testing::CpuCountingContext> firstRun;
  JsonReading reading;
};

TEST_P(KeptIndexedJsonTest, RunsOnSeveralThreadsReadTheDocumentAtOnce) {
  const model::ValueRef root = read();
  const model::ValueRef list = member(root, "records", ctx());
  std::atomic<int> wrong{0};
  testing::runTogether(8, [&](int t) {
    testing::TestContext run;  // a later run of its own on each thread
    model::EvaluationContext& ctx = *run.context;
    const model::ArraySeqRef seq = list->evaluate(ctx).as<model::ArraySeqRef>();
    for (int step = 0; step < 3 * kRecords; ++step) {
      const int i = (step * 7919 + t * 131) % kRecords;
      const model::ValueRef record = seq->apply(i, ctx);
      const bool right = member(record, "id", ctx)->evaluate(ctx).asNumber().toString() == std::to_string(i) &&
                         textOf(member(record, "name", ctx), ctx) == nameOf(i) &&
                         textOf(member(record, "note", ctx), ctx) == noteOf(i) &&
                         member(record, "score", ctx)->evaluate(ctx).asNumber().toString() == std::to_string(i) + ".5";
      if (!right) wrong.fetch_add(1);
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

// The records kept by their positions (a grouping or sort of each run) and remade, their members
// read from the tokens, by every run at once.
TEST_P(KeptIndexedJsonTest, RunsOnSeveralThreadsReadHeldRecordsAtOnce) {
  const model::ValueRef root = read();
  const model::ValueRef list = member(root, "records", ctx());
  std::vector<std::uint32_t> positions;
  model::ValueRef anchor;
  const model::HeldValues* holder = list->evaluate(ctx()).as<model::ArraySeqRef>()->heldElements(positions, anchor);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(positions.size(), static_cast<std::size_t>(kRecords));
  const model::ValueRef id = model::MaterializedKeyValue::of("id");
  const model::ValueRef name = model::MaterializedKeyValue::of("name");
  const model::ValueRef score = model::MaterializedKeyValue::of("score");
  std::atomic<int> wrong{0};
  testing::runTogether(8, [&](int t) {
    testing::TestContext run;
    model::EvaluationContext& ctx = *run.context;
    std::vector<std::uint32_t> scores;
    if (!holder->heldMemberPositions(positions, *score, scores, ctx)) wrong.fetch_add(1);
    for (int step = 0; step < 3 * kRecords && scores.size() == positions.size(); ++step) {
      const int i = (step * 7919 + t * 131) % kRecords;
      const model::ValueRef record = holder->heldValueAt(positions[static_cast<std::size_t>(i)]);
      std::int64_t whole = -1;
      model::Number number;
      const bool right = holder->heldWholeNumberAt(positions[static_cast<std::size_t>(i)], *id, nullptr, whole, ctx) && whole == i &&
                         textOf(holder->heldMemberAt(positions[static_cast<std::size_t>(i)], *name, ctx), ctx) == nameOf(i) &&
                         textOf(member(record, "note", ctx), ctx) == noteOf(i) &&
                         holder->heldNumberAt(scores[static_cast<std::size_t>(i)], number) &&
                         number.toString() == std::to_string(i) + ".5";
      if (!right) wrong.fetch_add(1);
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

TEST_P(KeptIndexedJsonTest, AReadPollsTheLimitOfTheRunThatReads) {
  const model::ValueRef root = read();
  ASSERT_EQ(longText(root, ctx()).size(), 300000u);
  const int firstChecks = first->checks.load();

  // A later run's long read asks that run's limit, and the first run's limit no more.
  auto later = makeRef<testing::CountingCpuLimitService>();
  testing::CpuCountingContext laterRun(later);
  EXPECT_EQ(longText(root, *laterRun.context).size(), 300000u);
  EXPECT_GT(later->checks.load(), 0);
  EXPECT_EQ(first->checks.load(), firstChecks);

  // A later run whose budget is spent fails inside the read.
  testing::CpuCountingContext spentRun(makeRef<testing::CountingCpuLimitService>(1));
  EXPECT_THROW(longText(root, *spentRun.context), core::ExecutionTimeOutException);
  EXPECT_EQ(first->checks.load(), firstChecks);
}

INSTANTIATE_TEST_SUITE_P(IndexInMemoryOrSpilled, KeptIndexedJsonTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "spilled" : "in_memory"; });

}  // namespace
}  // namespace corvane::module
