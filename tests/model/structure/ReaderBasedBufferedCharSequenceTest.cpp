/*
 * Checks a text that is read from its source in chunks: what an access costs in chunks, how the
 * end is found, and when the whole text is held in memory. Generated ties a text to the counters
 * of its reader, and read() gives the chunks used since it was last called. An access starts from
 * where earlier ones left the reader, so the expected counts hold only in the order written.
 */
#include "model/structure/ReaderBasedBufferedCharSequence.h"

#include <gtest/gtest.h>

#include "model/structure/BufferedCharSequenceSubSequence.h"
#include "support/TestTextReaders.h"

namespace corvane::model {
namespace {

using testing::GeneratedTextReader;
using testing::generatedLetter;
using testing::ReaderCounts;

struct Generated {
  explicit Generated(std::int64_t length, std::int32_t chunk = 4096,
                     std::function<char16_t(std::int64_t)> at = generatedLetter)
      : counts(std::make_shared<ReaderCounts>()),
        text(ReaderBasedBufferedCharSequence::make(std::make_unique<GeneratedTextReader>(length, chunk, std::move(at), counts))) {}
  // Chunks read since the last call.
  int read() { return counts->chunks - std::exchange(seen, counts->chunks); }

  // Declared before text because members are initialized in this order, and the initializer of
  // text passes counts to the reader.
  std::shared_ptr<ReaderCounts> counts;
  Ref<const ReaderBasedBufferedCharSequence> text;
  int seen = 0;
};

TEST(ReaderBasedBufferedCharSequenceTest, ReadsOnlyTheChunksItNeeds) {
  Generated g(10000);
  // Chunks hold 4096 units, so 5000 lies in the second one and costs two reads from the start.
  // Going back to 100 reads the first chunk again.
  EXPECT_EQ(g.text->charAt(5000), generatedLetter(5000));
  EXPECT_EQ(g.read(), 2);
  EXPECT_EQ(g.text->charAt(100), generatedLetter(100));  // back to the beginning
  EXPECT_EQ(g.read(), 1);
  // 9999 lies in the third chunk. The reader stands after the first, so it reads the second and
  // the third.
  EXPECT_EQ(g.text->charAt(9999), generatedLetter(9999));
  EXPECT_EQ(g.read(), 2);
  EXPECT_EQ(g.text->charAt(9000), generatedLetter(9000));  // the current chunk
  EXPECT_EQ(g.read(), 0);
  EXPECT_EQ(g.text->charAt(4100), generatedLetter(4100));  // from the recorded start of the second chunk
  EXPECT_EQ(g.read(), 1);
  EXPECT_THROW(g.text->charAt(-1), CharIndexError);
  EXPECT_EQ(g.read(), 0);
}

TEST(ReaderBasedBufferedCharSequenceTest, FindsItsEndByReading) {
  Generated g(10000);
  // Answers 1 and not 9900: one chunk already shows that the text is longer than 100, and the
  // exact length is still unknown.
  EXPECT_EQ(g.text->lengthCompare(100), 1);
  EXPECT_EQ(g.read(), 1);
  try {
    g.text->charAt(10000);
    ADD_FAILURE();
  } catch (const CharIndexError& e) {
    EXPECT_STREQ(e.what(), "Index out of range: 10000");
  }
  // Called only to reset the count before the next check.
  g.read();
  EXPECT_THROW(g.text->charAt(10000), CharIndexError);
  EXPECT_EQ(g.read(), 0);  // the length is known now
  EXPECT_EQ(g.text->length(), 10000);
  EXPECT_EQ(g.text->lengthCompare(20000), -10000);
  EXPECT_EQ(g.read(), 0);

  // The length is an exact multiple of the chunk size, so no short last chunk marks the end.
  Generated three(3 * 4096);
  EXPECT_EQ(three.text->lengthCompare(20000), 12288 - 20000);
  // Still 1 with the length known, where a plain difference would be 12293.
  EXPECT_EQ(three.text->lengthCompare(-5), 1);
}

TEST(ReaderBasedBufferedCharSequenceTest, EmptyReader) {
  Generated g(0);
  EXPECT_EQ(g.text->length(), 0);
  EXPECT_EQ(g.text->unitAt(0), -1);
  EXPECT_TRUE(g.text->isEmptyCharSequence());
  TextChunks chunks = g.text->iterator();
  EXPECT_FALSE(chunks->hasNext());
  EXPECT_THROW(chunks->next(), CharElementError);
  EXPECT_EQ(g.text->text(), u"");
}

TEST(ReaderBasedBufferedCharSequenceTest, IteratorsAndRandomAccessShareTheReader) {
  Generated g(10000, 1000);
  std::u16string joined;
  TextChunks chunks = g.text->iterator();
  int i = 0;
  while (chunks->hasNext()) {
    joined += chunks->next();
    // The positions run 0, 3733, 7466, 1199 and so on, ahead of the iterator and behind it. An
    // iterator that relied on where the reader stands would skip or repeat chunks.
    g.text->charAt((i++ * 3733) % 10000);  // moves the shared reader back and forth
  }
  std::u16string expected;
  for (int k = 0; k < 10000; ++k) expected += generatedLetter(k);
  EXPECT_EQ(joined, expected);
  EXPECT_TRUE(g.text->equals(expected));
  EXPECT_FALSE(g.text->isMaterialized());
}

TEST(ReaderBasedBufferedCharSequenceTest, MaterialisesOnlyForTheWholeText) {
  Generated g(10);
  // Taken before the text is held in memory, so it is a view. After toString the same range comes
  // as an in-memory sequence with equal text.
  const TextRef view = g.text->subSequence(2, 5);
  EXPECT_TRUE(dynamic_cast<const BufferedCharSequenceSubSequence*>(view.get()));
  EXPECT_EQ(g.text->toString().size(), 10u);
  EXPECT_TRUE(g.text->isMaterialized());
  EXPECT_EQ(g.counts->readAlls, 1);
  const int chunks = g.counts->chunks;
  EXPECT_EQ(g.text->charAt(9), generatedLetter(9));
  EXPECT_TRUE(dynamic_cast<const InMemoryBufferedCharSequence*>(g.text->subSequence(2, 5).get()));
  EXPECT_EQ(view->text(), g.text->subSequence(2, 5)->text());
  EXPECT_EQ(g.counts->chunks, chunks);
}

// A text of tens of megabytes made on the fly: comparing, hashing and scanning it read it chunk by
// chunk and never hold it whole.
TEST(ReaderBasedBufferedCharSequenceTest, LargeTextStaysOutOfMemory) {
  constexpr std::int64_t kLength = 12 << 20;  // 24 MiB of UTF-16
  Generated a(kLength), b(kLength);
  // Differs from a in the last unit only, so equals cannot answer before it has read to the end.
  Generated c(kLength, 4096, [](std::int64_t i) { return i == kLength - 1 ? u'#' : generatedLetter(i); });

  EXPECT_EQ(a.text->hashCode(), b.text->hashCode());
  EXPECT_EQ(a.counts->chars, kLength);  // one pass
  EXPECT_TRUE(a.text->equals(*b.text));
  EXPECT_EQ(b.counts->chars, 2 * kLength);
  EXPECT_FALSE(a.text->equals(*c.text));
  EXPECT_EQ(a.counts->readAlls + b.counts->readAlls + c.counts->readAlls, 0);
  EXPECT_FALSE(a.text->isMaterialized());

  // Random access far back costs at most a stride of chunks, not a pass from the beginning.
  EXPECT_EQ(a.text->length(), kLength);
  // Resets the count. The middle is the first unit of chunk 1537, so a pass from the beginning
  // would cost 1537 chunks instead of at most 4.
  a.read();
  EXPECT_EQ(a.text->charAt(static_cast<std::int32_t>(kLength / 2)), generatedLetter(kLength / 2));
  EXPECT_LE(a.read(), 4);
  EXPECT_LE(a.text->checkpointCount(), ReaderBasedBufferedCharSequence::kMaxCheckpoints);
  EXPECT_FALSE(a.text->isBlank());
  EXPECT_FALSE(a.text->isMaterialized());
}

}  // namespace
}  // namespace corvane::model
