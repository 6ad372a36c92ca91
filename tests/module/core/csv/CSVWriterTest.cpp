/*
 * Pins the exact text that the CSV writer makes from values built in memory, from records read
 * from CSV, and from new objects holding such records' fields, and checks that the reader restores
 * what was written. Small helpers build the values, and CsvReading does both the reading and the
 * writing. Because its write puts a failure message before the output, an unexpected failure shows
 * up as a mismatch with the expected text. Where a value was read first, the same CsvReading
 * writes it, so both steps share one context.
 */
#include <gtest/gtest.h>

#include "core/Casting.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/core/csv/CSVTestSupport.h"

namespace corvane::module {
namespace {

using csvtest::CsvReading;
using csvtest::Options;

model::ValueRef text(const char* t) { return model::StringValue::fromUtf8(t); }
model::ValueRef number(std::int64_t n) { return model::NumberValue::apply(n); }
// Members stay a list of pairs, not a map, so order and repeated keys survive; the case with two
// "a,b" columns relies on that.
model::ValueRef object(std::vector<std::pair<const char*, model::ValueRef>> members) {
  std::vector<model::KeyValuePair> pairs;
  for (auto& [key, value] : members) pairs.emplace_back(model::MaterializedKeyValue::of(key), std::move(value));
  return model::ObjectValues::of(std::move(pairs));
}
model::ValueRef array(std::vector<model::ValueRef> items) { return model::ArrayValues::of(std::move(items)); }

// The header comes from the first object's keys, and later records are written by position, not by
// name: {b:3, c:4, d:5} under the header a,b gives 3,4,5, one field more than there are columns. A
// null becomes an empty field, and an empty array gives no output, not even a header.
TEST(CSVWriter, GoldenOutputs) {
  const model::ValueRef two = array({object({{"a", number(1)}, {"b", text("x")}}), object({{"a", number(2)}, {"b", text("y")}})});
  struct Case {
    model::ValueRef value;
    Options options;
    std::string expected;
  };
  // Unquoted values have the separator, line feed and escape character escaped, so "a,b" becomes
  // a\,b. Quoted values keep separators and line feeds as they are and escape the quote. An empty
  // quote string leaves values bare although quoteValues is set, and the quoted header uses double
  // quotes even where the quote option is an apostrophe.
  const Case cases[] = {
      {two, {}, "a,b\n1,x\n2,y\n"},
      {two, {{"header", false}}, "1,x\n2,y\n"},
      {two, {{"lineSeparator", std::string("\r\n")}}, "a,b\r\n1,x\r\n2,y\r\n"},
      {object({{"a", number(1)}}), {}, "a\n1\n"},
      {array({}), {}, ""},
      {array({object({{"a", number(1)}, {"b", number(2)}}), object({{"b", number(3)}, {"c", number(4)}, {"d", number(5)}})}),
       {},
       "a,b\n1,2\n3,4,5\n"},
      {object({{"a", text("a,b")}, {"b", text("l\nf")}, {"c", model::NullValue::instance()}}), {}, "a,b,c\na\\,b,l\\\nf,\n"},
      {object({{"a", text("a,b")}, {"b", text("l\nf")}, {"c", model::NullValue::instance()}}),
       {{"quoteValues", true}},
       "a,b,c\n\"a,b\",\"l\nf\",\"\"\n"},
      {object({{"a", text("x")}}), {{"quoteValues", true}, {"quote", std::string("")}}, "a\nx\n"},
      {object({{"a,b", text("x")}, {"a,b", text("y")}}),
       {{"quoteHeader", true}, {"quote", std::string("'")}},
       "\"a,b\",\"a,b\"\nx,y\n"},
      {object({{"a", text("say \"hi\"")}}), {{"quoteValues", true}}, "a\n\"say \\\"hi\\\"\"\n"},
      // A line is tested for escapes whole: a field needing one among plain ones, first, last,
      // in lines shorter and longer than sixteen characters.
      {object({{"a", text("a plain text of some length")}, {"b", text("x")}, {"c", text("ends in a comma,")}}),
       {},
       "a,b,c\na plain text of some length,x,ends in a comma\\,\n"},
      {object({{"a", text("\\")}, {"b", text("y")}}), {}, "a,b\n\\\\,y\n"},
      {object({{"a", text("one, two")}, {"b", text("a plain text of some length")}}),
       {{"quoteValues", true}},
       "a,b\n\"one, two\",\"a plain text of some length\"\n"},
      {object({{"a", text("x")}, {"b", text("a plain text, \"quoted\"")}}),
       {{"quoteValues", true}},
       "a,b\n\"x\",\"a plain text, \\\"quoted\\\"\"\n"},
      {object({{"a", text("x;y")}, {"b", text("a plain text, not escaped")}}),
       {{"separator", std::string(";")}},
       "a;b\nx\\;y;a plain text, not escaped\n"},
  };
  for (const Case& c : cases) {
    // A new context for each case, so options and state of one write cannot reach the next, though
    // several cases share the value built above.
    CsvReading writing;
    EXPECT_EQ(writing.write(c.value, c.options), c.expected);
  }
}

TEST(CSVWriter, RefusesWhatHasNoCsvForm) {
  CsvReading writing;
  EXPECT_NE(writing.write(text("x")).find("CSV Structure should be either an `Array<Object>` or an `Object` but got String"),
            std::string::npos);
  // The first record is valid and only the second holds an object as a field, so the failure has
  // to come from coercing a field, not from the check of the outer structure. The message is
  // searched for, since output may follow it.
  const std::string nested = writing.write(array({object({{"a", number(1)}}), object({{"a", object({{"b", number(1)}})}})}));
  EXPECT_NE(nested.find("Cannot coerce Object to String"), std::string::npos) << nested;
}

// A record read from CSV is written from its field texts: each is escaped by the writer's options,
// whatever the reader's were.
TEST(CSVWriter, WritesRecordsReadFromCsvByItsOwnOptions) {
  struct Case {
    Options readOptions;
    Options writeOptions;
    std::string input;
    std::string expected;
  };
  // In the second case the reader splits at semicolons, so x,y is a single field; the writer
  // separates by commas and must escape it as x\,y. The field q; was quoted in the input but needs
  // neither quote nor escape in the output. Copying the input's raw text would fail both.
  const Case cases[] = {
      {{}, {}, "a,b\nx,y\n", "a,b\nx,y\n"},
      {{{"separator", std::string(";")}}, {}, "a;b\nx,y;z\n\"q;\";\n", "a,b\nx\\,y,z\nq;,\n"},
      {{}, {{"separator", std::string(";")}}, "a,b\nx;y,z\n", "a;b\nx\\;y;z\n"},
      {{}, {{"quoteValues", true}}, "a,b\n\"x,\\\"\",y\n", "a,b\n\"x,\\\"\",\"y\"\n"},
      {{}, {}, "a,b,c\nlonger than sixteen units,\"l\nf\",\"\\\\\"\n",
       "a,b,c\nlonger than sixteen units,l\\\nf,\\\\\n"},
  };
  for (const Case& c : cases) {
    // One source kind for each of the two parsers, since the writer takes field texts from records
    // of either.
    for (const auto kind : {csvtest::Source::Text, csvtest::Source::File}) {
      CsvReading reading;
      EXPECT_EQ(reading.write(reading.read(c.input, kind, c.readOptions), c.writeOptions), c.expected)
          << c.input << " " << csvtest::nameOf(kind);
    }
  }
}

// A projection of records read from CSV (new objects over the records' field values) is written as
// the records themselves are: escaped by the writer's options, whether a line needs an escape or
// not, however long, however many fields.
TEST(CSVWriter, WritesProjectionsOfReadFieldsAsTheRecords) {
  // With its separator, second field and line feed this makes a line of 1103 characters, well
  // beyond the lengths tried around 1024 below.
  const std::string wide(1100, 'w');
  std::string many = "c0";
  std::string manyLine = "0";
  // Starts at 1 because column 0 is already in both strings; the result is 17 fields, c0 to c16
  // with the values 0 to 16.
  for (int i = 1; i < 17; ++i) {
    many += ",c" + std::to_string(i);
    manyLine += "," + std::to_string(i);
  }
  struct Case {
    Options writeOptions;
    std::string input;
    std::string expected;
  };
  // The long lines sit around 1024 characters. 1023 letters and the first comma fill 1024, leaving
  // two empty fields and a text of 30 beyond; 1022 letters with a comma and line feed, and 1021
  // with a comma, x and line feed, each make exactly 1024. Keep these sums when changing a case,
  // or the edge is no longer tested.
  const Case cases[] = {
      {{}, "a,b,c\nx,,a field of more than eight\n,y,\n", "a,b,c\nx,,a field of more than eight\n,y,\n"},
      {{{"lineSeparator", std::string("\r\n")}}, "a,b\nx,y\n", "a,b\r\nx,y\r\n"},
      {{}, "a,b\nplain,\"a,b\"\n\"l\nf\",\"\\\\\"\n", "a,b\nplain,a\\,b\nl\\\nf,\\\\\n"},
      {{{"separator", std::string(";")}}, "a,b\nx;y,z\nx,y\n", "a;b\nx\\;y;z\nx;y\n"},
      {{{"quoteValues", true}}, "a,b\nx,\"y,\"\n", "a,b\n\"x\",\"y,\"\n"},
      {{}, "a,b\n" + wide + ",x\n", "a,b\n" + wide + ",x\n"},
      // Lines of about the most the writer makes in place: fields past it, empty or not.
      {{}, "a,b,c,d\n" + std::string(1023, 'w') + ",,," + std::string(30, 'y') + "\n",
       "a,b,c,d\n" + std::string(1023, 'w') + ",,," + std::string(30, 'y') + "\n"},
      {{}, "a,b\n" + std::string(1022, 'w') + ",\n", "a,b\n" + std::string(1022, 'w') + ",\n"},
      {{}, "a,b\n" + std::string(1021, 'w') + ",x\n", "a,b\n" + std::string(1021, 'w') + ",x\n"},
      {{}, many + "\n" + manyLine + "\n", many + "\n" + manyLine + "\n"},
  };
  for (const Case& c : cases) {
    CsvReading reading;
    model::EvaluationContext& ctx = reading.ctx();
    const model::ValueRef records = reading.read(c.input, csvtest::Source::Text);
    std::vector<model::ValueRef> projected;
    const model::ValueIteratorRef each = records->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
    while (each->hasNext()) {
      const model::ValueRef record = each->next();
      std::vector<model::KeyValuePair> pairs;
      // Keys and values are passed on as the record gives them, not turned into new strings, so
      // the writer still meets field values that came from the CSV reader, now inside another
      // object.
      model::forEachPair(*record->evaluate(ctx).as<model::ObjectSeqRef>(), ctx,
                         [&](const model::KeyValuePair& pair) { pairs.emplace_back(pair.key(), pair.value()); });
      // The choice of sequence matters: the assertion after it stops the test if the members are
      // not held in place, since equal output alone would not show which form was written.
      projected.push_back(model::ObjectValues::of(model::InlineArrayObjectSeq::of(std::move(pairs))));
      // The members held in place, as a projection's are.
      ASSERT_NE(core::dynCast<const model::InPlaceObjectSeq>(projected.back()->evaluate(ctx).as<model::ObjectSeqRef>().get()),
                nullptr);
    }
    // Written through the CsvReading that read the records, because the projected values still
    // refer to what its context read.
    EXPECT_EQ(reading.write(array(std::move(projected)), c.writeOptions), c.expected) << c.input;
  }
}

// What the writer writes, the reader reads back as it was.
TEST(CSVWriter, RoundTripsThroughTheReader) {
  // One record gathers what is hard to keep: separator, quotes, a backslash, a leading space and a
  // CR LF inside a field.
  const model::ValueRef records = array({object({{"a", text("x,\"y\"\\")}, {"b", text(" lead\r\nend")}})});
  // Three ways to protect the same text: escapes alone, quotes with the default escape, and quotes
  // with the quote itself as escape, where a quote inside a value is doubled.
  for (const Options& options : {Options{}, Options{{"quoteValues", true}}, Options{{"quoteValues", true}, {"escape", std::string("\"")}}}) {
    CsvReading reading;
    const std::string written = reading.write(records, options);
    for (const auto kind : {csvtest::Source::Text, csvtest::Source::File}) {
      Options readOptions;
      for (const auto& option : options) {
        // The reader has to know a changed escape to undo it; quoteValues is not passed on, as
        // quoted entries are recognised without it.
        if (option.first == "escape") readOptions.push_back(option);
      }
      // One expected description serves all option sets, since the options may change the written
      // form but not the values read back.
      EXPECT_EQ(reading.describe(written, kind, readOptions), R"([{"a":"x,\u0022y\u0022\u005c","b":" lead\u000d\u000aend"}])")
          << written;
      // Records read from CSV are written from their field texts: the same text again.
      EXPECT_EQ(reading.write(reading.read(written, kind, readOptions), options), written) << csvtest::nameOf(kind);
    }
  }
}

}  // namespace
}  // namespace corvane::module
