// An indexed XML file document kept past the run that read it (as a module's lazy variable keeps
// it) is read by later runs, several at once: every run gets the document's values, and each walk
// of an element's tokens polls the time limit of the run that reads, never the first run's.
#include <atomic>
#include <memory>
#include <string>

#include "core/exception/ExecutionException.h"
#include "model/structure/SequenceProbes.h"
#include "module/core/xml/XmlTestSupport.h"
#include "module/core/xml/reader/held/HeldXml.h"

namespace corvane::module::xmltest {
namespace {

constexpr int kRecords = 400;

std::string nameOf(int i) { return "record number " + std::to_string(i) + " of a kept document"; }
std::string noteOf(int i) { return "note " + std::to_string(i * 7) + " &amp; " + std::string(static_cast<std::size_t>(i % 50), 'n'); }

// Records that are views (their tags have children), keyed by an attribute each, with a text that
// needs unescaping; then a long text, and many leaves (a walk of the document polls the limit).
std::string records() {
  std::string text = "<doc>";
  for (int i = 0; i < kRecords; ++i) {
    text += "<record id=\"" + std::to_string(i) + "\"><name>" + nameOf(i) + "</name><note>" + noteOf(i) +
            "</note><tags><tag>t" + std::to_string(i % 5) + "</tag><tag>u" + std::to_string(i) + "</tag></tags></record>\n";
  }
  text += "<long>" + std::string(300000, 'x') + "</long><many>";
  for (int i = 0; i < 6000; ++i) text += "<m>" + std::to_string(i) + "</m>";
  return text + "</many></doc>";
}

std::string text(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return core::toUtf8(value->evaluate(ctx).asText()->text());
}

model::ValueRef member(const model::ValueRef& object, const char* name, model::EvaluationContext& ctx) {
  auto found = object->evaluate(ctx).as<model::ObjectSeqRef>()->selectKeyValue(*model::MaterializedKeyValue::of(name), ctx);
  return found ? found->value() : nullptr;
}

// Whether the record at the index of the document's members reads as the document holds it.
bool recordReads(const model::ObjectSeqRef& doc, int i, model::EvaluationContext& ctx) {
  const std::optional<model::KeyValuePair> pair = doc->apply(i, ctx);
  if (!pair) return false;
  const auto* key = dynamic_cast<const model::KeyValue*>(pair->key().get());
  if (!key || !key->attributes()) return false;
  auto attributes = key->attributes()->evaluate(ctx).as<model::NameSeqRef>()->toIterator();
  if (!attributes->hasNext() || text(attributes->next().value(), ctx) != std::to_string(i)) return false;
  const model::ValueRef record = pair->value();
  const model::ValueRef tags = member(record, "tags", ctx);
  const model::ObjectSeqRef tagSeq = tags->evaluate(ctx).as<model::ObjectSeqRef>();
  return text(member(record, "name", ctx), ctx) == nameOf(i) &&
         text(member(record, "note", ctx), ctx) == "note " + std::to_string(i * 7) + " & " + std::string(static_cast<std::size_t>(i % 50), 'n') &&
         tagSeq->size(ctx) == 2 && text(tagSeq->apply(0, ctx)->value(), ctx) == "t" + std::to_string(i % 5) &&
         text(tagSeq->apply(1, ctx)->value(), ctx) == "u" + std::to_string(i);
}

// The document read as a file by a first run, the tokens spilled to a file or in memory.
class KeptIndexedXmlTest : public ::testing::TestWithParam<bool> {
 protected:
  KeptIndexedXmlTest()
      : first(makeRef<corvane::testing::CountingCpuLimitService>()),
        firstRun(GetParam() ? std::make_unique<corvane::testing::CpuCountingContext>(
                                  first, corvane::testing::TestContext::Properties{{"com.ostrandel.cv.indexsize", "64"}})
                            : std::make_unique<corvane::testing::CpuCountingContext>(first)) {}

  model::ValueRef read() {
    Ref<Reader> reader = builtInFormat<kXmlDataFormat>().reader(files.source(records(), Source::File, platform::Charset::utf8()), ctx());
    reader->setOption(parser::UnknownLocation::ref(), "indexedReader", true, ctx());
    const model::ValueRef root = reader->read("payload", ctx());
    EXPECT_NE(dynamic_cast<const HeldXmlObject*>(member(root, "doc", ctx()).get()), nullptr) << "not the indexed read";
    return root;
  }
  model::EvaluationContext& ctx() { return *firstRun->context; }

  Ref<corvane::testing::CountingCpuLimitService> first;
  std::unique_ptr<corvane::testing::CpuCountingContext> firstRun;
  XmlReading files;
};

TEST_P(KeptIndexedXmlTest, RunsOnSeveralThreadsReadTheDocumentAtOnce) {
  const model::ValueRef doc = member(read(), "doc", ctx());
  std::atomic<int> wrong{0};
  corvane::testing::runTogether(8, [&](int t) {
    corvane::testing::TestContext run;  // a later run of its own on each thread
    model::EvaluationContext& ctx = *run.context;
    for (int step = 0; step < kRecords; ++step) {
      // The members of the document made anew by some visits, shared from the last by others.
      const model::ObjectSeqRef members = doc->evaluate(ctx).as<model::ObjectSeqRef>();
      const int i = (step * 7919 + t * 131) % kRecords;
      if (!recordReads(members, i, ctx)) wrong.fetch_add(1);
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

TEST_P(KeptIndexedXmlTest, AWalkPollsTheLimitOfTheRunThatReads) {
  const model::ValueRef doc = member(read(), "doc", ctx());
  ASSERT_EQ(text(member(doc, "long", ctx()), ctx()).size(), 300000u);
  const int firstChecks = first->checks.load();

  // A later run's walk of the document asks that run's limit, and the first run's limit no more.
  auto later = makeRef<corvane::testing::CountingCpuLimitService>();
  corvane::testing::CpuCountingContext laterRun(later);
  EXPECT_TRUE(recordReads(doc->evaluate(*laterRun.context).as<model::ObjectSeqRef>(), 7, *laterRun.context));
  EXPECT_GT(later->checks.load(), 0);
  EXPECT_EQ(first->checks.load(), firstChecks);

  // A later run whose budget is spent fails inside the walk; the document reads on after it.
  corvane::testing::CpuCountingContext spentRun(makeRef<corvane::testing::CountingCpuLimitService>(1));
  EXPECT_THROW(doc->evaluate(*spentRun.context), core::ExecutionTimeOutException);
  EXPECT_EQ(first->checks.load(), firstChecks);
  corvane::testing::TestContext unlimited;
  model::EvaluationContext& free = *unlimited.context;
  for (int i = 0; i < kRecords; ++i) EXPECT_TRUE(recordReads(doc->evaluate(free).as<model::ObjectSeqRef>(), i, free)) << i;
  EXPECT_EQ(text(member(member(doc, "many", free), "m", free), free), "0");
}

INSTANTIATE_TEST_SUITE_P(TokensInMemoryOrSpilled, KeptIndexedXmlTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "spilled" : "in_memory"; });

}  // namespace
}  // namespace corvane::module::xmltest
