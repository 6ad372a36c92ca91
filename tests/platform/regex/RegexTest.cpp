/*
 * Checks compiled patterns through their public calls: whole-text against partial matching, the
 * message of a syntax error, and one pattern shared between threads.
 */
#include "platform/regex/Regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

TEST(RegexTest, MatchesTheWholeText) {
  const RegexRef digits = Regex::compile(u"\\d+");
  EXPECT_TRUE(digits->matches(u"123"));
  EXPECT_FALSE(digits->matches(u"a123"));
  EXPECT_TRUE(digits->find(u"a123"));
  EXPECT_TRUE(Regex::compile(u"(?i)abc")->matches(u"ABC"));
  EXPECT_TRUE(Regex::compile(u"\\p{L}+")->matches(u"\u00e9t\u00e9"));
  EXPECT_EQ(digits->pattern(), u"\\d+");
}

TEST(RegexTest, SyntaxErrorsNameTheProblemAndItsPlace) {
  // Compiling has to throw here; reaching the line after it is the failure, since a plain return
  // would otherwise pass unnoticed.
  try {
    Regex::compile(u"a(b");
    ADD_FAILURE();
  } catch (const RegexSyntaxError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("near index"), std::string::npos) << message;
    EXPECT_NE(message.find("\na(b"), std::string::npos) << message;
  }
  EXPECT_THROW(Regex::compile(u"*"), RegexSyntaxError);
}

TEST(RegexTest, OnePatternServesManyThreads) {
  const RegexRef word = Regex::compile(u"[a-z]+-\\d");
  std::vector<std::thread> threads;
  std::atomic<int> misses{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; word and
    // misses are shared by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      const std::u16string text = u"abc-" + std::u16string(1, static_cast<char16_t>(u'0' + t));
      for (int i = 0; i < 500; ++i) {
        if (!word->matches(text)) ++misses;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(misses, 0);
}

}  // namespace
}  // namespace corvane::platform
