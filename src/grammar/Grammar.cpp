/*
 * Sets up the object that grammar rules read and fill during one parse, and turns source text,
 * comments and stack values into the forms the rules use. The constructor strips a leading
 * byte-order mark, then builds the shared annotations and the records that point to them, so these
 * lie below the arena mark that the first run takes. While rules run, nodes, copied texts and
 * comments go into the arena, and a rollback drops them down to the spot last set by keepMade.
 * Names live outside the arena in a hash table of their own. The free functions at the end unpack
 * stack values and throw GrammarDefect on a wrong kind.
 */
#include "grammar/Grammar.h"

#include <cstring>
#include <limits>

#include "core/Utf.h"
#include "core/util/ShortBytes.h"
#include "grammar/GrammarDefect.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool startsWithByteOrderMark(std::string_view text) {
  return text.size() >= kByteOrderMark.size() && std::memcmp(text.data(), kByteOrderMark.data(), 3) == 0;
}

Ref<const parser::SafeStringBasedParserInput> withoutByteOrderMark(Ref<const parser::SafeStringBasedParserInput> in) {
  // Checked here because the member initializers that follow dereference the result.
  if (!in) throw GrammarDefect("a grammar needs an input");
  if (!startsWithByteOrderMark(in->content())) return in;
  return parser::SafeStringBasedParserInput::create(std::string_view(in->content()).substr(kByteOrderMark.size()));
}

// The white space of comment cleaning: U+0009..U+000D, U+001C..U+0020 and the Unicode space,
// line and paragraph separators except the no-break spaces U+00A0, U+2007 and U+202F.
bool isCommentWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
         (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

std::string_view trimControlAndSpace(std::string_view text) {
  // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be negative
  // there and would be trimmed as if they were control characters.
  auto low = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && low(text.front())) text.remove_prefix(1);
  while (!text.empty() && low(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// The members are initialized in declaration order, and each later one reads those before it: the
// text comes from the stripped input, the positions from both.
detail::GrammarSource::GrammarSource(Ref<const parser::SafeStringBasedParserInput> in)
    : input(withoutByteOrderMark(std::move(in))),
      sourceText(SourceText::fromUtf8(input->content())),
      inputPositions(*input, sourceText) {}

// The base GrammarSource comes first because ParseContext takes references to its text and
// positions. The parameter is moved from by then, so the body and the initializers name
// GrammarSource::input explicitly. resourceName_ must likewise stay declared before wholeInput_,
// which is built from it.
Grammar::Grammar(Ref<const parser::SafeStringBasedParserInput> input, parser::ResourceIdentifier resourceName,
                 core::Arena& arena, bool attachDocumentation, ParseOptions options)
    : GrammarSource(std::move(input)),
      ParseContext(sourceText, inputPositions, options),
      resourceName_(std::move(resourceName)),
      wholeInput_(parser::CorvLocation::over(GrammarSource::input, 0, 0, resourceName_)),
      arena_(arena),
      attachDocumentation_(attachDocumentation) {
  // Nodes borrow the location (see locate): the arena keeps it as long as they live.
  arena_.hold(*wholeInput_);
  quotes_ = {arena_.make<parser::QuotedStringAnnotation>(u'"'), arena_.make<parser::QuotedStringAnnotation>(u'\''),
             arena_.make<parser::QuotedStringAnnotation>(u'`')};
  injected_ = arena_.make<parser::InjectedNodeAnnotation>();
  bracket_ = arena_.make<parser::BracketSelectorAnnotation>();
  dollar_ = parser::NameIdentifier::dollar(arena_);
  dollarDollar_ = parser::NameIdentifier::dollarDollar(arena_);
  // Index 0 is the enclosed form and index 1 the other; markInterpolation picks by the same order.
  interpolations_ = {arena_.make<parser::InterpolationExpressionAnnotation>(true),
                     arena_.make<parser::InterpolationExpressionAnnotation>(false)};
  for (std::size_t i = 0; i < quotes_.size(); ++i) {
    quoteStates_[i] = SharedState::make(arena_, wholeInput_, {quotes_[i]});
    twiceQuotedStates_[i] = SharedState::make(arena_, wholeInput_, {quotes_[i], quotes_[i]});
  }
  injectedState_ = SharedState::make(arena_, wholeInput_, {injected_});
  bracketState_ = SharedState::make(arena_, wholeInput_, {bracket_});
  for (std::size_t i = 0; i < interpolations_.size(); ++i)
    interpolationStates_[i] = SharedState::make(arena_, wholeInput_, {interpolations_[i]});
}

parser::AstNodeAnnotation* Grammar::quoteAnnotation(char16_t quote) {
  for (parser::AstNodeAnnotation* shared : quotes_)
    if (static_cast<parser::QuotedStringAnnotation*>(shared)->quoteChar() == quote) return shared;
  // A quote character outside the three shared ones gets a new annotation at each call, made in
  // the arena like a node.
  return arena_.make<parser::QuotedStringAnnotation>(quote);
}

void Grammar::annotateQuote(parser::AstNode& node, char16_t quote) {
  for (std::size_t i = 0; i < quotes_.size(); ++i) {
    if (static_cast<parser::QuotedStringAnnotation*>(quotes_[i])->quoteChar() == quote) {
      // The first call tries the record with one quote annotation. When the same node is marked
      // again with the same quote, the second attempt exchanges that record for the one holding
      // the annotation twice. If neither applies, the node gets the annotation individually.
      if (!node._useSharedState(quoteStates_[i]) && !node._useSharedState(twiceQuotedStates_[i], quoteStates_[i])) {
        node.annotate(quotes_[i], arena_);
      }
      return;
    }
  }
  node.annotate(quoteAnnotation(quote), arena_);
}

// A new node is made per call, borrowing only the identifier of dollar_, so that marking or
// locating one occurrence leaves the others alone.
parser::NameIdentifier* Grammar::dollarName() {
  auto* name = arena_.make<parser::NameIdentifier>(dollar_->identifier());
  markInjected(name);
  return name;
}

parser::NameIdentifier* Grammar::dollarDollarName() {
  auto* name = arena_.make<parser::NameIdentifier>(dollarDollar_->identifier());
  markInjected(name);
  return name;
}

void Grammar::markBracketSelector(parser::AstNode& node) {
  if (!node._useSharedState(bracketState_)) node.annotate(bracket_, arena_);
}

void Grammar::markInterpolation(parser::AstNode& node, bool enclosed) {
  const std::size_t i = enclosed ? 0 : 1;
  if (!node._useSharedState(interpolationStates_[i])) node.annotate(interpolations_[i], arena_);
}

void Grammar::resetRun() {
  ParseContext::resetRun();
  if (!runStart_) {
    // Taken after the constructor has made the shared annotations, so rewinding to this mark in a
    // later run keeps them.
    runStart_ = arena_.mark();
    keepMade();
    return;
  }
  // The table points to comment nodes in the arena, so it must be emptied before the rewind drops
  // them.
  comments_.clear();
  // A traced run that replays the normal run's cache replays its nodes too.
  if (!replaysNormalRun()) arena_.rewind(*runStart_);
  // After a rewind the old kept_ spot may lie beyond what the arena still holds, so it is set
  // anew.
  keepMade();
}

Ref<const parser::SafeStringBasedParserInput> Grammar::inputFor(std::string_view text) {
  if (startsWithByteOrderMark(text)) text.remove_prefix(kByteOrderMark.size());
  return parser::SafeStringBasedParserInput::create(text);
}

parser::AstNode* Grammar::markInjected(parser::AstNode* node) {
  if (!node->_useSharedState(injectedState_)) node->annotate(injected_, arena_);
  return node;
}

bool Grammar::viewsInput(std::string_view text) const {
  // Addresses are compared as integers because ordering pointers into unrelated buffers is not
  // defined by the language. With content at 1000 and 10 bytes long, a text at 1008 of 2 bytes
  // ends at 1010 and is a view; one of 3 bytes is not.
  const std::string& content = GrammarSource::input->content();
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(content.data());
  return at >= begin && at + text.size() <= begin + content.size();
}

Text Grammar::textValue(std::string_view text) {
  if (text.empty()) return {};
  if (viewsInput(text)) return {text.data(), static_cast<std::uint32_t>(text.size())};
  auto* copy = static_cast<char*>(arena_.allocate(text.size(), 1));
  std::memcpy(copy, text.data(), text.size());
  return {copy, static_cast<std::uint32_t>(text.size())};
}

namespace {
template <class T>
ArenaList<T> copyIntoArena(core::Arena& arena, std::span<const T> items) {
  if (items.empty()) return {};
  auto* copy = static_cast<T*>(arena.allocate(items.size_bytes(), alignof(T)));
  // A byte copy is enough because the items are Text records or node pointers, both trivially
  // copyable.
  std::memcpy(copy, items.data(), items.size_bytes());
  return {copy, static_cast<std::uint32_t>(items.size())};
}
}  // namespace

TextList Grammar::textList(std::span<const Text> texts) { return copyIntoArena(arena_, texts); }

NodeList Grammar::nodeList(std::span<parser::AstNode* const> nodes) { return copyIntoArena(arena_, nodes); }

NodeList Grammar::nodeList(std::span<const Value> values) {
  if (values.empty()) return {};
  auto* copy = static_cast<parser::AstNode**>(
      arena_.allocate(values.size() * sizeof(parser::AstNode*), alignof(parser::AstNode*)));
  // An absent piece or a null node throws here, so a finished list holds no null.
  for (std::size_t i = 0; i < values.size(); ++i) copy[i] = requireNode(values[i]);
  return {copy, static_cast<std::uint32_t>(values.size())};
}


const parser::ResourceIdentifier& Grammar::nameOf(std::string_view text) {
  // Bytes from 0x80 up have no entry in the 128-element table and take the hashed path.
  const bool oneByte = text.size() == 1 && static_cast<unsigned char>(text[0]) < oneByteNames_.size();
  if (oneByte) {
    if (const auto* name = oneByteNames_[static_cast<unsigned char>(text[0])]) return *name;
  }
  // Growing before the probe keeps at least half the slots empty, which is what ends the loop
  // below. An empty table also passes this test (0 >= 0), so the first call allocates the 256
  // slots; the next growth comes at 128 names.
  if (namePlaces_.size() * 2 >= nameSlots_.size()) growNames();
  const auto hash = static_cast<std::uint32_t>(core::hashShortText(text));
  const std::size_t mask = nameSlots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    NameSlot& slot = nameSlots_[i];
    // An empty slot proves the text is not in the table, as names are not removed one at a time.
    if (slot.place == kNoName) {
      parser::ResourceIdentifier name(text);
      if (name.name() != text) {
        // Not in canonical form ("a:b"): never equal to a slot's text.
        const auto other = otherNames_.find(text);
        if (other != otherNames_.end()) return other->second;
        return otherNames_.emplace(std::string(text), std::move(name)).first->second;
      }
      if (namePlaces_.size() >= kNoName) throw GrammarDefect("too many distinct names in one parse");
      // The place is the index that the next push_back fills, so these two lines must stay in this
      // order.
      slot = {hash, static_cast<std::uint32_t>(namePlaces_.size())};
      // A deque does not move its elements when it grows at the end, so pointers kept here and
      // references already returned stay valid.
      namePlaces_.push_back(&names_.emplace_back(std::move(name)));
      if (oneByte) oneByteNames_[static_cast<unsigned char>(text[0])] = namePlaces_.back();
      return *namePlaces_.back();
    }
    if (slot.hash == hash) {
      const parser::ResourceIdentifier& name = *namePlaces_[slot.place];
      const std::string& kept = name.name();
      if (kept.size() == text.size() && core::sameShortBytes(kept.data(), text.data(), text.size())) return name;
    }
  }
}

// Ends the life of the names that nameOf returned by reference. oneByteNames_ points into names_
// and so must be cleared with it; a later nameOf starts again from an empty table.
void Grammar::releaseParseTables() {
  memoTable().release();
  values().shrink();
  nameSlots_ = {};
  names_ = {};
  namePlaces_ = {};
  oneByteNames_.fill(nullptr);
  otherNames_.clear();
}

void Grammar::growNames() {
  std::vector<NameSlot> slots(nameSlots_.empty() ? 256 : nameSlots_.size() * 2);
  const std::size_t mask = slots.size() - 1;
  for (const NameSlot& slot : nameSlots_) {
    if (slot.place == kNoName) continue;
    // Slots are placed by their stored hash, without reading the names, and places do not change.
    // Going from 256 to 512 slots, hash 300 moves from home slot 44 (300 & 255) to 300 (300 &
    // 511).
    std::size_t i = slot.hash & mask;
    while (slots[i].place != kNoName) i = (i + 1) & mask;
    slots[i] = slot;
  }
  nameSlots_ = std::move(slots);
  namePlaces_.reserve(nameSlots_.size() / 2);  // the names the slots take before they grow again
}

parser::CorvLocationRef Grammar::locationOf(std::int32_t begin, std::int32_t end) const {
  if (!recentLocations_) recentLocations_ = std::make_unique<std::array<RecentLocation, kRecent>>();
  // A direct-mapped cache: span 10 to 20 gives 330 % 256 = 74, and so does span 9 to 51. Hence
  // both ends are compared below, and a colliding span simply replaces the entry.
  const std::size_t slot = (static_cast<std::uint32_t>(begin) * 31 + static_cast<std::uint32_t>(end)) % kRecent;
  auto& recent = (*recentLocations_)[slot];
  if (recent.begin != begin || recent.end != end) {
    recent = {begin, end, parser::CorvLocation::over(GrammarSource::input, begin, end, resourceName_)};
  }
  return recent.location;
}

parser::CorvLocationRef Grammar::locationOf(Span span) const {
  return locationOf(static_cast<std::int32_t>(span.begin), static_cast<std::int32_t>(span.end));
}

parser::CorvLocationRef Grammar::locationFrom(Start start) const {
  return locationOf(start.index, here().index);
}

// The cursor must stand just after the comment. `begin` is a byte offset, used to cut the text,
// while the table key and the node's span are UTF-16 indices.
void Grammar::recordComment(parser::CommentType type, std::size_t begin) {
  if (!attachDocumentation_) return;
  const auto key = static_cast<std::int32_t>(utf16Index(begin));
  auto [slot, inserted] = comments_.try_emplace(key, nullptr);
  // Another alternative may pass over the same comment again; the node recorded first stays and no
  // second one is made.
  if (!inserted) return;
  const std::size_t end = cursor();
  const std::string_view whole = text().substr(begin, end - begin);
  std::string content;
  switch (type) {
    case parser::CommentType::LineComment:
      content = lineCommentText(whole.substr(2));
      break;
    case parser::CommentType::BlockComment:
      content = extractCorvDocText(whole.substr(2, whole.size() - 4));
      break;
    case parser::CommentType::DocComment:
      content = extractCorvDocText(whole.substr(3, whole.size() - 5));
      break;
  }
  auto* node = arena_.make<parser::CommentNode>(std::move(content), type);
  locate(*node, key, static_cast<std::int32_t>(utf16Index(end)));
  slot->second = node;
  // The table outlives the rule that read the comment, so a failure of that rule must not drop the
  // node.
  keepMade();
}

std::string lineCommentText(std::string_view body) { return std::string(trimControlAndSpace(body)); }

// Works in one pass with a flag for "only indentation seen on this line". For the lines "* one"
// and " *   two" the result is "one" and "  two": one space goes with the asterisk, further ones
// are kept as the comment's own indentation.
std::string extractCorvDocText(std::string_view body) {
  std::size_t pos = 0;
  // Leading white space, line ends included.
  while (pos < body.size()) {
    std::size_t next = pos;
    if (!isCommentWhiteSpace(core::decodeUtf8(body, next))) break;
    pos = next;
  }
  std::string out;
  out.reserve(body.size() - pos);
  bool lineStart = true;
  while (pos < body.size()) {
    const std::size_t at = pos;
    const char32_t c = core::decodeUtf8(body, pos);
    if (c == '\n') {
      out += '\n';
      lineStart = true;
    } else if (c == '\r') {
      out += '\r';
      // A CR LF pair is consumed together and both characters are kept.
      if (pos < body.size() && body[pos] == '\n') {
        out += '\n';
        ++pos;
      }
      lineStart = true;
    } else if (lineStart && isCommentWhiteSpace(c)) {
      // indentation
    } else if (lineStart && c == '*') {
      if (pos < body.size() && body[pos] == ' ') ++pos;
      // Only the first asterisk of a line is a marker; in "** x" the second one is text and "* x"
      // remains.
      lineStart = false;
    } else {
      // Copies the source bytes of the character instead of encoding it again.
      out.append(body.substr(at, pos - at));
      lineStart = false;
    }
  }
  // This trim looks at single bytes up to 0x20, so a trailing U+3000 stays although a leading one
  // was skipped above.
  return std::string(trimControlAndSpace(out));
}

std::optional<std::int32_t> readVersionNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Covers both an empty text and a lone "-".
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number, so that the lowest value fits too.
  constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 - (c - '0');
    // Checking after each digit keeps the value within 32 bits, so the next multiplication by ten
    // cannot overflow 64 bits however long the text is.
    if (value < lowest) return std::nullopt;
  }
  if (!negative) {
    // The positive range is one shorter: "-2147483648" is accepted, while "2147483648" passes the
    // loop and is refused here.
    if (-value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    value = -value;
  }
  return static_cast<std::int32_t>(value);
}

// Only an absent piece gives null; a null pointer stored as a node still throws in requireNode.
parser::AstNode* nodeOf(const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return nullptr;
  return requireNode(value);
}

// The span refers to the list's items in the arena and is valid only as long as they are.
std::span<parser::AstNode* const> nodeListOf(const Value& value) {
  const auto* list = std::get_if<NodeList>(&value);
  if (!list) throw GrammarDefect("expected a list of nodes on the value stack");
  return list->items();
}

std::string_view textOf(const Value& value) {
  const auto* text = std::get_if<Text>(&value);
  if (!text) throw GrammarDefect("expected a text on the value stack");
  return text->view();
}

std::optional<std::string> optionalTextOf(const Value& value) {
  const auto* text = std::get_if<OptionalText>(&value);
  if (!text) throw GrammarDefect("expected an optional text on the value stack");
  // Presence is a flag of its own, so a present but empty text gives an empty string, not nullopt.
  if (!text->present) return std::nullopt;
  return std::string(text->text().view());
}

// Copies the texts into strings of their own, which no longer depend on the input or the arena.
std::vector<std::string> textsOf(const Value& value) {
  const auto* list = std::get_if<TextList>(&value);
  if (!list) throw GrammarDefect("expected a list of texts on the value stack");
  std::vector<std::string> texts;
  texts.reserve(list->size);
  for (const Text& text : list->items()) texts.emplace_back(text.view());
  return texts;
}

void throwNotANode() { throw GrammarDefect("expected a node on the value stack"); }

}  // namespace corvane::grammar
