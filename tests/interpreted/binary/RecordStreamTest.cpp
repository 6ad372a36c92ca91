/*
 * Checks the reading of the binary record stream from hand-written bytes. A well-formed stream
 * opens with an eight-byte header, followed by big-endian records: a two-byte tag, then the
 * payload that tag calls for. The reader keeps a stack: a leaf record pushes a node, an array or
 * node record pops its count of children and pushes itself, and one tree must remain at the end.
 * Children are therefore written last first. The in-place test calls the deserializer itself,
 * because there the input has to outlive the tree.
 */
#include "interpreted/binary/SerializableAstNode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "interpreted/binary/BinaryErrors.h"

namespace corvane::interpreted {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Four bytes of magic number, then the major and the minor version as two-byte numbers, here 1.1.
const Bytes kHeader = {0xC0, 0xB1, 0xC0, 0xB1, 0x00, 0x01, 0x00, 0x01};

Bytes withHeader(const Bytes& records) {
  Bytes out = kHeader;
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

// The input is local and the bytes are often a temporary, so the returned tree must refer to
// neither. The default text mode provides for that; the in-place mode would leave string views
// into bytes that are gone.
SerializableAstTree decode(const Bytes& bytes) {
  BinaryInput input(bytes);
  return SerializableAstNodeSerializer::deserialize(input);
}

// The failure's class name and text ("" for none).
std::pair<std::string, std::optional<std::string>> failureOf(const Bytes& bytes) {
  // Handlers are tried from the top, so if one of these classes derives from another, the derived
  // one has to stand first. An exception of another type passes through and fails the calling
  // test.
  try {
    decode(bytes);
  } catch (const BinaryEndOfInput&) {
    return {"end", std::nullopt};
  } catch (const MissingBinarySerializationDeclaration& e) {
    return {"missing", e.what()};
  } catch (const IncompatibleBinarySerializationVersion& e) {
    return {"version", e.what()};
  } catch (const DeserializationException& e) {
    return {"deserialization", e.what()};
  } catch (const MalformedBinaryText& e) {
    return {"malformed", e.what()};
  } catch (const BinaryRecordStackError& e) {
    return {"stack", e.what()};
  }
  return {"none", std::nullopt};
}

// Header 8 bytes, absent record 2, string 2 + 2 + 4, empty array 2 + 4, node 2 + 4 + 8: 38 in all.
// The tag 0x0030 is the node's kind, 48, and its count of 3 pops the array first, then the string,
// then the absent record.
TEST(RecordStreamTest, TheWorkedExampleDecodesToOneNameRecord) {
  const Bytes bytes = {0xC0, 0xB1, 0xC0, 0xB1, 0x00, 0x01, 0x00, 0x01, 0x03, 0xEC, 0x03, 0xE9, 0x00,
                       0x04, 0x61, 0x3A, 0x3A, 0x62, 0x07, 0xD1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30,
                       0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(bytes.size(), 38u);
  SerializableAstTree tree = decode(bytes);
  const SerializableAstNode& root = tree.root();
  EXPECT_EQ(root.recordClass(), SerializableAstNode::Class::Node);
  EXPECT_EQ(root.kind(), 48);
  EXPECT_TRUE(root.location().isUnknown());
  ASSERT_EQ(root.children().size(), 3u);
  EXPECT_EQ(root.children()[0]->recordClass(), SerializableAstNode::Class::Array);
  EXPECT_TRUE(root.children()[0]->children().empty());
  EXPECT_EQ(root.children()[1]->stringValue(), "a::b");
  EXPECT_TRUE(root.children()[2]->isAbsent());
}

// With fewer than eight bytes the failure is "missing", even if the magic number is right. The
// minor version may be lower than the reader's, so 1.0 is read, while 1.2, 2.1 and 0.1 are
// refused. A header with no record after it gives "end", since at least one tag is expected.
TEST(RecordStreamTest, TheHeaderIsCheckedAfterEightBytes) {
  struct Case {
    Bytes bytes;
    std::string failure;
    std::optional<std::string> text;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "missing", "Unable to deserialize binary declaration from file"},
      {{0xC0, 0xB1, 0xC0, 0xB1}, "missing", "Unable to deserialize binary declaration from file"},
      {kHeader, "end", std::nullopt},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x03, 0xEC}, "deserialization",
       "Corrupt bcvl header, couldn't find CV magic number"},
      {{0xC0, 0xB1, 0xC0, 0xB1, 0x00, 0x01, 0x00, 0x02, 0x03, 0xEC}, "version",
       "Unable to deserialize binary cvl file with declared version 1.2 which is incompatible with current version 1.1."},
      {{0xC0, 0xB1, 0xC0, 0xB1, 0x00, 0x02, 0x00, 0x01, 0x03, 0xEC}, "version",
       "Unable to deserialize binary cvl file with declared version 2.1 which is incompatible with current version 1.1."},
      {{0xC0, 0xB1, 0xC0, 0xB1, 0x00, 0x00, 0x00, 0x01, 0x03, 0xEC}, "version",
       "Unable to deserialize binary cvl file with declared version 0.1 which is incompatible with current version 1.1."},
      {{0xC0, 0xB1, 0xC0, 0xB1, 0x00, 0x01, 0x00, 0x00, 0x03, 0xEC}, "none", std::nullopt},
  };
  for (const Case& c : cases) {
    auto [failure, text] = failureOf(c.bytes);
    EXPECT_EQ(failure, c.failure) << c.failure;
    EXPECT_EQ(text, c.text) << c.failure;
  }
}

// Two absent records cannot supply three children, and two records with no parent are two trees. A
// count of FF FF FF FF is -1 and pops nothing, so the array lands beside the earlier record and
// the complaint is about orphans. One byte after the tree is too short for a tag and is ignored;
// two bytes are read as a tag whose payload then runs out.
TEST(RecordStreamTest, RecordsAndCountsFollowTheStack) {
  struct Case {
    const char* name;
    Bytes records;
    std::string failure;
    std::optional<std::string> text;
  } cases[] = {
      {"a count beyond the stack", {0x03, 0xEC, 0x03, 0xEC, 0x00, 0x30, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF},
       "stack", "Parser requested #3 elements but the stack has less nodes stacked."},
      {"two trees", {0x03, 0xEC, 0x03, 0xEC}, "stack", "Parser stack not empty, orphan nodes remain"},
      {"a cut payload", {0x03, 0xEB, 0x00, 0x00}, "end", std::nullopt},
      {"a cut node record", {0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}, "end", std::nullopt},
      {"one stray byte", {0x03, 0xEC, 0x07}, "none", std::nullopt},
      {"two stray bytes", {0x03, 0xEC, 0x07, 0x07}, "end", std::nullopt},
      {"a negative count", {0x03, 0xEC, 0x07, 0xD1, 0xFF, 0xFF, 0xFF, 0xFF}, "stack",
       "Parser stack not empty, orphan nodes remain"},
      {"a string longer than the data", {0x03, 0xE9, 0xFF, 0xFF, 0x61}, "end", std::nullopt},
      {"a stray continuation byte", {0x03, 0xE9, 0x00, 0x01, 0x80}, "malformed", "malformed input around byte 0"},
      {"a cut sequence", {0x03, 0xE9, 0x00, 0x02, 0xE2, 0x82}, "malformed", "malformed input: partial character at end"},
      {"a four-byte form", {0x03, 0xE9, 0x00, 0x04, 0xF0, 0x9F, 0x98, 0x80}, "malformed",
       "malformed input around byte 0"},
  };
  for (const Case& c : cases) {
    auto [failure, text] = failureOf(withHeader(c.records));
    EXPECT_EQ(failure, c.failure) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

// A boolean byte of 2 counts as true. Each tree is a temporary that lives to the end of its
// expression, so a string view taken from it must be compared in that same expression.
TEST(RecordStreamTest, ValuesDecodeAsWritten) {
  EXPECT_TRUE(decode(withHeader({0x03, 0xEA, 0x02})).root().booleanValue());
  EXPECT_FALSE(decode(withHeader({0x03, 0xEA, 0x00})).root().booleanValue());
  EXPECT_EQ(decode(withHeader({0x03, 0xEB, 0xFF, 0xFF, 0xFF, 0xFE})).root().intValue(), -2);
  EXPECT_EQ(decode(withHeader({0x03, 0xE9, 0x00, 0x00})).root().stringValue(), "");
  // C0 80 is the unit 0; a supplementary character is two three-byte surrogates.
  EXPECT_EQ(decode(withHeader({0x03, 0xE9, 0x00, 0x02, 0xC0, 0x80})).root().stringValue(), std::string(1, '\0'));
  // ED A0 BD is the unit D83D and ED B8 80 is DE00; joined they make U+1F600, held as four bytes
  // of ordinary UTF-8.
  EXPECT_EQ(decode(withHeader({0x03, 0xE9, 0x00, 0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})).root().stringValue(),
            "\xF0\x9F\x98\x80");
  EXPECT_EQ(decode(withHeader({0x03, 0xE9, 0x00, 0x03, 0xE2, 0x82, 0xAC})).root().stringValue(), "\xE2\x82\xAC");
}

TEST(RecordStreamTest, TextsOutliveTheInputAndNeighboursKeepTheirBytes) {
  // An array of three texts, written last first: a shrinking one (a surrogate pair, six bytes to
  // four) between two ASCII ones.
  SerializableAstTree tree = [] {
    Bytes bytes = withHeader({0x03, 0xE9, 0x00, 0x02, 0x79, 0x7A,                                // "yz"
                              0x03, 0xE9, 0x00, 0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80,       // U+1F600
                              0x03, 0xE9, 0x00, 0x03, 0x61, 0x62, 0x63,                         // "abc"
                              0x07, 0xD1, 0x00, 0x00, 0x00, 0x03});
    SerializableAstTree decoded = decode(bytes);
    // Overwriting the source makes a text that still points into it show up as EE bytes, rather
    // than pass because freed memory kept its content.
    std::fill(bytes.begin(), bytes.end(), 0xEE);
    return decoded;
  }();
  ASSERT_EQ(tree.root().children().size(), 3u);
  EXPECT_EQ(tree.root().children()[0]->stringValue(), "abc");
  EXPECT_EQ(tree.root().children()[1]->stringValue(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(tree.root().children()[2]->stringValue(), "yz");
}

// The surrogate pair shrinks from six bytes to four, so its text cannot be a view of the input,
// which must stay as it was. The bytes and the input are locals declared before the tree, because
// the other views depend on them.
TEST(RecordStreamTest, TextsReadInPlaceViewTheInputAndLeaveItUnwritten) {
  const Bytes bytes = withHeader({0x03, 0xE9, 0x00, 0x02, 0x79, 0x7A,                           // "yz"
                                  0x03, 0xE9, 0x00, 0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80,  // U+1F600
                                  0x03, 0xE9, 0x00, 0x03, 0x61, 0x62, 0x63,                    // "abc"
                                  0x07, 0xD1, 0x00, 0x00, 0x00, 0x03});
  const Bytes before = bytes;
  BinaryInput input(bytes);
  SerializableAstTree tree = SerializableAstNodeSerializer::deserialize(input, SerializableAstNodeSerializer::Texts::InPlace);
  EXPECT_EQ(bytes, before);
  ASSERT_EQ(tree.root().children().size(), 3u);
  const std::string_view abc = tree.root().children()[0]->stringValue();
  EXPECT_EQ(abc, "abc");
  // Header 8, the "yz" record 6, the surrogate record 10, then 4 for this record's tag and length:
  // "abc" starts at 28.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(abc.data()), bytes.data() + 28);
  EXPECT_EQ(tree.root().children()[1]->stringValue(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(tree.root().children()[2]->stringValue(), "yz");
  BinaryInput copied(bytes);
  EXPECT_TRUE(tree.root().equals(SerializableAstNodeSerializer::deserialize(copied).root()));
}

// The pair -1 and -1 means an unknown location; a start of -1 with an end of 5 has to come back
// unchanged.
TEST(RecordStreamTest, NodeLocationsKeepEveryPairButMinusOneTwice) {
  SerializableAstTree tree = decode(withHeader({0x07, 0xD1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x01,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x05}));
  EXPECT_EQ(tree.root().location().start, -1);
  EXPECT_EQ(tree.root().location().end, 5);
  EXPECT_FALSE(tree.root().location().isUnknown());
}

// Each array record takes the tree so far as its one child, which makes a chain 200001 records
// deep. Reading, comparing and destroying it must all get by without a stack frame per level.
TEST(RecordStreamTest, ADeepTreeIsRebuiltWithoutRecursion) {
  Bytes records = {0x03, 0xEC};
  for (int i = 0; i < 200000; ++i) records.insert(records.end(), {0x07, 0xD1, 0x00, 0x00, 0x00, 0x01});
  SerializableAstTree tree = decode(withHeader(records));
  EXPECT_EQ(tree.recordCount(), 200001u);
  SerializableAstTree again = decode(withHeader(records));
  EXPECT_TRUE(tree.root().equals(again.root()));
}

// Each record's children stay as read while later records are made after them, for trees small
// and large enough that their records' room is offered as a huge page.
TEST(RecordStreamTest, EveryRecordKeepsItsChildrenAsLaterRecordsFollow) {
  for (int arrays : {3, 30000}) {
    auto push32 = [](Bytes& out, std::uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // Array i holds the integers i * 100 + j for j below i % 8, written last first; the outer
    // array holds the arrays, also last first.
    Bytes records;
    for (int i = arrays - 1; i >= 0; --i) {
      // The number of children cycles through 0 to 7, so a child list that ran into its
      // neighbour's would show. For i = 10 there are two: 1001 is written before 1000, and they
      // are read back as 1000 and 1001.
      const int n = i % 8;
      for (int j = n - 1; j >= 0; --j) {
        records.insert(records.end(), {0x03, 0xEB});
        push32(records, static_cast<std::uint32_t>(i * 100 + j));
      }
      records.insert(records.end(), {0x07, 0xD1});
      push32(records, static_cast<std::uint32_t>(n));
    }
    records.insert(records.end(), {0x07, 0xD1});
    push32(records, static_cast<std::uint32_t>(arrays));
    const SerializableAstTree tree = decode(withHeader(records));
    const auto outer = tree.root().children();
    ASSERT_EQ(outer.size(), static_cast<std::size_t>(arrays));
    for (int i = 0; i < arrays; ++i) {
      const auto inner = outer[i]->children();
      ASSERT_EQ(inner.size(), static_cast<std::size_t>(i % 8)) << i;
      for (std::size_t j = 0; j < inner.size(); ++j) ASSERT_EQ(inner[j]->intValue(), i * 100 + static_cast<int>(j)) << i;
    }
  }
}

TEST(RecordStreamTest, TheLoadErrorNamesTheIdentifierAndTheText) {
  parser::ResourceIdentifier id("a::b");
  EXPECT_EQ(CorvBinaryDeserializationError::make(id, "Corrupt bcvl header, couldn't find CV magic number")->message(),
            "Unable to load binary file for identifier a::b, error was: Corrupt bcvl header, couldn't find CV magic number");
  EXPECT_EQ(CorvBinaryDeserializationError::make(id, std::nullopt)->message(),
            "Unable to load binary file for identifier a::b, error was: null");
  EXPECT_TRUE(CorvBinaryDeserializationError::make(id, "x")->equals(*CorvBinaryDeserializationError::make(id, "x")));
}

}  // namespace
}  // namespace corvane::interpreted
