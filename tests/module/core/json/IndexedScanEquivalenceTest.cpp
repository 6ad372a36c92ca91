// The indexed pass's bulk steps (runs found sixteen bytes at a time, straight from the buffer)
// against its character-wise steps: over random, mutated and cut-off documents, from text and
// from a file, with the index in memory and spilled, both give the same tokens and location
// caches, or the same failure at the same position.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "core/Utf.h"
#include "module/core/json/JsonTestSupport.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/core/json/reader/indexed/IndexedJsonParser.h"
#include "module/reader/UTF8StreamSourceReader.h"
#include "parser/exception/LocatableException.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;

// The pass over the document as text: every token and cache list, or the failure and its place.
std::string passOf(JsonReading& reading, const std::string& document, bool fromFile, bool bulk, bool readAhead = true) {
  Ref<SourceReader> input;
  if (fromFile) {
    const auto file = reading.temp.path() / "scan.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << document;
    input = SourceReader::apply(*SourceProvider::apply(file), nullptr, reading.ctx());
  } else {
    input = makeRef<StringSourceReader>(core::toUtf16(document));
  }
  std::string out;
  try {
    IndexedJsonParser parser("payload", input, reading.ctx());
    if (!bulk) parser.characterWise();
    if (!readAhead) parser.withoutReadAhead();
    auto [tokens, caches] = parser.tokens();
    for (std::int64_t i = 0; i < tokens->length(); ++i) {
      const Token t = tokens->apply(i);
      out += std::to_string(t.offset) + ":" + std::to_string(t.header) + " ";
    }
    for (std::int32_t depth = 0; depth < caches->size(); ++depth) out += "\n" + LocationCache::text(caches->apply(depth));
  } catch (const parser::LocatableException& e) {
    out = "failure: " + e.message();
    if (const auto* at = dynamic_cast<const JsonLocation*>(e.location().get())) out += " @" + std::to_string(at->index());
  } catch (const std::exception& e) {
    out = std::string("failure: ") + e.what();
  }
  return out;
}

// (A reading of its own for each document: the context keeps what its passes made until it ends.)
// With the index in memory, and moved to its file after a few tokens, where the bulk steps
// write their tokens big-endian into the file's write buffer.
void expectSamePass(const std::string& document) {
  for (const char* indexSize : {"2000000000", "64"}) {
    JsonReading reading({{"com.ostrandel.cv.indexsize", indexSize}});
    for (const bool fromFile : {false, true}) {
      const std::string bulk = passOf(reading, document, fromFile, true);
      const std::string characterWise = passOf(reading, document, fromFile, false);
      ASSERT_EQ(bulk, characterWise) << (fromFile ? "file: " : "text: ") << "index size " << indexSize << ": " << document;
    }
  }
}

// Random documents with what the bulk steps treat specially: names and strings of every length
// (so that their ends fall at every place of a 16-byte step), escapes and runs of backslashes,
// non-ASCII text, numbers of every shape, literals, blanks, empty and nested containers.
class DocumentMaker {
 public:
  explicit DocumentMaker(std::uint32_t seed) : random_(seed) {}

  // An array of values, long enough for the bulk steps (which take a step only with 64 bytes
  // ahead) to take part; now and then a value alone.
  std::string document() {
    std::string out;
    if (below(8) == 0) {
      value(out, 0);
      return out;
    }
    out += '[';
    while (out.size() < 200) {
      if (out.size() > 1) out += ',';
      value(out, 1);
    }
    out += ']';
    return out;
  }

  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

 private:
  void blanks(std::string& out) {
    static const char* const kBlanks[] = {"", "", "", " ", "\n", "\t ", "\r\n  ", "                    "};
    out += kBlanks[below(8)];
  }
  void text(std::string& out) {
    const int length = below(4) == 0 ? below(80) : below(12);
    for (int i = 0; i < length; ++i) {
      switch (below(14)) {
        case 0: out += "\\\""; break;
        case 1: out += std::string(static_cast<std::size_t>(2 * (1 + below(4))), '\\'); break;  // an even run: backslashes
        case 2: out += "\\n"; break;
        case 3: out += "\\u00e9"; break;
        case 4: out += "\\/"; break;
        case 5: out += "\xC3\xA9"; break;       // é
        case 6: out += "\xE2\x82\xAC"; break;   // €
        default: out += static_cast<char>('a' + below(26)); break;
      }
    }
  }
  void number(std::string& out) {
    if (below(3) == 0) out += '-';
    if (below(5) == 0) {
      out += '0';
    } else {
      const int digits = below(3) == 0 ? 14 + below(8) : 1 + below(5);
      out += static_cast<char>('1' + below(9));
      for (int i = 1; i < digits; ++i) out += static_cast<char>('0' + below(10));
    }
    if (below(3) == 0) {
      out += '.';
      for (int i = below(18); i >= 0; --i) out += static_cast<char>('0' + below(10));
    }
    if (below(4) == 0) {
      out += below(2) ? 'e' : 'E';
      if (below(2)) out += below(2) ? '+' : '-';
      for (int i = below(3); i >= 0; --i) out += static_cast<char>('0' + below(10));
    }
  }
  void value(std::string& out, int depth) {
    blanks(out);
    const int kind = depth > 5 ? 2 + below(5) : below(7);
    switch (kind) {
      case 0:
      case 1: {
        const bool object = kind == 0;
        out += object ? '{' : '[';
        const int n = below(6);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          if (object) {
            blanks(out);
            out += '"';
            text(out);
            out += '"';
            blanks(out);
            out += ':';
          }
          value(out, depth + 1);
        }
        blanks(out);
        out += object ? '}' : ']';
        break;
      }
      case 2:
      case 3:
        out += '"';
        text(out);
        out += '"';
        break;
      case 4:
        number(out);
        break;
      default: {
        static const char* const kWords[] = {"true", "false", "null"};
        out += kWords[below(3)];
        break;
      }
    }
    blanks(out);
  }

  std::mt19937 random_;
};

TEST(IndexedScanEquivalenceTest, RandomDocumentsGiveTheSameTokens) {
  DocumentMaker maker(26);
  for (int i = 0; i < 300; ++i) {
    const std::string document = maker.document();
    ASSERT_NO_FATAL_FAILURE(expectSamePass(document));
  }
}

// A byte removed, replaced or inserted (among them what ends runs: quotes, backslashes, control
// bytes, bytes from 0x80 on, escape letters and digits): the same tokens or the same failure.
TEST(IndexedScanEquivalenceTest, MutatedDocumentsFailAlike) {
  DocumentMaker maker(4094);
  static const char kBytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '\x01', '\x1f', '\x7f', 'u', 'x', '0',
                                '9', '-', '.', 'e', 'E', '+', 't', 'n', '\xC3', '\x80', '\xFF', 'a', 'F', '\t', '\0'};
  for (int i = 0; i < 600; ++i) {
    std::string document = maker.document();
    if (document.empty()) continue;
    for (int edits = 1 + maker.below(2); edits > 0; --edits) {
      const auto at = static_cast<std::size_t>(maker.below(static_cast<int>(document.size())));
      const char byte = kBytes[maker.below(static_cast<int>(sizeof kBytes))];
      switch (maker.below(3)) {
        case 0: document.erase(at, 1); break;
        case 1: document[at] = byte; break;
        default: document.insert(document.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
      }
      if (document.empty()) break;
    }
    ASSERT_NO_FATAL_FAILURE(expectSamePass(document));
  }
}

// Every cut of a document: the input ends at every offset of a 64-byte block and inside every
// kind of token (a name, an escape, a number, a literal, a run of blanks).
TEST(IndexedScanEquivalenceTest, InputsEndingAtEveryOffsetFailAlike) {
  const std::string document =
      R"([{"id":12345678901234567,"name":"user\u00e9 \"q\" \\\\","ok":true,"no":false,"nil":null,"n":-0.5e-7,)"
      R"("deep":[[{"x":"plain text of a member that runs past a block"}]],"blank":   [ 1 , 2 ]  ,)"
      "\"\xC3\xA9t\xC3\xA9\":\"\xE2\x82\xAC\",\"u\":\"\\u0041\\u00zz\"}]";
  for (std::size_t length = 0; length <= document.size(); ++length) {
    ASSERT_NO_FATAL_FAILURE(expectSamePass(document.substr(0, length))) << length;
  }
}

// Strings and backslash runs placed at every offset around block edges, and a document that
// crosses the file reader's window.
TEST(IndexedScanEquivalenceTest, RunsAcrossBlockAndWindowEdgesGiveTheSameTokens) {
  for (int pad = 0; pad < 70; ++pad) {
    for (int backslashes = 1; backslashes <= 5; ++backslashes) {
      const std::string run(static_cast<std::size_t>(backslashes), '\\');
      const std::string xs(static_cast<std::size_t>(pad), 'x');
      const std::string ks(static_cast<std::size_t>(pad % 17), 'k');
      // An odd run escapes the quote after it; an even one ends the string there.
      ASSERT_NO_FATAL_FAILURE(expectSamePass("[\"" + xs + run + "\"x\", {\"" + ks + run + "n\": 1}, \"" + xs + "\\u0041\"]"));
      ASSERT_NO_FATAL_FAILURE(expectSamePass("[{\"" + ks + "\":\"" + xs + "\"}, \"" + xs + "\\u12" + run + "\"]"));
    }
  }
  DocumentMaker maker(7);
  std::string items;
  while (items.size() < 2000) items += maker.document() + ",";
  for (std::size_t pad = 32768 - 200; pad <= 32768 + 2; pad += 7) {
    ASSERT_NO_FATAL_FAILURE(expectSamePass("[\"" + std::string(pad, 'x') + "\"," + items + "0]"));
  }
}

// Records repeating their member names in order (the names the pass recognises from the name
// before them), mixed with near misses: a byte changed, one more or less, the longest names
// that are recognised and one longer, a blank before the colon, an escape, non-ASCII, an empty
// name, and a name closed by the end of the input.
TEST(IndexedScanEquivalenceTest, RepeatedMemberNamesGiveTheSameTokens) {
  static const char* const kNames[] = {"id", "name", "namf", "nam", "names", "abcdefghijklmn", "abcdefghijklmo",
                                       "abcdefghijklmno", "abcdefghijklm", "", "na\u006de", "nÃ¤me", "tags"};
  std::mt19937 random(7);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int document = 0; document < 40; ++document) {
    std::string text = "[";
    const int records = 20 + below(60);
    for (int r = 0; r < records; ++r) {
      text += r ? ",{" : "{";
      for (int m = 0; m < 6; ++m) {
        // Mostly the same name for the place; now and then another.
        const char* name = below(5) == 0 ? kNames[below(13)] : kNames[m == 5 ? 12 : m % 2 == 0 ? 0 : 1 + (m == 3) * 4];
        text += m ? "," : "";
        text += std::string("\"") + name + "\"" + (below(12) == 0 ? " :" : ":");
        text += below(3) == 0 ? "[1,{\"id\":2}]" : std::to_string(r * 7 + m);
      }
      text += "}";
    }
    text += "]";
    ASSERT_NO_FATAL_FAILURE(expectSamePass(text));
    ASSERT_NO_FATAL_FAILURE(expectSamePass(text.substr(0, text.size() / 2 + static_cast<std::size_t>(below(40)))));
  }
}

// Objects of many members, mostly scalars, now and then a container, a blank or a bad value: their
// names fill their depth's cache list past its batches and the tokens run past the token array's
// room, at every alignment; nested and at the top, whole and cut.
TEST(IndexedScanEquivalenceTest, WideObjectsGiveTheSameTokens) {
  static const char* const kValues[] = {"1", "-2.5", "\"s\"", "\"\"", "true", "false", "null", "{}", "[]", "[1,2]",
                                        "{\"in\":1,\"out\":\"x\"}", " 7 ", "tru", "\"a\\u00e9\"", "1e3", "0012"};
  std::mt19937 random(42);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto object = [&](int members) {
    std::string text = "{";
    for (int m = 0; m < members; ++m) {
      if (m) text += below(20) == 0 ? " ," : ",";
      text += "\"k" + std::to_string(m % (1 + below(9))) + "\":";
      const int kind = below(10) < 7 ? below(7) : below(16);
      // Bad values rarely, so that most documents pass whole.
      text += kValues[kind == 12 && below(4) != 0 ? 0 : kind];
    }
    return text + "}";
  };
  for (int document = 0; document < 24; ++document) {
    const int members = 100 + below(400);
    std::string text = below(3) == 0 ? object(members) : "[" + object(members) + ",{\"w\":" + object(members / 2) + "}]";
    ASSERT_NO_FATAL_FAILURE(expectSamePass(text));
    ASSERT_NO_FATAL_FAILURE(expectSamePass(text.substr(0, static_cast<std::size_t>(below(static_cast<int>(text.size()))))));
  }
}

// Arrays of records (objects of scalar and array members) wrapped in objects and arrays to
// several depths, the records now and then empty, with blanks between them, with a member that
// is an object or an array of objects, or next to an element that is no object; whole and cut.
TEST(IndexedScanEquivalenceTest, RecordArraysAtEveryDepthGiveTheSameTokens) {
  static const char* const kValues[] = {"1", "\"text\"", "true", "null", "[]", "[\"b\",\"c\"]", "[1, 2 ,3]", "{\"x\":1}",
                                        "[{\"y\":2},3]", "-0.5", "\"\u0041\""};
  static const char* const kBetween[] = {",", ",", ",", " , ", ",\n  ", ",7,", ",[],", ",{},"};
  std::mt19937 random(1207);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int document = 0; document < 60; ++document) {
    const int depth = below(5);
    std::string text;
    for (int level = 0; level < depth; ++level) text += level % 2 ? "[" : "{\"w\":";
    text += "[";
    const int records = 5 + below(40);
    for (int record = 0; record < records; ++record) {
      if (record) text += kBetween[below(10) < 8 ? 0 : below(8)];
      text += "{";
      const int members = below(12) == 0 ? 0 : 1 + below(7);
      for (int m = 0; m < members; ++m) {
        if (m) text += ",";
        text += "\"m" + std::to_string(m) + "\":";
        text += kValues[below(10) < 7 ? below(7) : below(11)];
      }
      text += "}";
    }
    text += "]";
    for (int level = depth - 1; level >= 0; --level) text += level % 2 ? "]" : "}";
    ASSERT_NO_FATAL_FAILURE(expectSamePass(text));
    ASSERT_NO_FATAL_FAILURE(expectSamePass(text.substr(0, static_cast<std::size_t>(below(static_cast<int>(text.size()))))));
  }
}

// Record arrays long enough that the records' names run through several batches of their depth's
// cache list and the tokens through several rooms, each record's names and tokens in every
// proportion (array members take more tokens a name), the edges at every place of a record.
TEST(IndexedScanEquivalenceTest, RecordsAcrossNameBatchesAndTokenRoomsGiveTheSameTokens) {
  static const char* const kValues[] = {"1", "\"v\"", "[]", "[2]", "[\"a\",\"b\",3]", "true"};
  for (const int members : {1, 2, 3, 5, 8}) {
    for (const int arrays : {0, 1, 2, 3}) {  // which values are arrays: none, every, every second, every third
      for (int lead = 0; lead < 3; ++lead) {
        std::string text = "[" + std::string(static_cast<std::size_t>(lead), ' ');
        for (int i = 0; i < lead; ++i) text += "0,";
        for (int record = 0; record < 300; ++record) {
          text += record ? ",{" : "{";
          for (int m = 0; m < members; ++m) {
            const int kind = arrays != 0 && (record + m) % arrays == 0 ? 2 + (record + m) % 3 : (record * 7 + m) % 2;
            text += (m ? ",\"m" : "\"m") + std::to_string(m) + "\":" + kValues[kind == 1 && m == 0 ? 5 : kind];
          }
          text += "}";
        }
        text += "]";
        ASSERT_NO_FATAL_FAILURE(expectSamePass(text)) << members << " " << arrays << " " << lead;
      }
    }
  }
}

// What may follow a record in a record array, well formed or not, amid compact records: the
// same tokens or the same failure.
TEST(IndexedScanEquivalenceTest, TextAfterARecordGivesTheSameTokensOrFailure) {
  static const char* const kAfter[] = {",{\"m0\":1}", ", {\"m0\":1}", ",{ \"m0\":1}", ",{}", ",{\"m0\" :1}", ",{a\":1}",
                                       ",{\":1}", ",{\"\":1}", ",[\"m0\"]", ",7", ",{\"m\\u0030\":1}", ",{{", ",,{\"m0\":1}", "}"};
  for (const char* after : kAfter) {
    std::string text = "[";
    for (int record = 0; record < 40; ++record) {
      if (record) text += record == 20 ? after : ",{\"m0\":1,\"m1\":\"v\"}";
      if (!record) text += "{\"m0\":1,\"m1\":\"v\"}";
    }
    text += "]";
    ASSERT_NO_FATAL_FAILURE(expectSamePass(text)) << after;
  }
}

// Compact records cut at every offset: the end of the input (and the last place a bulk step may
// start, 64 units before it) falls inside and between every comma, quote and brace the records'
// steps check together; names with an escape and non-ASCII names leave those steps right after
// such a check.
TEST(IndexedScanEquivalenceTest, CompactRecordsEndingAtEveryOffsetFailAlike) {
  std::string text = "[";
  for (int record = 0; record < 6; ++record) {
    text += record ? ",{" : "{";
    text += "\"id\":" + std::to_string(record * 37) + ",\"n\\u0061me\":\"user" + std::to_string(record) +
            "\",\"tags\":[\"b\",\"c\"],\"\xC3\xA9t\xC3\xA9\":true,\"ok\":false}";
  }
  text += "]";
  for (std::size_t length = 0; length <= text.size(); ++length) {
    ASSERT_NO_FATAL_FAILURE(expectSamePass(text.substr(0, length))) << length;
  }
}

// Numbers of every shape the bulk steps judge from one load of their digits (lengths putting
// their ends at every place of the load), well formed or not, in an array and as a member, with
// room after them for the bulk steps.
TEST(IndexedScanEquivalenceTest, NumbersOfEveryShapeGiveTheSameTokensOrFailure) {
  static const char* const kNumbers[] = {
      "0", "-0", "7", "012", "-012", "00", "0.", "1.", "-1.", "1.5", "0.0", "-0.25", "1.5.", "1..5", "1.5.6", "-", "-a",
      "--1", "1e5", "1E+5", "1.5e-7", "1.5e", "1e", "15E", "1.e5", "1234567890123456", "12345678901234567",
      "123456789012345.5", "1234567890.123456", "1.234567890123456", "-123456789012345", "9223372036854775808",
      "1200.09", "6413.6", "1x", "1.5x", "0x1F", "1-2", "123456789012345", "12345678901234.", "1234567890123.4",
      "12345678901234.5", "123456789012.45", "-12345678901234.5", "1.23456789012345", "1.2345678901234"};
  const std::string padding = "\"" + std::string(80, 'p') + "\"";
  for (const char* number : kNumbers) {
    for (int shift = 0; shift < 3; ++shift) {
      const std::string blanks(static_cast<std::size_t>(shift % 3), ' ');
      const std::string lead(static_cast<std::size_t>(shift), 'k');
      ASSERT_NO_FATAL_FAILURE(expectSamePass("[[\"" + lead + "\"," + blanks + number + "," + number + "]," + padding + "]"));
      ASSERT_NO_FATAL_FAILURE(expectSamePass("[{\"" + lead + "\":" + number + blanks + ",\"b\":[" + number + "]}," + padding + "]"));
    }
  }
}

// Deep containers: the bulk steps leave great depth to the character-wise steps, which check the
// depth limit (4094).
TEST(IndexedScanEquivalenceTest, DeepContainersGiveTheSameTokensOrFailure) {
  for (const int depth : {3999, 4000, 4001, 4094, 4095}) {
    ASSERT_NO_FATAL_FAILURE(expectSamePass(std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']')));
    std::string objects;
    for (int i = 0; i < depth; ++i) objects += "{\"a\":";
    objects += "1";
    objects += std::string(static_cast<std::size_t>(depth), '}');
    ASSERT_NO_FATAL_FAILURE(expectSamePass(objects));
    // Records with array members around the limit: the records' own depth is depth + 1.
    const std::string records = R"([{"a":1,"b":[1,2],"c":"x"},{"a":2,"b":[],"c":"y"},{"a":3,"b":[3],"c":"z"}])";
    ASSERT_NO_FATAL_FAILURE(expectSamePass(std::string(static_cast<std::size_t>(depth - 2), '[') + records +
                                           std::string(static_cast<std::size_t>(depth - 2), ']')));
  }
}

// "" for equal texts, else where they part (long texts are not shown whole).
std::string difference(const std::string& a, const std::string& b) {
  if (a == b) return {};
  const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "at " + std::to_string(at) + ": " + a.substr(from, 100) + "\nagainst " + b.substr(from, 100);
}

// A file large enough to be read ahead on a thread of its own: the same tokens, caches or failure
// as read by the pass's thread alone, the bulk and the character-wise steps, with the index in
// memory and spilled; cut, broken and with a deep or a non-ASCII piece right at the edges of the
// read-ahead buffers.
TEST(IndexedScanEquivalenceTest, FilesReadAheadGiveTheSameTokens) {
  constexpr std::size_t kEdge = UTF8StreamSourceReader::kAheadBytes;
  DocumentMaker maker(1024);
  std::string items;
  while (items.size() < 20000) items += maker.document() + ",";
  std::string document = "[";
  while (document.size() < static_cast<std::size_t>(UTF8StreamSourceReader::kReadAheadMinBytes) + kEdge) document += items;
  // Pieces that start a few bytes before the edge of the buffer the document has reached.
  const auto atEdge = [&](const std::string& piece, std::size_t before) {
    document.append(kEdge - document.size() % kEdge - before, ' ');
    document += piece + ",";
  };
  for (std::size_t before = 1; before <= 5; ++before) {
    atEdge("\"\xE2\x82\xAC\\\"x\"", before);
    atEdge("{\"\xC3\xA9t\xC3\xA9\":[[[{}]]],\"k\":\"\\u0041\"}", before);
    atEdge("-12.5e+3", before);
  }
  const std::string whole = document + "0]";
  const std::size_t edge = document.size() - document.size() % kEdge;
  const std::string broken = whole.substr(0, edge - 3) + "{]" + whole.substr(edge - 1);
  for (const std::string* text : {&whole, &broken}) {
    for (const char* indexSize : {"2000000000", "64"}) {
      JsonReading reading({{"com.ostrandel.cv.indexsize", indexSize}});
      const std::string alone = passOf(reading, *text, true, true, false);
      ASSERT_EQ(difference(passOf(reading, *text, true, true), alone), "") << indexSize;
      // (The character-wise steps once: they read every byte through the reader.)
      if (text == &whole && indexSize[0] == '2') {
        ASSERT_EQ(difference(passOf(reading, *text, true, false), alone), "");
      }
    }
  }
  JsonReading reading;
  for (const std::size_t cut : {edge - 1, edge, edge + 1, whole.size() - 1}) {
    const std::string text = whole.substr(0, cut);
    ASSERT_EQ(difference(passOf(reading, text, true, true), passOf(reading, text, true, true, false)), "") << cut;
  }
}

}  // namespace
}  // namespace corvane::module
