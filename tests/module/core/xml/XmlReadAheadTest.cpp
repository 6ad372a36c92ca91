// The streamed read with a read-once object's members read ahead on a thread of their own, to the
// end or handed back to the consuming thread: the same members, places and failures as the read
// on the consuming thread, with elements read whole, elements read on use and texts between them,
// from bytes and from a pipe; and the reading thread stopped and joined when the members go or the
// execution ends.
#include "module/core/xml/XmlTestSupport.h"

#include <chrono>
#include <limits>
#include <thread>

#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/core/xml/reader/memory/LazyXmlIterators.h"
#include "support/ReadAheadScope.h"

namespace corvane::module::xmltest::ahead {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
using Verdict = StreamedXmlDocument::TrialVerdict;
using ReadAheadFrom = testing::ReadAheadFrom<StreamedXmlDocument>;

bool noReadingThreads() { return testing::noThreadsNamed("cv-xml-ahead"); }

model::ValueRef unwrapped(XmlReading& reading, model::ValueRef value) {
  while (const auto* lazy = dynamic_cast<const model::WrapperValue*>(value.get())) value = lazy->value(reading.ctx());
  return value;
}

// Records under the root; every 40th longer than an element read whole (read on use) unless
// plain, a text between some (members of their own in mixed mode), a record with a fault when asked.
std::string records(int count, int faultAt = -1, bool faultInLong = false, bool plain = false) {
  std::string xml = "<?xml version=\"1.0\"?>\n<items region=\"n\">\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const bool longOne = !plain && i % 40 == 7;
    xml += "<item id=\"" + n + "\"><name>user" + n + "</name><dept>" + (i % 3 ? "eng" : "ops") + "</dept>";
    if (longOne) xml += "<note><p>" + std::string(9000, 'x') + "</p><q a=\"" + n + "\">&amp;" + n + "</q></note>";
    if (i == faultAt) {
      xml += faultInLong ? "<note><p>" + std::string(9000, 'y') + "</p><q>" + n + "</r></note></item>\n" : "</itme>\n";
      continue;
    }
    xml += "<active>" + std::string(i % 2 ? "true" : "false") + "</active></item>\n";
    if (i % 17 == 3) xml += "t" + n + "\n";
  }
  return xml + "</items>\n";
}

enum class Once { CollectionPath, ReadOnce };

model::ValueRef readMembersOf(XmlReading& reading, const std::string& xml, Source source, Once once) {
  Ref<Reader> reader = builtInFormat<kXmlDataFormat>().reader(reading.source(xml, source, platform::Charset::utf8()), reading.ctx());
  reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx());
  if (once == Once::CollectionPath) {
    reader->setOption(parser::UnknownLocation::ref(), "collectionPath", std::string("items"), reading.ctx());
  } else {
    dynamic_cast<ConfigurableStreaming&>(reader->settings()).markReadOnce();
  }
  const model::ValueRef document = reader->read("payload", reading.ctx());
  auto top = document->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->toIterator(reading.ctx());
  return unwrapped(reading, top->next().value());
}

// Every member with the place its value's location shows when it is taken; the end, or the
// failure with its place, and what asking once more gives.
std::string transcript(XmlReading& reading, const std::string& xml, Source source, Once once) {
  const model::ValueRef items = readMembersOf(reading, xml, source, once);
  EXPECT_NE(dynamic_cast<const StreamingXmlObjectValue*>(items.get()), nullptr);
  auto members = items->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->toIterator(reading.ctx());
  return testing::walkTranscript(members, [&](const model::KeyValuePair& pair) {
    const std::string place = pair.value()->location()->locationString();
    return reading.describeKey(*pair.key()) + " " + place + " " + reading.describeValue(pair.value()) + "\n";
  });
}

TEST(XmlReadAheadTest, MembersPlacesAndFailuresAreThoseOfTheReadOnTheConsumingThread) {
  const std::string documents[] = {
      records(600),
      records(600, 0),
      records(600, 500),
      records(600, 487, true),
      records(600).substr(0, 30000),
  };
  struct Setting {
    std::int64_t from;
    std::int64_t trial;
    Verdict verdict;
    std::int64_t again = 0;
  };
  // Read ahead from the start or later, to the end or handed back after a trial; or judged again
  // and again, started anew after each pause.
  const Setting settings[] = {{0, 0, Verdict::Keep},          {5000, 0, Verdict::Keep},
                              {0, 6000, Verdict::Stop},       {3000, 6000, Verdict::Stop, 9000},
                              {0, 6000, Verdict::Keep, 8000}};
  for (const bool mixed : {true, false}) {
    for (const Once once : {Once::CollectionPath, Once::ReadOnce}) {
      for (const std::string& xml : documents) {
        SCOPED_TRACE(xml.substr(0, 60) + (mixed ? " mixed" : " grouped") + (once == Once::ReadOnce ? " read once" : ""));
        std::string expected;
        {
          ReadAheadFrom never(kNever);
          XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
          expected = transcript(reading, xml, Source::Streaming, once);
        }
        for (const Setting& setting : settings) {
          for (const Source source : {Source::Streaming, Source::StreamedPipe}) {
            ReadAheadFrom ahead(setting.from, setting.trial, setting.verdict, setting.again);
            XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
            ASSERT_EQ(transcript(reading, xml, source, once), expected)
                << "from " << setting.from << ", trial " << setting.trial << ", again " << setting.again;
          }
        }
      }
    }
  }
}

// Judged not to pay, the read-ahead hands the parser back between two members: its thread ends,
// and the consumer reads the rest itself.
TEST(XmlReadAheadTest, AReadAheadThatDoesNotPayHandsTheParserBack) {
  ReadAheadFrom ahead(0, 20000, Verdict::Stop);
  XmlReading reading;
  const std::string xml = records(3000);
  auto members = readMembersOf(reading, xml, Source::StreamedPipe, Once::CollectionPath)
                     ->evaluate(reading.ctx())
                     .as<model::ObjectSeqRef>()
                     ->toIterator(reading.ctx());
  int count = 0;
  // Past what the queue and the reader's batch hold: the pause has been taken.
  for (; count < 1200; ++count) ASSERT_TRUE(members->hasNext() && members->next().key());
  EXPECT_TRUE(noReadingThreads());
  for (; members->hasNext(); ++count) members->next();
  EXPECT_GT(count, 3000);  // (the records and the texts between them)
}

// The records read ahead are let go on the consuming thread and destroyed by the reading one
// (with their blocks, a few records a block); what the consumer keeps of them (a leaf, a key, a
// whole record with its place) lives on past them, also once the thread and the members'
// iterator have ended, and reads as when kept on the consuming thread.
TEST(XmlReadAheadTest, WhatTheConsumerKeepsOfRecordsHandedBackLivesOn) {
  const std::string xml = records(3000, -1, false, true);
  for (const Once once : {Once::CollectionPath, Once::ReadOnce}) {
    SCOPED_TRACE(once == Once::ReadOnce ? "read once" : "collection path");
    const auto keptOf = [&](std::int64_t from) {
      ReadAheadFrom ahead(from);
      XmlReading reading;
      std::vector<model::ValueRef> kept;
      {
        auto members = readMembersOf(reading, xml, Source::StreamedPipe, once)
                           ->evaluate(reading.ctx())
                           .as<model::ObjectSeqRef>()
                           ->toIterator(reading.ctx());
        for (int i = 0; members->hasNext(); ++i) {
          const model::KeyValuePair pair = members->next();
          if (i % 5 == 1) kept.push_back(pair.key());
          if (i % 7 == 2) kept.push_back(pair.value());
          if (i % 3 != 0) continue;
          auto fields = pair.value()->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->toIterator(reading.ctx());
          kept.push_back(fields->next().value());
        }
      }
      EXPECT_TRUE(noReadingThreads());
      std::string text;
      for (const model::ValueRef& value : kept) {
        text += dynamic_cast<const model::KeyValue*>(value.get()) ? reading.describeKey(*value) : reading.describeValue(value);
        // (A record's place keeps the document, the members' iterator gone.)
        if (value->evaluate(reading.ctx()).getIf<model::ObjectSeqRef>()) text += " " + value->location()->locationString();
        text += "\n";
      }
      return text;
    };
    const std::string here = keptOf(kNever);
    EXPECT_NE(here.find("user2997"), std::string::npos);
    EXPECT_EQ(keptOf(0), here);
  }
}

// 3 MB of records through a pipe: a few members are taken, then the reading thread (its queue
// full meanwhile) is stopped and joined when the members go, or when the execution ends; after
// the end, what was not taken yet fails with the resource-closed error.
TEST(XmlReadAheadTest, TheReadingThreadStopsWhenTheMembersGoOrTheExecutionEnds) {
  ReadAheadFrom ahead(0);
  const std::string xml = records(40000, -1, false, true);
  ASSERT_GT(xml.size(), 3u << 20);
  for (const bool endExecution : {false, true}) {
    SCOPED_TRACE(endExecution ? "execution ended" : "members dropped");
    XmlReading reading;
    model::ValueRef items = readMembersOf(reading, xml, Source::StreamedPipe, Once::ReadOnce);
    model::PairIteratorRef members = items->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->toIterator(reading.ctx());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(reading.describeValue(members->next().value()).rfind("{name:\"user" + std::to_string(i) + "\"", 0), 0u);
    }
    EXPECT_EQ(testing::threadsNamed("cv-xml-ahead"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!endExecution) {
      members = nullptr;
      items = nullptr;
      EXPECT_TRUE(noReadingThreads());
      continue;
    }
    reading.ctx().close();
    EXPECT_TRUE(noReadingThreads());
    const int next = testing::readOnUntilClosed(3, 50000, [&] { return members->hasNext(); }, [&](int) { members->next(); });
    EXPECT_LT(next, 40000);
  }
}

}  // namespace
}  // namespace corvane::module::xmltest::ahead
