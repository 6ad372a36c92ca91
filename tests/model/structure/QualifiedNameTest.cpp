#include "model/structure/QualifiedName.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvane::model {
namespace {

// A wanted name matches a key of the same text when it has no namespace itself, or the key's
// namespace has its URI; equal names have the same text and both no namespace or the same URI.
// Texts that differ in length only, in their last unit, and outside the ASCII range.
TEST(QualifiedNameTest, NamesMatchAndEqualByTextThenNamespace) {
  const Namespace zero(u"p", u"http://zero");
  const Namespace alias(u"q", u"http://zero");
  const Namespace one(u"p", u"http://one");
  const struct {
    QualifiedName wanted;
    QualifiedName key;
    bool matches;
    bool equals;
  } cases[] = {
      {QualifiedName(u"salary"), QualifiedName(u"salary"), true, true},
      {QualifiedName(u"salary"), QualifiedName(u"salarx"), false, false},
      {QualifiedName(u"salary"), QualifiedName(u"salar"), false, false},
      {QualifiedName(u"sal"), QualifiedName(u"salary"), false, false},
      {QualifiedName(u""), QualifiedName(u""), true, true},
      {QualifiedName(u""), QualifiedName(u"a"), false, false},
      {QualifiedName(u"\u00e9t\u00e9\U0001F600"), QualifiedName(u"\u00e9t\u00e9\U0001F600"), true, true},
      {QualifiedName(u"\u00e9t\u00e9\U0001F600"), QualifiedName(u"\u00e9t\u00e9\U0001F601"), false, false},
      {QualifiedName(u"a"), QualifiedName(u"a", zero), true, false},
      {QualifiedName(u"a", zero), QualifiedName(u"a"), false, false},
      {QualifiedName(u"a", zero), QualifiedName(u"a", alias), true, true},
      {QualifiedName(u"a", zero), QualifiedName(u"a", one), false, false},
      {QualifiedName(u"a", zero), QualifiedName(u"b", zero), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted.toString() + " / " + c.key.toString());
    EXPECT_EQ(c.wanted.matches(c.key), c.matches);
    EXPECT_EQ(c.wanted.equals(c.key), c.equals);
    EXPECT_EQ(c.key.equals(c.wanted), c.equals);
  }
}

// Copies taken from a bank are the name itself (its record shared), past a batch of the bank's
// counts, and outlive the bank's move to another name and the name they were taken from. (Under
// the sanitizers a count taken too few is a use after free here, one too many a leak.)
TEST(QualifiedNameTest, CopiesFromABankShareTheNameAndOutliveIt) {
  std::vector<QualifiedName> copies;
  QualifiedName::Copies bank;
  {
    std::optional<QualifiedName> name(QualifiedName(u"record", Namespace(u"p", u"http://zero")));
    bank.reset(*name);
    for (int i = 0; i < 3000; ++i) copies.push_back(bank.take());
    EXPECT_EQ(copies.back().identity(), name->identity());
    bank.reset(QualifiedName(u"other"));
    EXPECT_EQ(bank.take().toString(), "other");
    name.reset();
  }
  for (const QualifiedName& copy : copies) {
    ASSERT_EQ(copy.toString(), "p#record");
    ASSERT_EQ(copy.identity(), copies.front().identity());
  }
}

}  // namespace
}  // namespace corvane::model
