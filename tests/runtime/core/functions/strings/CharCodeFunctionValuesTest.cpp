/*
 * Checks the two conversions between a character and its code. Taking a code reads the first code
 * point of a text; the way back depends on a flag and on the language level, so the helper takes
 * the context to run under. With the flag on, numbers outside the code point range are refused;
 * with it off, they wrap.
 */
#include "runtime/core/functions/strings/CharCodeFunctionValues.h"

#include "model/service/LanguageLevelService.h"
#include "runtime/core/functions/strings/StringFunctionTest.h"

namespace corvane::runtime {
namespace {

class CharCodeTest : public StringFunctionTest {
 protected:
  // The text fromCharCode gives for the number under the context.
  std::u16string fromCode(const ValueRef& number, model::EvaluationContext& context) {
    return FromCharCodeFunctionValue::instance()->call(number, context)->evaluate(context).asText()->text();
  }
};

TEST_F(CharCodeTest, CodeOfTheFirstCharacter) {
  // The literal is split after D83D because a hex escape takes in every hex digit that follows,
  // and a is one. A surrogate pair counts as one code point, while a lone half gives its own unit:
  // D83D is 55357.
  const std::pair<std::u16string, std::int64_t> cases[] = {
      {u"Text", 84}, {u"\U0001F600x", 0x1F600}, {u"\xD83D" u"a", 55357}, {u"\xDE00", 0xDE00}, {u"\xD83D", 55357},
  };
  for (const auto& [input, code] : cases) {
    EXPECT_EQ(CharCodeFunctionValue::instance()->call(text(input), ctx())->evaluate(ctx()).asNumber().toLong(), code)
        << code;
  }
  EXPECT_EQ(failure([&] { CharCodeFunctionValue::instance()->call(str(""), ctx()); }), "Unexpected empty string.");
}

// The flag on (the engine's level): code points, lone surrogates, the range checked.
TEST_F(CharCodeTest, FromCharCodeWithSurrogateSupport) {
  // 65.9 loses its fraction and 2^32 + 65 its high bits, so both give A. The last case, 1114111,
  // is 0x10FFFF, the highest code point; one more is refused below.
  const std::pair<ValueRef, std::u16string> cases[] = {
      {num(117), u"u"},          {dec("65.9"), u"A"},          {num((std::int64_t{1} << 32) + 65), u"A"},
      {num(0x1F600), u"\U0001F600"}, {num(55296), u"\xD800"}, {num(1114111), u"\U0010FFFF"},
  };
  for (const auto& [number, expected] : cases) EXPECT_EQ(fromCode(number, ctx()), expected);
  for (const std::int64_t bad : {1114112, -1}) {
    EXPECT_EQ(failure([&] { FromCharCodeFunctionValue::instance()->call(num(bad), ctx()); }),
              "Unable to convert to character from invalid unicode code point. Code point: `" + std::to_string(bad) +
                  "`.");
  }
}

// The flag off (below 2.10 by default, or set to false at 2.10): the number's low 16 bits.
TEST_F(CharCodeTest, FromCharCodeWithoutSurrogateSupport) {
  testing::TestContext below({}, makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 9)));
  testing::TestContext unset({{"com.ostrandel.cv.surrogateCharCodeSupport", "false"}},
                             makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 10)));
  for (auto* context : {below.context.get(), unset.context.get()}) {
    // 0x1F600 keeps F600, 1114112 is 0x110000 and keeps 0000, and -1 has all its bits set and
    // keeps FFFF.
    EXPECT_EQ(fromCode(num(0x1F600), *context), u"\xF600");
    // The counted constructor is needed, since a string built from a plain literal would end at
    // the zero and be empty.
    EXPECT_EQ(fromCode(num(1114112), *context), std::u16string(1, u'\0'));
    EXPECT_EQ(fromCode(num(-1), *context), u"\xFFFF");
    EXPECT_EQ(fromCode(num((std::int64_t{1} << 32) + 65), *context), u"A");
  }
  // From 2.11 on the property is no longer read.
  testing::TestContext later({{"com.ostrandel.cv.surrogateCharCodeSupport", "false"}},
                             makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 11)));
  EXPECT_EQ(fromCode(num(0x1F600), *later.context), u"\U0001F600");
}

}  // namespace
}  // namespace corvane::runtime
