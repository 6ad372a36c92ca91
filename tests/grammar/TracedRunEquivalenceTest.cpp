#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "grammar/Harness.h"
#include "support/ExprGrammar.h"

// The traced re-run must match exactly what the normal run matches: over many generated texts,
// both runs (and both with the packrat cache switched off) end the same way at the same place,
// with the same values and recoveries; and the cache never changes the failure reported.

namespace corvane::testgrammar {
namespace {

using namespace grammar;

const char* const kTokens[] = {"1",  "42", "x", "foo", "let", "in", "+",  "-",       "*",     "/",    "(",    ")",
                               "[",  "]",  ",", "=",   " ",   "\n", "\t", "/* c */", "// c\n", "/*",  "*/",   "?",
                               "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "lett", "9x"};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string soup() {
    std::string text;
    for (int n = pick(15); n > 0; --n) text += kTokens[pick(std::size(kTokens))];
    return text;
  }

  std::string expression(int depth = 0) {
    const int choice = depth > 3 ? pick(2) : pick(9);
    switch (choice) {
      case 0: return std::to_string(pick(1000));
      case 1: return std::string(1, static_cast<char>('a' + pick(26))) + (pick(2) ? "1" : "");
      case 2: return "(" + expression(depth + 1) + ")";
      case 3: return expression(depth + 1) + blank() + "+" + blank() + expression(depth + 1);
      case 4: return expression(depth + 1) + blank() + "*" + blank() + expression(depth + 1);
      case 5: return expression(depth + 1) + "-" + blank() + expression(depth + 1);
      case 6: return "f(" + expression(depth + 1) + (pick(2) ? ", " + expression(depth + 1) : "") + ")";
      case 7: return "a[" + expression(depth + 1) + "]";
      default: return "let v = " + expression(depth + 1) + " in " + expression(depth + 1);
    }
  }

  // A valid expression, then perhaps damaged by one edit.
  std::string nearlyValid() {
    std::string text = expression();
    switch (pick(4)) {
      case 0: break;
      case 1: if (!text.empty()) text.erase(pick(text.size()), 1); break;
      case 2: text.insert(pick(text.size() + 1), kTokens[pick(std::size(kTokens))]); break;
      default: text.resize(pick(text.size() + 1)); break;
    }
    return text;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  std::string blank() { return pick(3) ? " " : pick(2) ? "" : " /*b*/ "; }

  std::mt19937 random_;
};

struct RunResult {
  RunOutcome outcome;
  std::size_t reach = 0;
  std::string values;
  std::vector<Recovery> recoveries;
  std::optional<ParseFailure> failure;
};

RunResult run(const std::string& text, bool traced, bool memoise) {
  SourceText source = SourceText::fromUtf8(text);
  Utf16OffsetTable positions(source.text());
  ParseOptions options;
  options.memoise = memoise;
  ExprContext context(source, positions, options);
  RunResult result;
  result.outcome = runOnce<document>(context, traced);
  for (Value& value : context.values().since(0)) result.values += show(value, true) + ";";
  result.reach = context.reach();
  result.recoveries = context.recoveries();
  if (traced && result.outcome.status != RunStatus::Matched) result.failure = failureOf(context, result.outcome);
  return result;
}

TEST(TracedRunEquivalenceTest, NormalAndTracedRunsMatchTheSameTexts) {
  Generator generator(20240611);
  int matched = 0, failed = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = i % 2 ? generator.soup() : generator.nearlyValid();
    const RunResult normal = run(text, false, true);
    const RunResult traced = run(text, true, true);
    ASSERT_EQ(normal.outcome, traced.outcome) << text;
    ASSERT_EQ(normal.values, traced.values) << text;
    ASSERT_EQ(normal.recoveries, traced.recoveries) << text;

    // The normal run's reach bounds every failure the traced run records (what lets a traced run
    // after a cut replay the normal run's cached calls).
    if (traced.failure && !traced.failure->expected.empty()) {
      ASSERT_LE(traced.failure->principal.byteOffset, normal.reach) << text;
    }

    const RunResult uncached = run(text, true, false);
    ASSERT_EQ(uncached.outcome, traced.outcome) << text;
    ASSERT_EQ(uncached.values, traced.values) << text;
    ASSERT_EQ(uncached.failure, traced.failure) << text;

    (normal.outcome.status == RunStatus::Matched ? matched : failed)++;
  }
  // Both kinds of text were met in numbers.
  EXPECT_GT(matched, 600);
  EXPECT_GT(failed, 600);
}

}  // namespace
}  // namespace corvane::testgrammar
