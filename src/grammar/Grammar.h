#pragma once

// The state every rule of the language's grammar works on: the parser input, the resource name,
// the unit's arena, the comment table, the syntax version and the value stack. Rules are types
// (see Tokens.h, Blanks.h, the area headers); this is the object they read and fill.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "core/Arena.h"
#include "core/Casting.h"
#include "core/Ref.h"
#include "grammar/ParseContext.h"
#include "grammar/ParserInputPositions.h"
#include "grammar/SourceText.h"
#include "parser/SafeStringBasedParserInput.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/CommentNode.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Position.h"
#include "parser/location/ResourceIdentifier.h"
#include "utils/CorvaneVersion.h"

namespace corvane::parser {
class NameIdentifier;
}  // namespace corvane::parser

namespace corvane::grammar {

// The start of a node being read (what `pushPosition` leaves): a UTF-16 index into the input.
// The position object is made only when the node gets its location.
struct Start {
  std::int32_t index = 0;
  bool operator==(const Start&) const = default;
};

// A text on the value stack: a view of the source text, or of a copy in the unit's arena.
struct Text {
  const char* data = nullptr;
  std::uint32_t size = 0;
  std::string_view view() const { return {data, size}; }
};

// An optional text (a loader name), as small as a text: a value on the stack takes no more room
// than the largest of its kinds.
struct OptionalText {
  const char* data = nullptr;
  std::uint32_t size = 0;
  bool present = false;
  OptionalText() = default;
  OptionalText(Text text, bool present) : data(text.data), size(text.size), present(present) {}
  Text text() const { return {data, size}; }
};

// A list on the value stack, its items in the unit's arena.
template <class T>
struct ArenaList {
  const T* data = nullptr;
  std::uint32_t size = 0;
  std::span<const T> items() const { return {data, size}; }
};
using TextList = ArenaList<Text>;
using NodeList = ArenaList<parser::AstNode*>;

// What rules hand each other on the value stack (every kind is trivially copied, so pushing,
// replaying and rolling back values runs no constructor or destructor):
// - std::monostate: an absent optional piece (the harness's V{});
// - parser::AstNode*: a node in the unit's arena (also a present optional node);
// - Start: the start of a node (`pushPosition`, `resolveStartPosition`);
// - Text: a text (a name);
// - OptionalText: an optional text (a loader name);
// - TextList: a list of texts (the leading segments of a qualified name);
// - NodeList: a list of nodes.
// Add an alternative here when a rule needs a kind of value that is not listed.
using Value = std::variant<std::monostate, parser::AstNode*, Start, Text, OptionalText, TextList, NodeList>;
static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>);
static_assert(sizeof(Value) <= 24, "values are copied into memo entries: keep every kind at most 16 bytes");

namespace detail {

// The input a grammar reads and the positions over it, set up before the parse context that
// refers to them.
struct GrammarSource {
  explicit GrammarSource(Ref<const parser::SafeStringBasedParserInput> in);

  Ref<const parser::SafeStringBasedParserInput> input;
  SourceText sourceText;
  ParserInputPositions inputPositions;
};

}  // namespace detail

// The parser object of the language: one text, one thread, one parse (a normal run and, after a
// failure, the traced run).
class Grammar final : private detail::GrammarSource, public ParseContext<Value> {
 public:
  // `input` is the text to parse. A leading byte-order mark is not part of it: when the input
  // still begins with one, the grammar parses (and every position refers to) an input over the
  // text after the mark. Nodes are made in `arena`, the unit's arena. With `attachDocumentation`
  // off, comments are skipped without being recorded.
  Grammar(Ref<const parser::SafeStringBasedParserInput> input, parser::ResourceIdentifier resourceName,
          core::Arena& arena, bool attachDocumentation = true, ParseOptions options = {});

  // An input over the text without a leading byte-order mark.
  static Ref<const parser::SafeStringBasedParserInput> inputFor(std::string_view text);

  // The input positions refer to (never beginning with a byte-order mark).
  const Ref<const parser::SafeStringBasedParserInput>& input() const { return GrammarSource::input; }
  const parser::ResourceIdentifier& resourceName() const { return resourceName_; }
  core::Arena& arena() const { return arena_; }
  bool attachDocumentation() const { return attachDocumentation_; }
  // Infix calls made, counting those of attempts that were then given up: none means the tree has
  // none.
  void noteInfixCall() noexcept { madeInfixCall_ = true; }
  bool madeInfixCall() const noexcept { return madeInfixCall_; }

  template <class T, class... Args>
  T* make(Args&&... args) {
    return arena_.make<T>(std::forward<Args>(args)...);
  }

  // --- Marks around rules: besides the values and recoveries, what the arena held. A rule that
  // fails drops what it made there too, down to the last thing made that something outside the
  // attempt still refers to (keepMade: a memo entry's values, a recorded comment, a node that an
  // attempt changed and handed back).
  struct Mark {
    ParseContext::Mark base;
    core::Arena::Spot made;
  };
  [[gnu::always_inline]] Mark mark() const { return {ParseContext::mark(), arena_.spot()}; }
  [[gnu::always_inline]] void rollback(const Mark& m) {
    ParseContext::rollback(m.base);
    if (arena_.madeSince(m.made)) [[unlikely]] arena_.rewindTo(m.made, kept_);
  }
  // The mark of a rule that makes nothing (terminals, value rules).
  [[gnu::always_inline]] ParseContext::Mark valueMark() const { return ParseContext::mark(); }
  using ParseContext::rollback;
  // Everything made so far stays, whatever fails later.
  void keepMade() { kept_ = arena_.spot(); }
  // A builder that changes a node it was given to refer to something it made (an annotation, a
  // schema) calls this: the node may be older than the attempt (a memo entry's node, replayed)
  // and would then keep referring to it after a failure dropped it.
  void keepIfOlder(const parser::AstNode* node) {
    if (!arena_.madeAfter(node, kept_)) keepMade();
  }
  // Values that refer to texts and lists: a text of the source is viewed, any other text and
  // every list is copied into the arena.
  Text textValue(std::string_view text);
  TextList textList(std::span<const Text> texts);
  NodeList nodeList(std::span<parser::AstNode* const> nodes);
  // The nodes the values hold (each must be a node).
  NodeList nodeList(std::span<const Value> values);

  // The annotation of a string's quote: one object per quote character of the parse (annotations
  // never change, and copies share them already).
  parser::AstNodeAnnotation* quoteAnnotation(char16_t quote);
  // The annotations below go to a node through a record that the nodes of one kind of mark share
  // (parser::CorvLocationCapable::SharedState), where the node has no record of its own yet and
  // stores no other location than spans of the input; else into a record of its own.
  // Gives a string node the annotation of its quote.
  void annotateQuote(parser::AstNode& node, char16_t quote);
  // Marks a node as not standing in the source (InjectedNodeAnnotation); returns it.
  parser::AstNode* markInjected(parser::AstNode* node);
  // The implicit names "$" and "$$" (parser::NameIdentifier::dollar, dollarDollar), marked so.
  parser::NameIdentifier* dollarName();
  parser::NameIdentifier* dollarDollarName();
  // Marks a selection written in brackets (BracketSelectorAnnotation).
  void markBracketSelector(parser::AstNode& node);
  // Marks an interpolated expression (InterpolationExpressionAnnotation), in "$( )" or not.
  void markInterpolation(parser::AstNode& node, bool enclosed);

  // The name of the text (elements joined by "::", no loader), one object per distinct text of
  // the parse: names are read again by every alternative that tries them.
  const parser::ResourceIdentifier& nameOf(std::string_view text);

  // Once the root is built: gives back the memory of what only later attempts would use (the
  // memo table, the name table, the value stack's spare room). Reading on stays correct.
  void releaseParseTables();

  // --- Positions and locations (indices are UTF-16 code units into input()).
  Start here() const { return {static_cast<std::int32_t>(cursorIndex())}; }
  parser::CorvLocationRef locationOf(std::int32_t begin, std::int32_t end) const;
  parser::CorvLocationRef locationOf(Span span) const;
  // From `start` to the cursor.
  parser::CorvLocationRef locationFrom(Start start) const;
  // Stores the span on the node as two indices (no location object is made): from `begin` to
  // `end`, over `span`, or from `start` to the cursor.
  void locate(parser::CorvLocationCapable& node, std::int32_t begin, std::int32_t end) const {
    node._locationSpanBorrowed(*wholeInput_, begin, end);
  }
  void locate(parser::CorvLocationCapable& node, Span span) const {
    locate(node, static_cast<std::int32_t>(span.begin), static_cast<std::int32_t>(span.end));
  }
  void locateFrom(parser::CorvLocationCapable& node, Start start) const { locate(node, start.index, here().index); }

  // --- Comments: every comment the rules pass over, by the index of its first slash; the first
  // one recorded for an index stays. Ordered by index.
  using CommentTable = std::map<std::int32_t, parser::CommentNode*>;
  const CommentTable& comments() const { return comments_; }
  // Hands the table over and leaves it empty (for attaching the comments to the tree).
  CommentTable takeComments() { return std::exchange(comments_, {}); }
  // Records the comment of kind `type` whose text runs from byte `begin` (its first slash) to the
  // cursor; nothing when documentation is off or the index is recorded already.
  void recordComment(parser::CommentType type, std::size_t begin);

  // --- The syntax version the version gates compare with; absent until set.
  const std::optional<utils::CorvaneVersion>& syntaxVersion() const { return syntaxVersion_; }
  void setSyntaxVersion(utils::CorvaneVersion version) { syntaxVersion_ = version; }

 private:
  parser::ResourceIdentifier resourceName_;
  // A location over the input in the resource: what the spans stored on nodes refer to (held by
  // the arena, so nodes refer to it without a count).
  parser::CorvLocationRef wholeInput_;
  core::Arena& arena_;
  bool attachDocumentation_;
  bool madeInfixCall_ = false;
  // Shared annotations, made before the first run, so no rewind drops them.
  std::array<parser::AstNodeAnnotation*, 3> quotes_{};
  parser::AstNodeAnnotation* injected_ = nullptr;
  // Whose names the implicit names take.
  parser::NameIdentifier* dollar_ = nullptr;
  parser::NameIdentifier* dollarDollar_ = nullptr;
  parser::AstNodeAnnotation* bracket_ = nullptr;
  std::array<parser::AstNodeAnnotation*, 2> interpolations_{};  // in "$( )", not
  // The records that nodes share, over wholeInput_: each quote's annotation alone and twice (a
  // string of one segment is marked by the segment and again as the string), by the order of
  // quotes_, and each mark alone.
  using SharedState = parser::CorvLocationCapable::SharedState;
  std::array<SharedState, 3> quoteStates_, twiceQuotedStates_;
  SharedState injectedState_, bracketState_;
  std::array<SharedState, 2> interpolationStates_;
  CommentTable comments_;
  // The names by text: an open-addressed table (a power of two of slots, at most half full) of
  // 32-bit hashes and the places of the names, which stay where they are made. A slot's text is
  // its name's own (canonical) text; the rare text not in that form is kept apart, in
  // otherNames_.
  struct NameSlot {
    std::uint32_t hash = 0;
    std::uint32_t place = kNoName;
  };
  static constexpr std::uint32_t kNoName = 0xFFFFFFFF;
  std::vector<NameSlot> nameSlots_;
  std::deque<parser::ResourceIdentifier> names_;
  std::vector<const parser::ResourceIdentifier*> namePlaces_;  // the names by place, read without the deque's steps
  std::map<std::string, parser::ResourceIdentifier, std::less<>> otherNames_;
  // The names of one ASCII character (most parameters and locals), by that character: found
  // without hashing.
  std::array<const parser::ResourceIdentifier*, 128> oneByteNames_{};
  void growNames();
  std::optional<utils::CorvaneVersion> syntaxVersion_;
  // The arena as it was when the first run began: a later run (the traced one, after a failure)
  // first drops what the run before it made.
  std::optional<core::Arena::Mark> runStart_;
  // Below this spot nothing made is dropped by a failing rule (see keepMade).
  core::Arena::Spot kept_{};
  void resetRun() override;

  // The locations made last, by span (kept beside them, so a lookup reads no location): nested
  // nodes often share their whole span. Made at the first lookup: most parses make no location.
  struct RecentLocation {
    std::int32_t begin = -1, end = -1;
    parser::CorvLocationRef location;
  };
  static constexpr std::size_t kRecent = 256;
  mutable std::unique_ptr<std::array<RecentLocation, kRecent>> recentLocations_;

  // Whether the text is a view of the input.
  bool viewsInput(std::string_view text) const;
};

// The text of a block or documentation comment without its markers: leading white space, each
// line's indentation and one leading asterisk (with one space after it) removed, the whole
// trimmed of characters up to U+0020 at both ends. Line ends stay as written.
std::string extractCorvDocText(std::string_view body);

// The text of a line comment: what follows "//", trimmed of characters up to U+0020.
std::string lineCommentText(std::string_view body);

// A number of a version directive (an optional "-" and decimal digits) as a 32-bit integer; absent
// when the text is not such a number or the value does not fit.
std::optional<std::int32_t> readVersionNumber(std::string_view text);

// Reading values off the stack.
parser::AstNode* nodeOf(const Value& value);          // the node, or null for an absent piece
[[noreturn]] void throwNotANode();
// The node; anything else is a grammar defect.
inline parser::AstNode* requireNode(const Value& value) {
  const auto* node = std::get_if<parser::AstNode*>(&value);
  if (!node || !*node) [[unlikely]] throwNotANode();
  return *node;
}
// The node as a T, or null (core::dynCast over the node's kind).
template <class T>
T* nodeCast(parser::AstNode* node) {
  if constexpr (std::is_same_v<T, parser::AstNode>) {
    return node;
  } else {
    return core::dynCast<T>(node);
  }
}

// The node as a T (null for an absent piece with optionalNodeAs); another class is a grammar defect.
template <class T>
T* nodeAs(const Value& value) {
  T* node = nodeCast<T>(requireNode(value));
  if (!node) throw GrammarDefect("unexpected class of node on the value stack");
  return node;
}
template <class T>
T* optionalNodeAs(const Value& value) {
  return std::holds_alternative<std::monostate>(value) ? nullptr : nodeAs<T>(value);
}
// A list of nodes, as they are and each as a T.
std::span<parser::AstNode* const> nodeListOf(const Value& value);
template <class T>
std::vector<T*> nodesAs(const Value& value) {
  const std::span<parser::AstNode* const> list = nodeListOf(value);
  std::vector<T*> nodes;
  nodes.reserve(list.size());
  for (parser::AstNode* node : list) nodes.push_back(nodeAs<T>(Value(node)));
  return nodes;
}
// A text, an optional text and a list of texts.
std::string_view textOf(const Value& value);
std::optional<std::string> optionalTextOf(const Value& value);
std::vector<std::string> textsOf(const Value& value);

// The value as one kind; another kind is a grammar defect.
template <class T>
T& valueAs(Value& value) {
  T* held = std::get_if<T>(&value);
  if (!held) throw GrammarDefect("unexpected kind of value on the value stack");
  return *held;
}

}  // namespace corvane::grammar
