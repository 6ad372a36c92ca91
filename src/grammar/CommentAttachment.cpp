#include "grammar/CommentAttachment.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/Casting.h"

namespace corvane::grammar {

namespace {

using parser::AstNode;

bool isContainer(const AstNode& node) { return core::isa<parser::ContainerAstNode>(&node); }

bool contains(const parser::CorvLocation& comment, const AstNode& node) {
  return node.locationStartIndex() <= comment.startIndex() && comment.endIndex() <= node.locationEndIndex();
}

// The line of a node's start or end, without making a position where the location is over an
// input. The walk asks for lines mostly in the order of the text, so for the comments' input the
// line found last and the one after it are tried before its line-start table is searched.
class LineCursor {
 public:
  explicit LineCursor(const parser::SafeStringBasedParserInput& input)
      : input_(&input), starts_(input.lineStarts()), length_(input.length()) {}

  std::int32_t lineAt(const AstNode& node, bool end) {
    if (!node.hasStoredLocation() || !node._storedInput()) return lineAt(*node.location(), end);
    return lineAt(node._storedInput(), end ? node._storedEndIndex() : node._storedStartIndex());
  }

  // The line of an index into the comments' input.
  std::int32_t lineOf(std::int32_t index) {
    if (from_ <= index && index < to_) return line_;
    return move(index);
  }

 private:
  std::int32_t lineAt(const parser::CorvLocation& location, bool end) {
    const auto& input = location.input();
    if (!input) return (end ? location.endPosition() : location.startPosition())->line();
    return lineAt(input.get(), end ? location.endIndex() : location.startIndex());
  }

  std::int32_t lineAt(const parser::SafeStringBasedParserInput* input, std::int32_t index) {
    // The line whose start is the last not after the index, as getLineAndColumn() finds it.
    if (input != input_) return input->getLineAndColumn(index).first;
    return lineOf(index);
  }

  [[gnu::noinline]] std::int32_t move(std::int32_t index) {
    if (index < 0 || index > length_) return input_->getLineAndColumn(index).first;
    const auto last = static_cast<std::int32_t>(starts_.size()) - 1;
    if (from_ < to_ && line_ < last && index >= to_ && (line_ + 1 == last || index < startOf(line_ + 2))) {
      ++line_;
    } else {
      const auto after = std::upper_bound(starts_.begin() + 1, starts_.end(), index);
      line_ = std::max<std::int32_t>(1, static_cast<std::int32_t>(after - starts_.begin()) - 1);
    }
    from_ = startOf(line_);
    to_ = line_ == last ? length_ + 1 : startOf(line_ + 1);
    return line_;
  }

  std::int32_t startOf(std::int32_t line) const { return starts_[static_cast<std::size_t>(line)]; }

  const parser::SafeStringBasedParserInput* input_;
  std::span<const std::int32_t> starts_;
  std::int32_t length_;
  // The line found last and the indices it covers (none before the first question).
  std::int32_t line_ = 1;
  std::int32_t from_ = 0;
  std::int32_t to_ = 0;
};

// The indices of the lines some comment asks about, in blocks of 64: a node whose index lies in
// no marked block stands on none of those lines (indices outside the input are always marked).
class LineBlocks {
 public:
  LineBlocks(std::span<const std::int32_t> starts, std::int32_t length)
      : starts_(starts), length_(length), bits_((static_cast<std::size_t>(length) >> kShift) / 64 + 1, 0) {}

  void mark(std::int32_t line) {
    const auto last = static_cast<std::int32_t>(starts_.size()) - 1;
    const std::int32_t from = line == 1 ? 0 : starts_[static_cast<std::size_t>(line)];
    const std::int32_t to = line == last ? length_ : starts_[static_cast<std::size_t>(line) + 1] - 1;
    for (std::int32_t block = from >> kShift; block <= to >> kShift; ++block) {
      bits_[static_cast<std::size_t>(block) / 64] |= std::uint64_t{1} << (block % 64);
    }
  }
  bool mayHold(std::int32_t index) const {
    if (index < 0 || index > length_) return true;
    const auto block = static_cast<std::size_t>(index) >> kShift;
    return (bits_[block / 64] >> (block % 64)) & 1;
  }

 private:
  static constexpr int kShift = 6;
  std::span<const std::int32_t> starts_;
  std::int32_t length_;
  std::vector<std::uint64_t> bits_;
};

// Where a comment stands: its start and end indices and lines. A comment located over `input`
// (every recorded one) is read from the indices and the input's line table, without making a
// location and its positions.
struct CommentPlace {
  std::int32_t startIndex;
  std::int32_t endIndex;
  std::int32_t startLine;
  std::int32_t endLine;
};
CommentPlace placeOf(const parser::CommentNode& comment, const parser::SafeStringBasedParserInput& input) {
  if (comment.hasStoredLocation() && comment._storedInput() == &input) {
    const std::int32_t begin = comment._storedStartIndex();
    const std::int32_t end = comment._storedEndIndex();
    if (0 <= begin && begin <= end && end <= input.length()) {
      return {begin, end, input.lineForIndex(begin), input.lineForIndex(end)};
    }
  }
  const auto location = comment.location();
  const auto& from = location->startPosition();
  const auto& to = location->endPosition();
  return {from->index(), to->index(), from->line(), to->line()};
}

// From `node` down, the first child enclosing the comment, as long as there is one.
AstNode* refineParent(AstNode* node, const parser::CorvLocation& comment) {
  for (;;) {
    AstNode* next = nullptr;
    node->forEachChild([&](AstNode* child) {
      if (!next && child && contains(comment, *child)) next = child;
    });
    if (!next) return node;
    node = next;
  }
}

}  // namespace

LineToNodeCache::LineToNodeCache(AstNode& root, const parser::SafeStringBasedParserInput& input,
                                 const Grammar::CommentTable& comments)
    : lineCount_(static_cast<std::int32_t>(input.lineStarts().size()) - 1),
      firstFrom_(static_cast<std::size_t>(lineCount_) + 2, nullptr) {
  // The lines the comments ask about: those a comment that may look on its own line ends on
  // (nodes starting there) and starts on (nodes ending there).
  constexpr std::uint8_t kStarting = 1;
  constexpr std::uint8_t kEnding = 2;
  std::vector<std::uint8_t> asked(firstFrom_.size(), 0);
  auto ask = [&](std::int32_t line, std::uint8_t what) {
    if (line >= 1 && line <= lineCount_) asked[static_cast<std::size_t>(line)] |= what;
  };
  for (const auto& [start, comment] : comments) {
    if (start == 0 || comment->commentType() == parser::CommentType::DocComment) continue;
    const CommentPlace place = placeOf(*comment, input);
    ask(place.endLine, kStarting);
    ask(place.startLine, kEnding);
  }
  auto askedFor = [&](std::int32_t line, std::uint8_t what) {
    return line >= 1 && line <= lineCount_ && (asked[static_cast<std::size_t>(line)] & what) != 0;
  };
  LineBlocks endingLines(input.lineStarts(), input.length());
  for (std::int32_t line = 1; line <= lineCount_; ++line) {
    if (asked[static_cast<std::size_t>(line)] & kEnding) endingLines.mark(line);
  }

  // Iterative, so that the depth of the tree costs no native stack: a node is entered (pre-order,
  // by its start line), then its children, then left (post-order, by its end line). A node whose
  // end cannot lie on a line a comment starts on is not left at all.
  enum class Kind : std::uint8_t { Enter, Leave, LeaveAtEnd };
  struct Step {
    AstNode* node;
    std::int32_t end;  // for LeaveAtEnd: the end index in the input
    Kind kind;
  };
  LineCursor startCursor(input), endCursor(input);
  std::vector<Step> steps{{&root, 0, Kind::Enter}};
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    AstNode& node = *step.node;
    if (step.kind != Kind::Enter) {
      const std::int32_t line = step.kind == Kind::LeaveAtEnd ? endCursor.lineOf(step.end) : endCursor.lineAt(node, true);
      if (askedFor(line, kEnding)) endingOn_.emplace_back(line, &node);
      continue;
    }
    if (!isContainer(node)) {
      const bool inInput = node.hasStoredLocation() && node._storedInput() == &input;
      const std::int32_t line = inInput ? startCursor.lineOf(node._storedStartIndex()) : startCursor.lineAt(node, false);
      if (line >= 1 && line <= lineCount_) {
        AstNode*& first = firstFrom_[static_cast<std::size_t>(line)];
        if (!first) first = &node;
      } else {
        firstOutside_.try_emplace(line, &node);
      }
      if (askedFor(line, kStarting)) startingOn_.emplace_back(line, &node);
      if (!inInput) {
        steps.push_back({&node, 0, Kind::Leave});
      } else if (const std::int32_t end = node._storedEndIndex(); endingLines.mayHold(end)) {
        steps.push_back({&node, end, Kind::LeaveAtEnd});
      }
    }
    // The children in reverse, so that the first is taken next. The walk waits mostly for nodes
    // to come from memory: each child is fetched ahead while its older siblings are walked.
    const std::size_t from = steps.size();
    node.forEachChild([&](AstNode* child) {
      if (child) {
        __builtin_prefetch(child);
        steps.push_back({child, 0, Kind::Enter});
      }
    });
    std::reverse(steps.begin() + static_cast<std::ptrdiff_t>(from), steps.end());
  }
  for (std::size_t line = firstFrom_.size() - 1; line-- > 1;) {
    if (!firstFrom_[line]) firstFrom_[line] = firstFrom_[line + 1];
  }
  auto byLine = [](const OnLine& a, const OnLine& b) { return a.first < b.first; };
  std::stable_sort(startingOn_.begin(), startingOn_.end(), byLine);
  std::stable_sort(endingOn_.begin(), endingOn_.end(), byLine);
}

std::span<const LineToNodeCache::OnLine> LineToNodeCache::on(const std::vector<OnLine>& nodes, std::int32_t line) {
  auto [from, to] = std::equal_range(nodes.begin(), nodes.end(), OnLine{line, nullptr},
                                     [](const OnLine& a, const OnLine& b) { return a.first < b.first; });
  return {from, to};
}

AstNode* LineToNodeCache::lookNextOnSameLine(std::int32_t line, std::int32_t index) const {
  for (const auto& [_, node] : on(startingOn_, line)) {
    if (node->locationStartIndex() > index) return node;
  }
  return nullptr;
}

AstNode* LineToNodeCache::lookPreviousOnSameLine(std::int32_t line, std::int32_t index) const {
  const auto nodes = on(endingOn_, line);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (it->second->locationEndIndex() < index) return it->second;
  }
  return nullptr;
}

AstNode* LineToNodeCache::lookFirstOnNextLine(std::int32_t line) const {
  // The nearest later line may lie before the input's first line, within its lines or after them.
  const auto outside = firstOutside_.upper_bound(line);
  if (outside != firstOutside_.end() && outside->first < 1) return outside->second;
  if (line < lineCount_) {
    if (AstNode* node = firstFrom_[static_cast<std::size_t>(std::max(line + 1, 1))]) return node;
  }
  return outside != firstOutside_.end() ? outside->second : nullptr;
}

void assignCommentNodes(Grammar& grammar, AstNode& root) {
  Grammar::CommentTable comments = grammar.takeComments();
  if (comments.empty()) return;
  const LineToNodeCache cache(root, *grammar.input(), comments);
  // The table is ordered by start index, so comments reach their nodes in the order of the text.
  for (const auto& [start, comment] : comments) {
    AstNode* target = nullptr;
    if (start == 0) {
      target = &root;
    } else {
      const CommentPlace place = placeOf(*comment, *grammar.input());
      if (comment->commentType() == parser::CommentType::DocComment) {
        target = cache.lookFirstOnNextLine(place.endLine);
      } else {
        target = cache.lookNextOnSameLine(place.endLine, place.endIndex);
        if (!target) target = cache.lookPreviousOnSameLine(place.startLine, place.startIndex);
        if (!target) target = cache.lookFirstOnNextLine(place.endLine);
      }
    }
    if (!target) target = refineParent(&root, *comment->location());
    target->addComment(comment);
  }
}

}  // namespace corvane::grammar
