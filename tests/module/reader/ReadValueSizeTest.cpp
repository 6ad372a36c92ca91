// What a value read from a short text keeps once the read is over: about its content, not the
// reader's buffers (its window, its scratch, the first piece of the text's bytes, a block of
// places), whichever way the text comes: as a text held in memory, as bytes, as a text made of
// pieces (encoded to bytes for the reader).

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/structure/SliceCharSequence.h"
#include "model/structure/SubTextCharSequence.h"
#include "model/values/ArrayValue.h"
#include "model/values/Content.h"
#include "model/values/KeyValue.h"
#include "module/DataFormats.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::module {
namespace {

enum class Source { Text, Bytes, Pieces };

Ref<SourceProvider> sourceOf(const std::string& utf8, Source source) {
  switch (source) {
    case Source::Text:
      return SourceProvider::apply(core::toUtf16(utf8));
    case Source::Bytes:
      return SourceProvider::apply(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
    case Source::Pieces: {
      const std::u16string units = core::toUtf16(utf8);
      return SourceProvider::apply(model::TextRef(model::SliceCharSequence::concat(
          model::StringCharSequence::make(units.substr(0, 2)), model::StringCharSequence::make(units.substr(2)))));
    }
  }
  return nullptr;
}

// Many values read from short texts and kept: each holds a few kilobytes at most (it held 6 KB for a
// text, 20 to 60 KB for bytes: the reader's window and scratch, the text's first piece of 8 KB, a
// block of 256 places), reads as read, and a JSON value names its place once its reader is gone.
TEST(ReadValueSizeTest, ValuesReadFromShortTextsHoldAboutTheirContent) {
  testing::installTestRuntimeTypes();
  testing::TestContext context;
  model::EvaluationContext& ctx = *context.context;
  struct Case {
    const char* name;
    const DataFormat& format;
    Source source;
  };
  const Case cases[] = {
      {"json text", builtInFormat<kJsonDataFormat>(), Source::Text},
      {"json bytes", builtInFormat<kJsonDataFormat>(), Source::Bytes},
      {"json pieces", builtInFormat<kJsonDataFormat>(), Source::Pieces},
      {"csv text", builtInFormat<kCSVDataFormat>(), Source::Text},
      {"csv bytes", builtInFormat<kCSVDataFormat>(), Source::Bytes},
      {"csv pieces", builtInFormat<kCSVDataFormat>(), Source::Pieces},
  };
  constexpr int kValues = 400;
  const model::ValueRef key = model::MaterializedKeyValue::of("u");
  for (const Case& c : cases) {
    const bool json = &c.format == &builtInFormat<kJsonDataFormat>();
    const auto textOf = [&](int i) {
      const std::string u = "a" + std::to_string(i % 5);
      return json ? "{\"u\": \"" + u + "\"}" : "u\n" + u;
    };
    const auto readOne = [&](int i) {
      const model::ValueRef root = c.format.reader(sourceOf(textOf(i), c.source), ctx)->read("root", ctx);
      if (json) return root;
      return root->evaluate(ctx).as<model::ArraySeqRef>()->apply(0, ctx);
    };
    readOne(0);
    std::vector<model::ValueRef> kept;
    kept.reserve(kValues);
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kValues; ++i) kept.push_back(readOne(i));
    const std::size_t held = mallinfo2().uordblks - std::min(before, mallinfo2().uordblks);
    EXPECT_LT(held / kValues, std::size_t{4096}) << c.name;
    for (const int i : {0, 7, kValues - 1}) {
      const model::ValueRef u = kept[static_cast<std::size_t>(i)]->evaluate(ctx).as<model::ObjectSeqRef>()->selectValue(*key, ctx);
      ASSERT_NE(u, nullptr) << c.name;
      EXPECT_EQ(u->toString(), "a" + std::to_string(i % 5)) << c.name;
      if (json) {
        EXPECT_EQ(dynamic_cast<const JsonLocation&>(*u->location()).toString(), "index: 6 line: 1 column: 7") << c.name;
      }
    }
  }
}

// Records read from the lines of a text held whole (JSON lines split, each line read): a record's
// plain strings stand in the held text, not in copies, and it keeps some hundreds of bytes (it kept
// about 960: a copy of each string, a block sized for eight bytes a unit, its input in three
// objects); its strings read as read, and its places are named in the whole text's line.
TEST(ReadValueSizeTest, RecordsReadFromLinesOfAHeldTextKeepTheirStringsInIt) {
  testing::installTestRuntimeTypes();
  testing::TestContext context;
  model::EvaluationContext& ctx = *context.context;
  constexpr int kRecords = 2000;
  std::string lines;
  std::vector<std::size_t> starts;
  for (int i = 0; i < kRecords; ++i) {
    starts.push_back(lines.size());
    lines += "{\"user\": \"u" + std::to_string(i % 7) + "\", \"level\": \"error\", \"ms\": " + std::to_string(i) +
             ", \"msg\": \"alpha beta gamma delta epsilon zeta\"}\n";
  }
  starts.push_back(lines.size());
  const model::TextRef whole = model::StringCharSequence::make(core::toUtf16(lines));
  const std::u16string_view units = *whole->heldUnits();
  const auto lineAt = [&](int i) {
    const std::size_t from = starts[static_cast<std::size_t>(i)];
    return model::SubTextCharSequence::of(whole, units.substr(from, starts[static_cast<std::size_t>(i) + 1] - from - 1));
  };
  const auto readOne = [&](int i) {
    return builtInFormat<kJsonDataFormat>().reader(SourceProvider::apply(lineAt(i)), ctx)->read("line", ctx);
  };
  for (int i = 0; i < 64; ++i) readOne(i);
  std::vector<model::ValueRef> kept;
  kept.reserve(kRecords);
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < kRecords; ++i) kept.push_back(readOne(i));
  const std::size_t held = mallinfo2().uordblks - std::min(before, mallinfo2().uordblks);
  EXPECT_LT(held / kRecords, std::size_t{800});
  const model::ValueRef user = model::MaterializedKeyValue::of("user");
  const model::ValueRef msg = model::MaterializedKeyValue::of("msg");
  for (const int i : {0, 5, kRecords - 1}) {
    const model::ObjectSeqRef record = kept[static_cast<std::size_t>(i)]->evaluate(ctx).as<model::ObjectSeqRef>();
    const model::ValueRef u = record->selectValue(*user, ctx);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->toString(), "u" + std::to_string(i % 7));
    EXPECT_EQ(record->selectValue(*msg, ctx)->toString(), "alpha beta gamma delta epsilon zeta");
    const std::u16string_view read = *u->evaluate(ctx).asText()->heldUnits();
    EXPECT_TRUE(read.data() >= units.data() && read.data() + read.size() <= units.data() + units.size()) << i;
    EXPECT_EQ(dynamic_cast<const JsonLocation&>(*u->location()).toString(), "index: 9 line: 1 column: 10");
  }
}

// A form body's value holds its text and a view of each pair (where it starts, where its "=" stands): some tens of
// bytes a pair where a string, a key and a pair of their own took 390; its members are made as they are visited.
TEST(ReadValueSizeTest, AFormBodyHoldsItsTextAndAViewOfEachPair) {
  testing::installTestRuntimeTypes();
  testing::TestContext context;
  model::EvaluationContext& ctx = *context.context;
  constexpr int kPairs = 20000;
  std::string body;
  for (int i = 0; i < kPairs; ++i) body += i % 1000 == 7 ? "b%3D+" + std::to_string(i) + "=x+y&" : "a=123456&";
  model::ValueRef form;
  const std::size_t before = mallinfo2().uordblks;
  form = builtInFormat<kUrlEncodedDataFormat>().reader(sourceOf(body, Source::Bytes), ctx)->read("root", ctx);
  const std::size_t held = mallinfo2().uordblks - std::min(before, mallinfo2().uordblks);
  EXPECT_LT(held / kPairs, std::size_t{64});
  const model::ObjectSeqRef members = form->evaluate(ctx).as<model::ObjectSeqRef>();
  EXPECT_EQ(members->size(ctx), kPairs);
  const auto text = [&](const model::ValueRef& value) { return value->toString(); };
  const auto pairAt = [&](std::int64_t at) {
    const model::KeyValuePair pair = *members->apply(at, ctx);
    return pair.key()->evaluate(ctx).as<model::QualifiedName>().toString() + "=" + text(pair.value());
  };
  EXPECT_EQ(pairAt(0), "a=123456");
  EXPECT_EQ(pairAt(7), "b= 7=x y");
  EXPECT_EQ(pairAt(kPairs - 1), "a=123456");
  EXPECT_EQ(text(members->selectValue(*model::MaterializedKeyValue::of("b= 1007"), ctx)), "x y");
}

}  // namespace
}  // namespace corvane::module
