// The shared token index: token array (spill, close), unsigned parse, location-cache builder and
// caches (the builder examples as tables), filtered iterator (hash collisions, duplicates).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/exception/IOException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/values/KeyValue.h"
#include "model/values/NumberValue.h"
#include "module/core/common/FilteredIndexedIterator.h"
#include "module/core/common/LocationCache.h"
#include "module/core/common/ReusableStringBuilder.h"
#include "module/core/common/TokenArray.h"
#include "platform/math/MathErrors.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::module {
namespace {

TEST(TokenArrayTest, AppendsAndReadsTokensByNumber) {
  testing::TestContext context;
  auto tokens = TokenArray::apply(*context.context);
  EXPECT_EQ(tokens->length(), 0);
  tokens->append({1, 2});
  tokens->append({3, 4});
  tokens->append({5, 6});
  EXPECT_EQ(tokens->length(), 3);
  EXPECT_EQ(tokens->apply(1), (Token{3, 4}));
  EXPECT_THROW(tokens->apply(3), std::out_of_range);
}

// With an "indexsize" of 64 bytes the words move to an index file after 8 of them; every token
// reads back the same, whether it is still in the batch, in memory or in the file.
TEST(TokenArrayTest, SpillsToAFileAndReadsBack) {
  testing::TestContext context{{"com.ostrandel.cv.indexsize", "64"}};
  auto tokens = TokenArray::apply(*context.context);
  for (std::int64_t i = 0; i < 1000; ++i) tokens->append({i, -i});
  EXPECT_EQ(tokens->length(), 1000);
  for (std::int64_t i : {0, 3, 255, 256, 257, 511, 999}) EXPECT_EQ(tokens->apply(i), (Token{i, -i})) << i;
  EXPECT_TRUE(tokens->isPersisted());
}

// Tokens written in place through room(), room(true) or encodedRoom() (a few at a time or the whole room),
// mixed with appends, read back in order: across page edges, with the words in memory (odd and
// even thresholds) and after they moved to the file, where the encoded room is the file's write
// buffer and takes its words big-endian.
TEST(TokenArrayTest, TokensWrittenInPlaceReadBackInOrder) {
  for (const char* indexSize : {"2000000000", "64", "72", "8200", "16400"}) {
    testing::TestContext context{{"com.ostrandel.cv.indexsize", indexSize}};
    auto tokens = TokenArray::apply(*context.context);
    std::int64_t next = 0;
    std::size_t bigEndianRooms = 0;
    for (std::size_t round = 0; next < 3000; ++round) {
      if (round % 3 == 0) {
        tokens->append({next, ~next});
        ++next;
        continue;
      }
      // A native room, a room asked for big-endian (the batch's words turned back where the
      // long array keeps them natively), or the long array's own encoding.
      const ILongArray::EncodedRoom room = round % 4 == 1   ? ILongArray::EncodedRoom{tokens->room(), false}
                                           : round % 4 == 2 ? ILongArray::EncodedRoom{tokens->room(true), true}
                                                            : tokens->encodedRoom();
      ASSERT_GE(room.words.size(), 2u) << indexSize;
      ASSERT_EQ(room.words.size() % 2, 0u) << indexSize;
      bigEndianRooms += room.bigEndian;
      const auto word = [&](std::int64_t v) {
        const bool swap = room.bigEndian && std::endian::native == std::endian::little;
        return swap ? static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(v))) : v;
      };
      // Every third room is filled; the others take up to 7 tokens.
      const std::size_t n =
          round % 3 == 2 ? room.words.size() / 2 : std::min<std::size_t>(room.words.size() / 2, round % 7 + 1);
      for (std::size_t i = 0; i < n; ++i, ++next) {
        room.words[2 * i] = word(next);
        room.words[2 * i + 1] = word(~next);
      }
      tokens->wrote(n);
      ASSERT_EQ(tokens->length(), next) << indexSize;
    }
    for (std::int64_t i = 0; i < next; ++i) ASSERT_EQ(tokens->apply(i), (Token{i, ~i})) << indexSize << " " << i;
    const bool persisted = std::string(indexSize) != "2000000000";
    EXPECT_EQ(tokens->isPersisted(), persisted) << indexSize;
    EXPECT_GT(bigEndianRooms, 0u) << indexSize;
  }
}

// Pieces filled on threads of their own and joined in order read as one array: empty pieces,
// pieces still in memory and pieces in their own index files, in any order of sizes, with tokens
// appended after the last join; a joined piece is closed.
TEST(TokenArrayTest, JoinedPiecesReadAsOneArray) {
  for (const char* indexSize : {"2000000000", "64"}) {
    testing::TestContext context{{"com.ostrandel.cv.indexsize", indexSize}};
    auto tokens = TokenArray::apply(*context.context);
    const std::int64_t sizes[] = {3, 0, 700, 1, 0, 40};
    std::vector<Ref<TokenArray>> pieces;
    std::vector<std::thread> threads;
    std::int64_t next = 0;
    for (const std::int64_t size : sizes) {
      pieces.push_back(tokens->piece());
      threads.emplace_back([piece = pieces.back(), from = next, size] {
        for (std::int64_t i = from; i < from + size; ++i) piece->append({i, ~i});
      });
      next += size;
    }
    for (std::thread& thread : threads) thread.join();
    for (const Ref<TokenArray>& piece : pieces) {
      tokens->append(*piece);
      EXPECT_THROW(piece->apply(0), core::ResourceClosedException);
    }
    tokens->append({next, ~next});
    ++next;
    ASSERT_EQ(tokens->length(), next) << indexSize;
    // Forward, backward and jumping reads.
    for (std::int64_t i = 0; i < next; ++i) ASSERT_EQ(tokens->apply(i), (Token{i, ~i})) << indexSize << " " << i;
    for (std::int64_t i = next; i-- > 0;) ASSERT_EQ(tokens->apply(i), (Token{i, ~i})) << indexSize << " " << i;
    for (const std::int64_t i : {743L, 0L, 703L, 2L, 3L, 702L}) EXPECT_EQ(tokens->apply(i), (Token{i, ~i})) << i;
    EXPECT_THROW(tokens->apply(next), std::out_of_range);
    EXPECT_THROW(tokens->apply(-1), std::out_of_range);
    EXPECT_EQ(tokens->isPersisted(), std::string(indexSize) == "64");
    tokens->close();
    EXPECT_THROW(tokens->apply(0), core::ResourceClosedException);
  }
}

TEST(TokenArrayTest, UseAfterCloseFailsWithTheResourceClosedError) {
  testing::TestContext context;
  auto tokens = TokenArray::apply(*context.context);
  tokens->append({7, 8});
  context.context->close();  // the execution ends: its resources close
  try {
    tokens->apply(0);
    FAIL();
  } catch (const core::ResourceClosedException& e) {
    EXPECT_EQ(std::string(e.what()), core::TrackingClosable::kClosedMessage);
  }
}

TEST(LongUtilsTest, ParsesUnsignedTexts) {
  struct Case {
    std::string text;
    std::int32_t radix;
    std::uint64_t value;
  };
  const Case cases[] = {
      {std::string(64, '1'), 2, ~std::uint64_t{0}},
      {std::string(16, '1'), 2, 65535},
      {"+101", 2, 5},
      {"18446744073709551615", 10, ~std::uint64_t{0}},
      {"9223372036854775808", 10, std::uint64_t{1} << 63},
  };
  for (const Case& c : cases) EXPECT_EQ(LongUtils::parseUnsignedLong(c.text, c.radix), c.value) << c.text;
  EXPECT_EQ(LongUtils::lengthToMask(48), (std::uint64_t{1} << 48) - 1);
}

TEST(LongUtilsTest, RefusesTextsWithTheirMessages) {
  struct Case {
    std::string text;
    std::int32_t radix;
    std::string message;
  };
  const Case cases[] = {
      {"", 2, "For input string: \"\""},
      {"-1", 10, "Illegal leading minus sign on unsigned string -1."},
      {"18446744073709551616", 10, "String value 18446744073709551616 exceeds range of unsigned long."},
      {"1111111111112", 2, "Bad digit at end of 1111111111112"},
      {std::string(65, '1'), 2, "For input string: \"" + std::string(64, '1') + "\" under radix 2"},
  };
  for (const Case& c : cases) {
    try {
      LongUtils::parseUnsignedLong(c.text, c.radix);
      ADD_FAILURE() << c.text;
    } catch (const platform::NumberFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

class DepthHelper final : public TokenHelper {
 public:
  std::int32_t getDepth(const Token& token) const override { return static_cast<std::int32_t>(token.header); }
  std::int64_t getOffset(const Token& token) const override { return token.offset; }
};

// Offers tokens 0, 1, ... of the given depths and answers the lists as texts, depth by depth.
std::vector<std::string> buildTexts(const std::vector<std::int32_t>& depths, Ref<LocationCaches>* kept = nullptr) {
  testing::TestContext context;
  DepthHelper helper;
  LocationCacheBuilder builder(helper, *context.context);
  for (std::size_t i = 0; i < depths.size(); ++i) builder.addToken({static_cast<std::int64_t>(10 * i), depths[i]}, static_cast<std::int64_t>(i));
  Ref<LocationCaches> caches = builder.build();
  std::vector<std::string> texts;
  for (std::int32_t d = 0; d < caches->size(); ++d) texts.push_back(LocationCache::text(caches->apply(d)));
  if (kept) *kept = caches;
  return texts;
}

TEST(LocationCacheBuilderTest, FilesTokensByDepthWithTheirFirstChildren) {
  struct Case {
    std::vector<std::int32_t> depths;
    std::vector<std::string> lists;
  };
  const Case cases[] = {
      {{}, {}},
      {{0}, {"[0|4294967295]"}},
      {{0, 1, 1, 2, 1}, {"[0|0]", "[1|4294967295, 2|0, 4|4294967295]", "[3|4294967295]"}},
      // Climbing out of several levels marks only the deepest entry; the others keep their child.
      {{0, 1, 2, 3, 1}, {"[0|0]", "[1|0, 4|4294967295]", "[2|0]", "[3|4294967295]"}},
      {{0, 1, 0, 1}, {"[0|0, 2|1]", "[1|4294967295, 3|4294967295]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(buildTexts(c.depths), c.lists);
}

TEST(LocationCacheBuilderTest, RefusesATokenNumberBeyond32Bits) {
  testing::TestContext context;
  DepthHelper helper;
  LocationCacheBuilder builder(helper, *context.context);
  builder.addToken({5, 0}, 4294967295LL);
  try {
    builder.addToken({77, 0}, 4294967296LL);
    FAIL();
  } catch (const core::CorvIllegalArgumentException& e) {
    EXPECT_EQ(e.message(), std::string(kIndexOverflowMessage) + "\nToken index: 4294967296");
    EXPECT_EQ(e.location()->locationString(), "Offset: 77");
  }
  EXPECT_EQ(LocationCache::text(builder.build()->apply(0)), "[4294967295|4294967295]");
}

TEST(LocationCacheBuilderTest, RefusesATokenTwoLevelsDeeper) {
  testing::TestContext context;
  DepthHelper helper;
  LocationCacheBuilder builder(helper, *context.context);
  builder.addToken({0, 0}, 0);
  EXPECT_THROW(builder.addToken({0, 2}, 1), std::logic_error);
}

// Many entries of one depth reach the list in batches and spill like any long array.
TEST(LocationCacheBuilderTest, KeepsLargeListsInOrderWhenTheySpill) {
  testing::TestContext context{{"com.ostrandel.cv.indexsize", "64"}};
  DepthHelper helper;
  LocationCacheBuilder builder(helper, *context.context);
  builder.addToken({0, 0}, 0);
  for (std::int64_t i = 1; i <= 1000; ++i) builder.addToken({0, 1}, i);
  auto caches = builder.build();
  EXPECT_EQ(caches->apply(1).size(), 1000);
  for (std::int64_t i : {0, 127, 128, 999}) EXPECT_EQ(caches->get(i, 1), (i + 1) << 32 | 0xFFFFFFFFLL);
  EXPECT_EQ(caches->getFirstAndLastChildren(0, 0), std::make_pair(std::int64_t{0}, std::int64_t{999}));
}

TEST(LocationCachesTest, AnswersChildrenAndPositions) {
  Ref<LocationCaches> caches;
  buildTexts({0, 1, 1, 2, 1}, &caches);
  using Range = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(caches->getFirstAndLastChildren(0, 0), (Range{0, 2}));
  EXPECT_EQ(caches->getFirstAndLastChildren(1, 1), (Range{0, 0}));
  EXPECT_EQ(caches->getFirstAndLastChildren(0, 1), (Range{-1, -1}));
  EXPECT_EQ(caches->indexOf(4, 1), 2);
  EXPECT_EQ(caches->indexOf(3, 1), -1);
  EXPECT_EQ(caches->apply(7).size(), 0);
  EXPECT_THROW(caches->get(0, 3), std::out_of_range);
  EXPECT_THROW(caches->indexOf(0, -1), std::out_of_range);

  buildTexts({0, 1, 0, 1}, &caches);
  EXPECT_EQ(caches->getFirstAndLastChildren(0, 0), (Range{0, 0}));
  EXPECT_EQ(caches->getFirstAndLastChildren(1, 0), (Range{1, 1}));
}

TEST(LocationCachesTest, EveryQueryAfterCloseFails) {
  Ref<LocationCaches> caches;
  buildTexts({0, 1}, &caches);
  caches->close();
  EXPECT_THROW(caches->apply(5), core::ResourceClosedException);
  EXPECT_THROW(caches->get(0, 0), core::ResourceClosedException);
  EXPECT_THROW(caches->getFirstAndLastChildren(0, 0), core::ResourceClosedException);
  EXPECT_THROW(caches->indexOf(0, 0), core::ResourceClosedException);
}

// Keys as tokens: the header holds the name's hash, the offset its number in `names`. Members
// are built from the names; `built` counts the members built.
class NameIterator final : public FilteredIndexedIterator {
 public:
  NameIterator(const model::Value& key, Ref<TokenArray> tokens, Ref<ILongArray> cache, std::vector<std::u16string> names,
               std::vector<std::int32_t> hashes, model::EvaluationContext& ctx, int& built)
      : FilteredIndexedIterator(key, tokens, cache, 0, static_cast<std::int64_t>(names.size()) - 1, ctx),
        tokens_(std::move(tokens)),
        names_(std::move(names)),
        hashes_(std::move(hashes)),
        built_(built) {}

 protected:
  std::int32_t getTokenHash(const Token& token) const override { return hashes_[static_cast<std::size_t>(token.offset)]; }
  std::int64_t getKeyLength(const Token& token) const override {
    return static_cast<std::int64_t>(names_[static_cast<std::size_t>(token.offset)].size());
  }
  std::int32_t hashCodeCalculator(std::u16string_view name) const override { return name.empty() ? 0 : name[0]; }
  model::KeyValuePair getKvpValue(std::int64_t position) override {
    ++built_;
    const std::u16string& name = names_[static_cast<std::size_t>(position)];
    return {makeRef<const model::MaterializedKeyValue>(model::QualifiedName(name)), model::NumberValue::apply(position)};
  }

 private:
  Ref<TokenArray> tokens_;
  std::vector<std::u16string> names_;
  std::vector<std::int32_t> hashes_;
  int& built_;
};

struct Found {
  std::vector<std::int64_t> positions;
  int built = 0;
};

// Looks up `wanted` among keys with the given names and stored hashes (by default the first
// letter, as the calculator computes it).
Found lookUp(const model::ValueRef& wanted, std::vector<std::u16string> names, std::vector<std::int32_t> hashes = {}) {
  testing::installTestRuntimeTypes();
  testing::TestContext context;
  auto tokens = TokenArray::apply(*context.context);
  auto cache = makeRef<LongArray>(10);
  for (std::size_t i = 0; i < names.size(); ++i) {
    tokens->append({static_cast<std::int64_t>(i), 0});
    cache->append(static_cast<std::int64_t>(i) << 32);
    if (hashes.size() < names.size()) hashes.push_back(names[i].empty() ? 0 : names[i][0]);
  }
  Found found;
  NameIterator it(*wanted, tokens, cache, names, hashes, *context.context, found.built);
  while (it.hasNext()) {
    EXPECT_TRUE(it.hasNext());  // asking twice reads nothing more
    found.positions.push_back(it.next().value()->evaluate(*context.context).asNumber().longValue());
  }
  EXPECT_THROW(it.next(), model::NoSuchElementError);
  return found;
}

TEST(FilteredIndexedIteratorTest, YieldsEveryMatchInOrderAndBuildsOnlyCandidates) {
  const auto a = model::MaterializedKeyValue::of("ab");
  // Duplicates: both a members, in order; b is rejected on its token alone.
  Found found = lookUp(a, {u"ab", u"bc", u"ab"});
  EXPECT_EQ(found.positions, (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(found.built, 2);
  // Same hash, other text: built, compared and skipped. Same hash but too short: never built.
  found = lookUp(a, {u"ax", u"a", u"ab"});
  EXPECT_EQ(found.positions, (std::vector<std::int64_t>{2}));
  EXPECT_EQ(found.built, 2);
  // No members at all.
  EXPECT_TRUE(lookUp(a, {}).positions.empty());
}

TEST(FilteredIndexedIteratorTest, MatchesNamespacesAsLookupsDo) {
  const model::ValueRef withNamespace = makeRef<const model::MaterializedKeyValue>(
      model::QualifiedName(std::u16string(u"ab"), model::Namespace(u"p", u"urn:x")));
  EXPECT_TRUE(lookUp(withNamespace, {u"ab"}).positions.empty());
}

TEST(ReusableStringBuilderTest, GrowsByDoublingAndStartsEachFieldEmpty) {
  ReusableStringBuilder builder(1024);
  EXPECT_EQ(builder.toStringAndReset(), u"");
  const std::u16string thousand(1000, u'x'), hundred(100, u'y');
  builder.append(thousand, 0, 1000);
  builder.append(hundred, 0, 100);
  builder.append(hundred, 0, 0);
  EXPECT_EQ(builder.capacity(), 2048u);
  EXPECT_EQ(builder.toStringAndReset(), thousand + hundred);
  builder.append(std::u16string(u"abc"), 1, 2);
  EXPECT_EQ(builder.toStringAndReset(), u"bc");
  ReusableStringBuilder big(1024);
  big.append(std::u16string(5000, u'z'), 0, 5000);
  EXPECT_EQ(big.capacity(), 8192u);
  EXPECT_THROW(big.append(thousand, 999, 2), std::out_of_range);
}

}  // namespace
}  // namespace corvane::module
