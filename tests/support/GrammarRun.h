#pragma once

// Runs single rules of the language's grammar over a text, for the tests of the grammar areas.
// Include only in test .cpp files (it instantiates the rules it is given).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Arena.h"
#include "grammar/Foundations.h"

namespace corvane::testgrammar {

// A whole-text entry: the rules, then the end of the text.
template <class... Rules>
struct whole : tao::pegtl::seq<Rules..., tao::pegtl::eof> {};

class GrammarRun {
 public:
  explicit GrammarRun(std::string_view text, bool attachDocumentation = true, grammar::ParseOptions options = {})
      : grammar_(grammar::Grammar::inputFor(text), parser::ResourceIdentifier("test::Script"), arena_,
                 attachDocumentation, options) {}

  grammar::Grammar& grammar() { return grammar_; }
  core::Arena& arena() { return arena_; }

  // Runs `Rule` from the start of the text, normally and traced (both must end alike). Answers
  // the UTF-16 index where it stopped, or -1 when it did not match.
  template <class Rule>
  std::int32_t consumed() {
    // Under seq, so that the rule runs through the harness's control like any rule called by
    // another (an entry rule itself does not).
    using Entry = tao::pegtl::seq<Rule>;
    const grammar::RunOutcome traced = grammar::runOnce<Entry>(grammar_, true);
    const grammar::RunOutcome normal = grammar::runOnce<Entry>(grammar_, false);
    EXPECT_EQ(normal, traced) << "the traced run ends differently";
    if (normal.status != grammar::RunStatus::Matched) return -1;
    return static_cast<std::int32_t>(grammar_.utf16Index(normal.endOffset));
  }

  // Parses the text with `Entry`: nothing on success, else the failure.
  template <class Entry>
  std::optional<grammar::ParseFailure> parse() {
    return grammar::parse<Entry>(grammar_);
  }

  std::size_t valueCount() const { return grammar_.values().size(); }
  grammar::Value& value(std::size_t i) { return grammar_.values().since(0)[i]; }
  parser::AstNode* node(std::size_t i) { return grammar::requireNode(value(i)); }

 private:
  core::Arena arena_;
  grammar::Grammar grammar_;
};

// "[begin, end)" of a node's location, by index.
inline std::string spanOf(const parser::AstNode& node) {
  auto location = node.location();
  std::string text(1, '[');
  text += std::to_string(location->startPosition()->index());
  text += ", ";
  text += std::to_string(location->endPosition()->index());
  text += ')';
  return text;
}

}  // namespace corvane::testgrammar
