/*
 * Holds the text classes to one contract: whatever way a text is stored, it must answer length,
 * index, chunk, hash, equality and sub-sequence questions as the plain string would. A shared
 * table builds the same text in several forms, and the general tests run over that table. Later
 * tests look at what sets single forms apart: views on a parent, inline units, appended buffers
 * and slices that share their parts. Many of them also count reads, walks or stores, because a
 * right answer reached by reading or copying too much counts as a failure here.
 */
#include "model/structure/CharSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "core/util/BinaryHelper.h"
#include "model/structure/BufferedCharSequenceSubSequence.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/MultiBufferedCharSequence.h"
#include "model/structure/ReaderBasedBufferedCharSequence.h"
#include "model/structure/AppendedCharSequence.h"
#include "model/structure/SliceCharSequence.h"
#include "support/TestTextReaders.h"

namespace corvane::model {
namespace {

using testing::GeneratedTextReader;
using testing::ReaderCounts;

TextRef plain(std::u16string_view text) { return StringCharSequence::make(std::u16string(text)); }

// The pieces of a text: single characters up to the third, then the rest.
std::vector<TextRef> piecesOf(std::u16string_view text) {
  std::vector<TextRef> pieces;
  // For abcde the pieces are a, b, c and de. An empty text has no piece at all, so forms built
  // from pieces also meet an empty list.
  for (std::size_t i = 0; i < text.size() && i < 3; ++i) pieces.push_back(plain(text.substr(i, 1)));
  if (text.size() > 3) pieces.push_back(plain(text.substr(3)));
  return pieces;
}

// The name shows in failure messages, and the trimming test also picks forms by it.
struct Form {
  const char* name;
  std::function<TextRef(std::u16string_view)> make;
};

// Every form of the text contract over the same text.
const std::vector<Form>& forms() {
  // The plain form has to stay first, because the trimming test starts at the second entry. A new
  // form added here is taken up by the tests that loop over this table; if it is not a buffered
  // one, its name must also go into the list that the trimming test leaves out.
  static const std::vector<Form> all = {
      {"plain", [](std::u16string_view t) { return plain(t); }},
      {"in memory", [](std::u16string_view t) -> TextRef { return InMemoryBufferedCharSequence::make(std::u16string(t)); }},
      {"inline", [](std::u16string_view t) -> TextRef {
         ObjectBlocks heap;
         return InlineCharSequence::make(heap, t.data(), t.size());
       }},
      {"inline in a block", [](std::u16string_view t) -> TextRef {
         // The blocks object is gone once the function returns, while the text is still in use. An
         // inline text must therefore be able to outlive the ObjectBlocks it was made with.
         ObjectBlocks blocks(0);
         return InlineCharSequence::make(blocks, t.data(), t.size());
       }},
      {"slice",
       [](std::u16string_view t) {
         // With an empty text no piece is joined, and this form is then the plain empty text.
         TextRef text = StringCharSequence::empty();
         for (const TextRef& piece : piecesOf(t)) text = SliceCharSequence::concat(text, piece);
         return text;
       }},
      {"appended",
       [](std::u16string_view t) {
         TextRef text = StringCharSequence::empty();
         // One unit at a time, so the text goes through as many joins as it has units. An empty
         // text stays the plain empty one.
         for (const char16_t unit : t) text = AppendedCharSequence::append(text, std::u16string_view(&unit, 1));
         return text;
       }},
      {"multi", [](std::u16string_view t) -> TextRef { return makeRef<const MultiBufferedCharSequence>(piecesOf(t)); }},
      {"reader", [](std::u16string_view t) -> TextRef {
         return ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(std::u16string(t), 2));
       }},
      {"view", [](std::u16string_view t) -> TextRef {
         // The brackets around the text would show up in a result if the view read before its
         // start or past its end.
         std::u16string outer = u"<<" + std::u16string(t) + u">>";
         TextRef parent = ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(outer, 3));
         // The view begins behind the two opening brackets and uses chunks of 2, while the parent
         // reads in chunks of 3. The two sets of cuts therefore do not line up.
         return makeRef<const BufferedCharSequenceSubSequence>(parent, 2, static_cast<std::int32_t>(t.size()), 2);
       }},
  };
  return all;
}

// The text of the index failure f raises ("none" when it raises none).
std::string indexFailure(const std::function<void()>& f) {
  try {
    f();
  } catch (const CharIndexError& e) {
    // Just the index failure is turned into text. An exception of another kind goes on and fails
    // the calling test.
    return std::string(e.what());
  }
  return std::string("none");
}

std::u16string longText() {
  std::u16string text;
  // With 301 units the text ends in a chunk of one unit when it is read in twos, and it is long
  // enough for the hash to overflow.
  for (int i = 0; i < 301; ++i) text += static_cast<char16_t>(u'A' + i % 50);
  return text;
}

TEST(CharSequenceTest, EqualityAndHashAgreeAcrossForms) {
  // The texts differ in the last unit or in length, and some are a prefix of another, so a
  // comparison that stops too early gives a wrong answer.
  const std::u16string texts[] = {u"", u"abc", u"abd", u"ab", u"abcd", longText(), u"a\U0001F600b"};
  // The hash multiplies by 31 for each unit: 97 * 961 + 98 * 31 + 99 = 96354.
  EXPECT_EQ(textHash(u"abc"), 96354);
  EXPECT_LT(textHash(longText()), 0);  // wraps around
  for (const Form& left : forms()) {
    for (const std::u16string& a : texts) {
      const TextRef x = left.make(a);
      // Asked before the comparisons, so x has its hash ready there while the other side is newly
      // made. Equality must not rely on both hashes being present.
      EXPECT_EQ(x->hashCode(), textHash(a)) << left.name;
      EXPECT_TRUE(x->equals(a)) << left.name;
      for (const Form& right : forms()) {
        for (const std::u16string& b : texts) {
          EXPECT_EQ(x->equals(*right.make(b)), a == b) << left.name << " / " << right.name;
        }
      }
    }
  }
}

TEST(CharSequenceTest, HashIsComputedOnce) {
  auto counts = std::make_shared<ReaderCounts>();
  const TextRef text = ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(u"abc", 2, counts));
  // Asking for the cached hash does not compute it, so there is none before the first hashCode.
  EXPECT_FALSE(text->cachedHashCode());
  EXPECT_EQ(text->hashCode(), 96354);
  // The count is taken after the first hash. A second walk over the text would raise it.
  const int chunks = counts->chunks;
  EXPECT_EQ(text->hashCode(), 96354);
  EXPECT_EQ(counts->chunks, chunks);
  EXPECT_EQ(text->cachedHashCode(), 96354);
  // A sub-sequence has a cache of its own.
  EXPECT_FALSE(text->subSequence(0, 3)->cachedHashCode());
}

TEST(CharSequenceTest, OneBlankRuleForEveryForm) {
  // Units up to U+0020 count as blank, control characters among them. The no-break space and the
  // ideographic space lie above that and do not.
  const std::pair<std::u16string, bool> cases[] = {
      {u"", true},         {u" \t\n", true},    {u"\u0001 ", true},
      {u"\u00a0", false},  {u"\u3000", false},  {u"  a", false},
  };
  for (const Form& form : forms()) {
    for (const auto& [text, blank] : cases) {
      const TextRef t = form.make(text);
      EXPECT_EQ(t->isBlank(), blank) << form.name;
      // The helper is compared with its own answer for the plain string, not with the expected
      // value of the table. This line asks for agreement between forms and leaves the helper's
      // rule open.
      EXPECT_EQ(core::CharSequenceUtils::isBlank(*t), core::CharSequenceUtils::isBlank(text)) << form.name;
      EXPECT_EQ(core::CharSequenceUtils::isEmpty(*t), text.empty()) << form.name;
    }
  }
}

TEST(CharSequenceTest, BlankTestStopsAtTheFirstOtherCharacter) {
  auto counts = std::make_shared<ReaderCounts>();
  // More than a million units in chunks of 4096, with an x at index 2. The first chunk settles the
  // question, and reading another one would be wasted work.
  const auto text = ReaderBasedBufferedCharSequence::make(
      std::make_unique<GeneratedTextReader>(1 << 20, 4096, [](std::int64_t i) { return i < 2 ? u' ' : u'x'; }, counts));
  EXPECT_FALSE(text->isBlank());
  EXPECT_EQ(counts->chunks, 1);
}

TEST(CharSequenceTest, LengthComparisonAndIndexFailures) {
  for (const Form& form : forms()) {
    const TextRef empty = form.make(u"");
    // A negative length is shorter than any text, so even the empty text answers 1.
    EXPECT_EQ(empty->lengthCompare(-1), 1) << form.name;
    EXPECT_TRUE(empty->isEmptyCharSequence()) << form.name;
    const TextRef abc = form.make(u"abc");
    EXPECT_FALSE(abc->isEmptyCharSequence()) << form.name;
    EXPECT_EQ(abc->lengthCompare(3), 0) << form.name;
    // A longer text answers 1 and not the difference, as the case of six units against four
    // further down shows. Against 10 the answer is 3 - 10 = -7. Callers should go by the sign.
    EXPECT_EQ(abc->lengthCompare(2), 1) << form.name;
    EXPECT_EQ(abc->lengthCompare(10), -7) << form.name;
    EXPECT_EQ(abc->lengthCompare(-1), 1) << form.name;
    EXPECT_EQ(abc->charAt(2), u'c') << form.name;
    // One index before the text, one directly behind its end and one further out.
    for (std::int32_t index : {-1, 3, 4}) {
      try {
        abc->charAt(index);
        ADD_FAILURE() << form.name << " " << index;
      } catch (const CharIndexError& e) {
        EXPECT_EQ(std::string(e.what()), "Index out of range: " + std::to_string(index)) << form.name;
      }
    }
    EXPECT_EQ(abc->length(), 3) << form.name;
    EXPECT_EQ(abc->text(), u"abc") << form.name;
  }
}

TEST(CharSequenceTest, ChunksJoinToTheText) {
  for (const Form& form : forms()) {
    const TextRef t = form.make(longText());
    std::u16string joined;
    t->foreach([&](std::u16string_view chunk) { joined += chunk; });
    EXPECT_EQ(joined, longText()) << form.name;
    TextChunks chunks = t->iterator();
    while (chunks->hasNext()) chunks->next();
    // Past the last chunk next raises an error. It does not hand out an empty chunk, which could
    // be taken for content.
    EXPECT_THROW(chunks->next(), CharElementError) << form.name;
  }
  // A plain piece is one chunk, even when empty; the in-memory form has none for the empty text.
  const MultiBufferedCharSequence pieces({plain(u"ab"), plain(u""), plain(u"c")});
  std::vector<std::u16string> seen;
  pieces.foreach([&](std::u16string_view chunk) { seen.emplace_back(chunk); });
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"ab", u"", u"c"}));
  // The two forms differ for the empty text: the in-memory one has no chunk, the plain one has a
  // single empty chunk.
  EXPECT_FALSE(InMemoryBufferedCharSequence(u"").iterator()->hasNext());
  EXPECT_TRUE(StringCharSequence(u"").iterator()->hasNext());
}

TEST(CharSequenceTest, Trimming) {
  struct Case {
    std::u16string text, trimmed;
  };
  // Trimming follows the blank rule above: U+0001 goes, U+3000 stays, and a text of blanks alone
  // becomes empty.
  const Case cases[] = {
      {u" \ta\n", u"a"}, {u"\u0001  ", u""},  {u"   ", u""},
      {u"ab", u"ab"},    {u"  ab \n", u"ab"}, {u"\u3000a\u3000", u"\u3000a\u3000"},
  };
  // Leaves out the plain form, which is first in the table and is no buffered text.
  const std::vector<Form> buffered(forms().begin() + 1, forms().end());
  for (const Form& form : buffered) {
    const std::string name = form.name;
    if (name == "slice" || name == "appended" || name.starts_with("inline")) continue;  // not buffered forms
    for (const Case& c : cases) {
      const TextRef t = form.make(c.text);
      // A form that is not buffered would throw here, which is why the names above are skipped.
      const auto& b = dynamic_cast<const BufferedCharSequence&>(*t);
      const TextRef trimmed = b.trim();
      EXPECT_EQ(trimmed->text(), c.trimmed) << form.name;
      // Streaming forms answer themselves when nothing goes; the in-memory form a new sequence.
      if (c.trimmed == c.text) {
        EXPECT_EQ(trimmed.get() == t.get(), std::string(form.name) != "in memory") << form.name;
      }
    }
  }
  // A trimmed streaming text is a view of the same parent.
  const auto reader = ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(u"  ab \n", 2));
  const auto view = refCast<const BufferedCharSequenceSubSequence>(reader->trim());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->parent().get(), reader.get());
  // The two leading spaces are skipped by the offset; nothing is copied.
  EXPECT_EQ(view->offset(), 2);
  // Finding the ends must not have built the whole string of the parent.
  EXPECT_FALSE(reader->isMaterialized());
}

TEST(CharSequenceTest, SubSequenceFailures) {
  const auto memory = InMemoryBufferedCharSequence::make(u"abcd");
  EXPECT_TRUE(dynamic_cast<const InMemoryBufferedCharSequence*>(memory->subSequence(1, 3).get()));
  EXPECT_EQ(memory->subSequence(1, 3)->text(), u"bc");
  // The in-memory form uses one message for an end past the text and for a negative start. The
  // streaming forms below word their failures in their own way.
  EXPECT_EQ(indexFailure([&] { memory->subSequence(2, 5); }), "start: 2, end: 5, length lower than end index");
  EXPECT_EQ(indexFailure([&] { memory->subSequence(-1, 2); }), "start: -1, end: 2, length lower than end index");
  EXPECT_EQ(memory->subSequence(4, 4)->length(), 0);

  const auto reader = ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(u"0123456789", 4));
  // The order of the two bounds is looked at before the length, so this message does not speak of
  // the length.
  EXPECT_EQ(indexFailure([&] { reader->subSequence(3, 2); }), "start: 3, end: 2");
  EXPECT_EQ(indexFailure([&] { reader->subSequence(0, 11); }), "start: 0, end: 11, length lower than end index");
  // An empty range directly at the end is valid.
  EXPECT_EQ(reader->subSequence(10, 10)->length(), 0);

  const auto view = makeRef<const BufferedCharSequenceSubSequence>(TextRef(reader), 2, 5);
  EXPECT_EQ(view->text(), u"23456");
  // Index 5 of the view would be the 7 of the parent. The view's own length is the limit, not the
  // parent's.
  EXPECT_EQ(indexFailure([&] { view->charAt(5); }), "Index out of range: 5");
  EXPECT_EQ(indexFailure([&] { view->subSequence(0, 6); }), "start: 0, end: 6, length: 5");
  EXPECT_EQ(indexFailure([&] { view->subSequence(3, 2); }), "start: 3, end: 2, length: 5");
  const auto inner = refCast<const BufferedCharSequenceSubSequence>(
      makeRef<const BufferedCharSequenceSubSequence>(TextRef(reader), 2, 5, 7)->subSequence(1, 3));
  ASSERT_TRUE(inner);  // a view of the same parent, never of a view
  EXPECT_EQ(inner->parent().get(), reader.get());
  // The offsets add up: 2 of the outer view and 1 of the new range. The buffer size of 7 is handed
  // on as well.
  EXPECT_EQ(inner->offset(), 3);
  EXPECT_EQ(inner->bufferSize(), 7);
  EXPECT_EQ(inner->text(), u"34");

  // A view reaching past its parent fails at the parent's end.
  const auto tooLong = makeRef<const BufferedCharSequenceSubSequence>(TextRef(reader), 8, 5);
  EXPECT_EQ(indexFailure([&] { tooLong->text(); }), "Index out of range: 10");
}

// The inline form answers every question as the plain text over the same units does, whether its
// units came as code units or as bytes, on the heap or in a block.
TEST(CharSequenceTest, InlineTextAnswersAsPlainText) {
  std::vector<std::u16string> texts;
  // The lengths lie close together around 8 and 16, since the form keeps at least eight units
  // readable and may handle short texts in blocks.
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 24, 40}) {
    std::u16string t;
    // Gives units from 33 to 122, all of them ASCII, so these texts can also be made from bytes.
    for (std::size_t i = 0; i < n; ++i) t += static_cast<char16_t>(u'!' + (i * 7) % 90);
    texts.push_back(t);
  }
  // Holds a unit above ASCII, a surrogate pair and U+FFFF. The last one must come out of unitAt as
  // 65535 and not be mixed up with the -1 for no unit.
  texts.push_back(u"caf\u00e9 \U0001F600 \uFFFF");
  for (const std::u16string& t : texts) {
    const bool ascii = std::all_of(t.begin(), t.end(), [](char16_t c) { return c < 0x80; });
    // Narrows every unit to one byte, which keeps the value for ASCII alone. The bytes are used
    // just when ascii is true.
    std::string bytes(t.begin(), t.end());
    bytes += "\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f";  // what follows the text in the input is not taken
    for (bool inBlock : {false, true}) {
      ObjectBlocks blocks(inBlock ? 0 : 128);
      std::vector<Ref<const InlineCharSequence>> made{InlineCharSequence::make(blocks, t.data(), t.size())};
      if (ascii) made.push_back(InlineCharSequence::make(blocks, reinterpret_cast<const std::uint8_t*>(bytes.data()), t.size()));
      const StringCharSequence expected(t);
      const auto n = static_cast<std::int32_t>(t.size());
      for (const auto& x : made) {
        EXPECT_EQ(x->units(), t);
        ASSERT_TRUE(x->heldUnits());
        EXPECT_EQ(*x->heldUnits(), t);
        EXPECT_EQ(x->length(), n);
        // At least eight units readable, those past the end zero.
        for (std::int32_t i = n; i < 8; ++i) EXPECT_EQ(x->data()[i], u'\0');
        // Runs from -1 to n, so both indexes next to the text are asked as well and must give the
        // same answer as the plain text.
        for (std::int32_t i = -1; i <= n; ++i) EXPECT_EQ(x->unitAt(i), expected.unitAt(i)) << i;
        for (std::int32_t start : {-1, 0, 1, n / 2, n, n + 1}) {
          // The fill character shows which places a copy left untouched, so a copy that writes
          // beyond its count is noticed too.
          std::u16string a(5, u'#'), b(5, u'#');
          EXPECT_EQ(x->copyChars(start, a), expected.copyChars(start, b)) << start;
          EXPECT_EQ(a, b);
        }
        // Besides valid ranges there are a negative start, an end past the text and an end before
        // its start. With the failure texts compared below, the inline form must also use the
        // wording of the plain one.
        for (auto [from, to] : {std::pair{0, n}, {n / 2, n}, {0, 0}, {-1, 1}, {0, n + 1}, {n, n - 1}}) {
          // The two names are captured through initializers because a lambda could not capture
          // structured bindings directly before C++20.
          const std::string mine = indexFailure([&, from = from, to = to] {
            const TextRef part = x->subSequence(from, to);
            EXPECT_EQ(part->text(), t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
          });
          EXPECT_EQ(mine, indexFailure([&, from = from, to = to] { expected.subSequence(from, to); })) << from << " " << to;
        }
        EXPECT_EQ(x->toUtf8(), expected.toUtf8());
        EXPECT_EQ(x->hashCode(), expected.hashCode());
        // Equality is asked from both sides, as each class may answer it with code of its own.
        EXPECT_TRUE(x->equals(expected));
        EXPECT_TRUE(expected.equals(*x));
        // The std::u16string is made on first asking, then kept.
        EXPECT_EQ(x->heldText(), nullptr);
        const std::u16string& whole = x->text();
        EXPECT_EQ(whole, t);
        // Compares addresses, not contents. A second string would make an earlier reference and a
        // later one point to different objects.
        EXPECT_EQ(&x->text(), &whole);
        EXPECT_EQ(x->heldText(), &whole);
      }
    }
  }
}

TEST(CharSequenceTest, InlineTextIsMadeWholeOnceAcrossThreads) {
  ObjectBlocks blocks(0);
  const std::u16string t(100, u'x');
  const auto text = InlineCharSequence::make(blocks, t.data(), t.size());
  // The slots exist before the threads start. Each thread writes to its own one, so the vector
  // needs no lock, and the joins come before the reading.
  std::vector<const std::u16string*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &text->text(); });
  for (std::thread& thread : threads) thread.join();
  // Whichever thread made the string, all of them must have been given the same object.
  for (const std::u16string* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(*seen[0], t);
}

TEST(CharSequenceTest, ViewChunks) {
  const auto parent = ReaderBasedBufferedCharSequence::make(
      std::make_unique<GeneratedTextReader>(20000, 4096, testing::generatedLetter, std::make_shared<ReaderCounts>()));
  // No buffer size is given, and the view then cuts chunks of 4096. They count from the view's
  // start, five units into the parent, so they do not match the parent's chunks: 10000 is 4096 +
  // 4096 + 1808.
  const BufferedCharSequenceSubSequence view(TextRef(parent), 5, 10000);
  std::vector<std::size_t> sizes;
  view.foreach([&](std::u16string_view chunk) { sizes.push_back(chunk.size()); });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));
  EXPECT_EQ(view.charAt(0), testing::generatedLetter(5));
}

TEST(MultiBufferedCharSequenceTest, WalksThePieces) {
  const auto text = makeRef<const MultiBufferedCharSequence>(std::vector<TextRef>{plain(u"ab"), plain(u"cde"), plain(u"f")});
  // Index 3 is behind the two units of ab, so it is index 1 of cde.
  EXPECT_EQ(text->charAt(3), u'd');
  EXPECT_EQ(text->charAt(1), u'b');
  EXPECT_EQ(text->unitAt(6), -1);
  EXPECT_EQ(text->lengthCompare(4), 1);
  EXPECT_EQ(text->lengthCompare(10), -4);
  EXPECT_EQ(text->length(), 6);
  EXPECT_EQ(text->subSequence(1, 4)->text(), u"bcd");
  EXPECT_THROW(text->subSequence(2, 9), CharIndexError);
  // The blanks lie in different pieces, so trimming has to look at the first and at the last one.
  const auto spaced = makeRef<const MultiBufferedCharSequence>(std::vector<TextRef>{plain(u" a"), plain(u"b ")});
  EXPECT_EQ(spaced->trim()->text(), u"ab");
  EXPECT_FALSE(spaced->isMaterialized());

  // A text without pieces must behave as the empty text and not reach for a first piece.
  const MultiBufferedCharSequence none({});
  EXPECT_EQ(none.length(), 0);
  EXPECT_EQ(none.unitAt(0), -1);
  EXPECT_TRUE(none.isEmptyCharSequence());
  EXPECT_TRUE(none.isBlank());
  EXPECT_EQ(none.text(), u"");

  // Pieces that are themselves streaming texts keep their chunks.
  const auto reader = ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(u"cde", 2));
  const MultiBufferedCharSequence mixed({plain(u"ab"), reader, plain(u"")});
  std::vector<std::u16string> seen;
  mixed.foreach([&](std::u16string_view chunk) { seen.emplace_back(chunk); });
  // The streaming piece brings its own cuts, cd and e. The empty plain piece at the end still
  // counts as a chunk.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"ab", u"cd", u"e", u""}));
  EXPECT_EQ(mixed.charAt(4), u'e');
  EXPECT_EQ(mixed.hashCode(), textHash(u"abcde"));
  EXPECT_FALSE(reader->isMaterialized());
}

// A part that counts how often its text is walked.
class CountingPart final : public CharSequence {
 public:
  explicit CountingPart(std::u16string text) : text_(std::move(text)) {}
  std::int32_t unitAt(std::int32_t index) const override {
    return index >= 0 && static_cast<std::size_t>(index) < text_.size() ? text_[static_cast<std::size_t>(index)] : -1;
  }
  std::int32_t length() const override { return static_cast<std::int32_t>(text_.size()); }
  TextRef subSequence(std::int32_t, std::int32_t) const override { return nullptr; }
  const std::u16string& text() const override { return text_; }
  TextChunks iterator() const override {
    // Counts the calls for an iterator. Asking for a unit, the length or the text does not count
    // as a walk.
    ++walks;
    return CharSequence::iterator();
  }
  // Mutable, because iterator is const and still has to count.
  mutable int walks = 0;

 private:
  std::u16string text_;
};

// An appended text's own handle, as a join makes it.
TextRef appendedOf(std::u16string_view text) { return AppendedCharSequence::append(plain(u""), text); }

std::u16string digitsText(std::int64_t number) {
  const std::string digits = std::to_string(number);
  // The digits and the sign are ASCII, so widening each character is enough.
  return std::u16string(digits.begin(), digits.end());
}

TEST(AppendedCharSequenceTest, ExtendedInPlaceReadsAsTheJoinedText) {
  // The numbers sit where the count of digits changes and at both ends of the 64-bit range. The
  // smallest one has no positive counterpart in 64 bits, so turning it around before writing its
  // digits would overflow.
  const std::vector<std::int64_t> numbers = {0,           7,           9,           10,         42,
                                             99,          100,         101,         12345,      999999999,
                                             1000000000,  -1,          -9,          -10,        -12345,
                                             INT64_MAX,   INT64_MIN,   INT64_MIN + 1, 1000000000000000000};
  for (const std::int64_t number : numbers) {
    TextRef text = appendedOf(u"ab");
    // A reference is used here because a second handle would make the extension be refused.
    const auto& appended = static_cast<const AppendedCharSequence&>(*text);
    ASSERT_TRUE(appended.extendWithDigits(number)) << number;
    EXPECT_EQ(text->text(), u"ab" + digitsText(number)) << number;
    // The extended text must read like one made by joining the digits to a new text.
    EXPECT_EQ(text->text(), AppendedCharSequence::appendDigits(appendedOf(u"ab"), number)->text()) << number;
  }
  // One text extended again and again, through its buffer's growths.
  TextRef text = appendedOf(u"<");
  std::u16string expected = u"<";
  for (std::int64_t i = -300; i < 3000; i += 7) {
    // The text is not read inside this loop, since making its whole string or its hash would end
    // the extension in place. The steps mix negative and positive numbers of different lengths.
    ASSERT_TRUE(static_cast<const AppendedCharSequence&>(*text).extendWithDigits(i * 1009));
    expected += digitsText(i * 1009);
  }
  EXPECT_EQ(text->length(), static_cast<std::int32_t>(expected.size()));
  EXPECT_EQ(text->text(), expected);
  EXPECT_EQ(text->hashCode(), textHash(expected));
}

TEST(AppendedCharSequenceTest, ExtendedInPlaceOnlyWhereNothingElseSeesIt) {
  // The handle comes by reference. Taken by value it would itself be the second holder, and every
  // extension would be refused.
  const auto extend = [](const TextRef& text, std::int64_t number) {
    return static_cast<const AppendedCharSequence&>(*text).extendWithDigits(number);
  };
  {  // Another handle: refused, both read as before.
    TextRef text = appendedOf(u"ab");
    const TextRef other = text;
    EXPECT_FALSE(extend(text, 5));
    EXPECT_EQ(other->text(), u"ab");
  }
  {  // Its whole text or its hash made: refused.
    TextRef text = appendedOf(u"ab");
    EXPECT_EQ(text->text(), u"ab");
    EXPECT_FALSE(extend(text, 5));
    TextRef hashed = appendedOf(u"ab");
    // With the hash stored, a text changed in place would keep the hash of its old content.
    hashed->hashCode();
    EXPECT_FALSE(extend(hashed, 5));
    EXPECT_EQ(hashed->length(), 2);
  }
  {  // Its buffer extended by another join: a short text moves to a buffer of its own.
    TextRef text = appendedOf(u"ab");
    // The x is written into the buffer directly behind ab, so text no longer ends where the buffer
    // ends. The digits cannot go there without changing what other reads.
    const TextRef other = AppendedCharSequence::append(text, u"x");
    EXPECT_TRUE(extend(text, 12));
    EXPECT_EQ(text->text(), u"ab12");
    EXPECT_EQ(other->text(), u"abx");
    // The other text still ends its buffer and can go on there, without any effect on the one that
    // moved away.
    const TextRef after = AppendedCharSequence::append(other, u"y");
    EXPECT_EQ(after->text(), u"abxy");
    EXPECT_EQ(text->text(), u"ab12");
  }
  {  // A long one is refused there, as appendDigits answers no appended text.
    // One unit above the limit up to which a text is copied into a buffer of its own.
    const std::u16string long_(AppendedCharSequence::kCopiedLeftUnits + 1, u'l');
    TextRef text = appendedOf(u"");
    // Built by joins, so the result is an appended text with a shared buffer and not a plain one.
    for (const char16_t unit : long_) text = AppendedCharSequence::append(text, std::u16string_view(&unit, 1));
    const TextRef other = AppendedCharSequence::append(text, u"x");
    EXPECT_EQ(AppendedCharSequence::appendDigits(text, 3), nullptr);
    EXPECT_FALSE(extend(text, 3));
    // The refusal must leave the length alone; the same holds for the other text that shares the
    // buffer.
    EXPECT_EQ(text->length(), static_cast<std::int32_t>(long_.size()));
    EXPECT_EQ(other->text(), long_ + u"x");
  }
}

TEST(SliceCharSequenceTest, RepeatedAppendsStayLinear) {
  constexpr int kAppends = 100000;
  // The handles are kept so that the walks of each part can be read at the end.
  std::vector<Ref<const CountingPart>> parts;
  TextRef text = plain(u"<");
  for (int i = 0; i < kAppends; ++i) {
    parts.push_back(makeRef<const CountingPart>(std::u16string(1, static_cast<char16_t>(u'a' + i % 26))));
    text = SliceCharSequence::concat(text, parts.back());
  }
  const auto& slice = static_cast<const SliceCharSequence&>(*text);
  // One buffer took every part once: nothing was copied or nested.
  EXPECT_EQ(slice.partCount(), kAppends + 1);
  EXPECT_EQ(slice.buffer()->size(), kAppends + 1);
  // Hashing and joining walk each part once.
  EXPECT_EQ(text->length(), kAppends + 1);
  text->hashCode();
  EXPECT_FALSE(slice.isMaterialized());
  EXPECT_EQ(text->text().size(), static_cast<std::size_t>(kAppends + 1));
  // One walk comes from the hash and one from the joined text, so length must do without. ASSERT
  // ends the test at the first wrong part, where EXPECT could report a hundred thousand.
  for (const auto& part : parts) ASSERT_EQ(part->walks, 2);
  EXPECT_EQ(text->hashCode(), textHash(text->text()));
}

TEST(SliceCharSequenceTest, IteratesItsOwnParts) {
  const TextRef ab = SliceCharSequence::concat(plain(u"ab"), plain(u"cd"));
  const TextRef abef = SliceCharSequence::concat(ab, plain(u"ef"));
  // The result is dropped, but the shared buffer now has a fourth part. The slice abef must go by
  // its own count of parts and not by the size of the buffer.
  SliceCharSequence::concat(abef, plain(u"gh"));  // grows the shared buffer behind abef
  std::vector<std::u16string> seen;
  abef->foreach([&](std::u16string_view chunk) { seen.emplace_back(chunk); });
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"ab", u"cd", u"ef"}));
  EXPECT_EQ(abef->subSequence(1, 5)->text(), u"bcde");
  EXPECT_EQ(abef->subSequence(6, 6)->length(), 0);
  // The text has six units. An empty range at 6 is fine, while one that ends at 7 is not.
  EXPECT_THROW(abef->subSequence(6, 7), CharIndexError);
  EXPECT_THROW(abef->subSequence(4, 9), CharIndexError);
  // A streaming part stays streaming when the slice is hashed or compared.
  const auto reader = ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(u"xyz", 2));
  // The buffer behind ab was already continued with ef, so this join cannot put its part in the
  // same place.
  const TextRef joined = SliceCharSequence::concat(ab, reader);
  EXPECT_EQ(joined->hashCode(), textHash(u"abcdxyz"));
  EXPECT_TRUE(joined->equals(u"abcdxyz"));
  // The range begins in the last unit of the slice and goes on into the streaming part.
  EXPECT_EQ(joined->subSequence(3, 6)->text(), u"dxy");
  EXPECT_FALSE(reader->isMaterialized());
}

// The text a chain must show: what went before the start, reversed, and what went after it.
struct ChainModel {
  std::u16string front, back;
  // Units put in front are added at the end of front, which is cheap, and turned around here. With
  // a and then b put before the opening bracket, front is ab and the text is ba followed by the
  // bracket.
  std::u16string text() const { return std::u16string(front.rbegin(), front.rend()) + back; }
};

// The chains a loop builds onto its newest result, with the text each one must show.
struct Chain {
  const char* name;
  // Step i of the chain onto acc; the model text changes alike.
  std::function<TextRef(const TextRef& acc, int i, ChainModel& model)> step;
};

char16_t letter(int i) { return static_cast<char16_t>(u'a' + i % 26); }

const std::vector<Chain>& chains() {
  static const std::vector<Chain> all = {
      {"acc ++ x",
       [](const TextRef& acc, int i, ChainModel& model) {
         model.back += letter(i);
         return SliceCharSequence::concat(acc, plain(std::u16string(1, letter(i))));
       }},
      {"x ++ acc",
       [](const TextRef& acc, int i, ChainModel& model) {
         model.front += letter(i);
         return SliceCharSequence::concat(plain(std::u16string(1, letter(i))), acc);
       }},
      {"alternating ends",
       [](const TextRef& acc, int i, ChainModel& model) {
         const TextRef x = plain(std::u16string(1, letter(i)));
         // Even steps add at the back and odd ones at the front, so neither end can rely on having
         // had the last join.
         if (i % 2 == 0) {
           model.back += letter(i);
           return SliceCharSequence::concat(acc, x);
         }
         model.front += letter(i);
         return SliceCharSequence::concat(x, acc);
       }},
      // Another result took acc's buffer first, so every step nests acc one level deeper.
      {"acc ++ x after a branch",
       [](const TextRef& acc, int i, ChainModel& model) {
         // The result is not kept. The call matters because it takes the place behind acc in the
         // buffer before the real step comes.
         SliceCharSequence::concat(acc, plain(u"-"));
         model.back += letter(i);
         return SliceCharSequence::concat(acc, plain(std::u16string(1, letter(i))));
       }},
  };
  return all;
}

TEST(SliceCharSequenceTest, ChainsCopyABoundedNumberOfPartsPerStep) {
  constexpr int kSteps = 100000;
  for (const Chain& chain : chains()) {
    SCOPED_TRACE(chain.name);
    ChainModel steps{u"", u"<"};
    TextRef acc = plain(u"<");
    // The counter goes on across tests, so the difference is what belongs to this chain.
    const std::uint64_t storesBefore = growableBufferStores;
    for (int i = 0; i < kSteps; ++i) acc = chain.step(acc, i, steps);
    const std::u16string model = steps.text();
    // The old rule copied the whole right operand (or every part past a depth) on each step.
    EXPECT_LE(growableBufferStores - storesBefore, std::uint64_t{kSteps} * (SliceCharSequence::kCopiedParts + 3));

    ASSERT_EQ(acc->length(), kSteps + 1);
    // Positions at both ends and in the middle. In the nested chains they lie at very different
    // depths, and reading them must not take a function call for each level, as 100000 levels
    // could use up the stack.
    for (const std::int32_t i : {0, 1, 17, kSteps / 2, kSteps - 1, kSteps}) {
      ASSERT_EQ(acc->charAt(i), model[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(acc->unitAt(kSteps + 1), -1);
    // Eighty units around the middle, so the range covers many of the one-unit parts.
    EXPECT_EQ(acc->subSequence(kSteps / 2 - 40, kSteps / 2 + 40)->text(), model.substr(kSteps / 2 - 40, 80));
    std::u16string chunks;
    acc->foreach([&](std::u16string_view chunk) { chunks += chunk; });
    EXPECT_EQ(chunks, model);
    EXPECT_EQ(acc->hashCode(), textHash(model));
    EXPECT_TRUE(acc->equals(model));
    EXPECT_EQ(acc->text(), model);
  }
}

TEST(SliceCharSequenceTest, NestedSlicesShareNothingWithLaterParts) {
  // ab is nested whole into the result of a longer chain; later appends to ab's buffer do not
  // show through it, and a right slice of many parts is kept as one part.
  TextRef ab = SliceCharSequence::concat(plain(u"a"), plain(u"b"));
  TextRef many = plain(u"<");
  // Gives a slice of 41 parts, more than a join copies one by one.
  for (int i = 0; i < 40; ++i) many = SliceCharSequence::concat(many, plain(u"m"));
  const TextRef both = SliceCharSequence::concat(ab, many);
  // The parts are a, b and the long slice as a single one.
  EXPECT_EQ(static_cast<const SliceCharSequence&>(*both).partCount(), 3);
  // This join and the next one may write into buffers that both uses. Its text must stay as it
  // was.
  SliceCharSequence::concat(many, plain(u"!"));
  SliceCharSequence::concat(both, plain(u"?"));
  EXPECT_EQ(both->text(), u"ab<" + std::u16string(40, u'm'));
  const TextRef front = SliceCharSequence::concat(plain(u"x"), both);
  // The three parts of both are few enough to be taken over one by one, so with x in front there
  // are four.
  EXPECT_EQ(static_cast<const SliceCharSequence&>(*front).partCount(), 4);
  EXPECT_EQ(front->subSequence(0, 5)->text(), u"xab<m");
  // The length is 1 + 2 + 41 = 44, so 43 is the last index and 44 has no unit.
  EXPECT_EQ(front->charAt(43), u'm');
  EXPECT_EQ(front->unitAt(44), -1);
}

TEST(CharSequenceUtilsTest, EqualsAcrossForms) {
  const TextRef a = plain(u"same");
  const TextRef b = ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(u"same", 3));
  EXPECT_TRUE(core::CharSequenceUtils::equals(a.get(), *b));
  EXPECT_TRUE(core::CharSequenceUtils::equals(b.get(), *a));
  EXPECT_TRUE(core::CharSequenceUtils::equals(b.get(), *b));
  // The left side may be null and is then equal to no text. The right side is a reference and has
  // to exist.
  EXPECT_FALSE(core::CharSequenceUtils::equals(nullptr, *a));
  EXPECT_FALSE(core::CharSequenceUtils::equals(a.get(), *plain(u"other")));
}

// The kind tests of the texts answer as their classes do: every form, and a class outside the
// list (kind Other: its kind tests are false, its group tests ask its class).
TEST(CharSequenceTest, KindTestsAnswerAsTheClassesDo) {
  std::vector<TextRef> texts;
  for (const Form& form : forms()) {
    texts.push_back(form.make(u"abc"));
    // The long text makes sure that the kinds are also tested where a short one might be kept in
    // another way.
    texts.push_back(form.make(u"a longer text than any inline room holds, so that each form keeps its own"));
  }
  // Has to be added last, since the check after the loop takes the final entry to be this class.
  texts.push_back(makeRef<const CountingPart>(u"abc"));
  for (const TextRef& text : texts) {
    const CharSequence* t = text.get();
    SCOPED_TRACE(text->text().size());
    // Both casts must give the same pointer, or null together. The tag is a shortcut for the class
    // and must not tell a different story.
    EXPECT_EQ(core::dynCast<StringCharSequence>(t), dynamic_cast<const StringCharSequence*>(t));
    EXPECT_EQ(core::dynCast<InlineCharSequence>(t), dynamic_cast<const InlineCharSequence*>(t));
    EXPECT_EQ(core::dynCast<AppendedCharSequence>(t), dynamic_cast<const AppendedCharSequence*>(t));
    EXPECT_EQ(core::dynCast<SliceCharSequence>(t), dynamic_cast<const SliceCharSequence*>(t));
    EXPECT_EQ(core::dynCast<BufferedCharSequence>(t), dynamic_cast<const BufferedCharSequence*>(t));
    EXPECT_EQ(core::dynCast<StreamingBufferedCharSequence>(t), dynamic_cast<const StreamingBufferedCharSequence*>(t));
    EXPECT_EQ(core::dynCast<ReaderBasedBufferedCharSequence>(t),
              dynamic_cast<const ReaderBasedBufferedCharSequence*>(t));
  }
  // A class that sets no kind of its own reports Other.
  EXPECT_EQ(texts.back()->classTag(), static_cast<std::uint8_t>(CharSequenceKind::Other));
}

}  // namespace
}  // namespace corvane::model
