// Hand-made record streams through the node decoders: the fixed error texts, the optional and
// scope rules, lazy positions, interning and the depth limit.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "interpreted/binary/AstNodeDecoding.h"
#include "interpreted/binary/BinaryErrors.h"
#include "interpreted/binary/BinaryLoaderPhases.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "support/BinaryModuleEncoder.h"

namespace corvane::interpreted {
namespace {

// A record written in reading order; `bytes` puts it in post-order with children reversed.
struct R {
  // Decides the layout that write uses: tags 1001 to 1004 are plain values with a payload, 2001 is
  // an array with a count, and any other tag is a record with a count and two positions.
  std::int16_t tag;
  std::vector<R> children;
  // Written for the plain value tags alone; on other records write ignores it.
  std::vector<std::uint8_t> payload;
  // Offsets into the source text, where -1 means unknown. Plain values and arrays have no place
  // for them in the stream.
  std::int32_t start = -1, end = -1;
};

// High byte first, as in the whole stream: 300 gives 1, 44. Bits above the lower 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::int32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
// High byte first: 258 gives 0, 0, 1, 2. The shift s must be signed, since the loop ends when it
// falls below 0.
void put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The length in front counts encoded bytes, not characters: "é" is written as length 2 and then
// its two bytes. It has 16 bits, so the encoded text must stay below 65536 bytes.
R text(const std::string& s) {
  std::vector<std::uint8_t> p;
  std::vector<std::uint8_t> body = testbinary::modifiedUtf8(s);
  put16(p, static_cast<std::int32_t>(body.size()));
  p.insert(p.end(), body.begin(), body.end());
  return {1001, {}, p};
}
R integer(std::int32_t i) {
  std::vector<std::uint8_t> p;
  put32(p, i);
  return {1003, {}, p};
}
R flag(bool b) { return {1002, {}, {static_cast<std::uint8_t>(b)}}; }
// Nothing but a tag. It keeps the place of a missing optional child, so the children after it do
// not move up.
R absent() { return {1004, {}, {}}; }
R array(std::vector<R> elements) { return {2001, std::move(elements), {}}; }
// A node record: its annotation array, then the children.
R node(std::int16_t kind, std::vector<R> children, std::vector<R> annotations = {}, std::int32_t start = -1,
       std::int32_t end = -1) {
  // The annotation array is put in front as child 0, so callers pass the node's own children only.
  // The kind's payload stays empty, as node records have none.
  children.insert(children.begin(), array(std::move(annotations)));
  return {kind, std::move(children), {}, start, end};
}
// A record without an annotation array, used for operators, annotations and scopes. In the stream
// it still has a count and two positions, both -1.
R payload(std::int16_t kind, std::vector<R> children = {}) { return {kind, std::move(children), {}}; }
// The second child is the loader, here absent.
R name(const std::string& n) { return node(48, {text(n), absent()}); }

// Children go out last to first and before their parent. For node(19, {array({})}) that is the
// child array (2001, count 0), the annotation array (2001, count 0), then 19, count 2, -1, -1: 26
// bytes in all.
void write(const R& r, std::vector<std::uint8_t>& out) {
  for (auto it = r.children.rbegin(); it != r.children.rend(); ++it) write(*it, out);
  put16(out, r.tag);
  // The order of the cases matters, as 2001 would also match the next condition and would then get
  // two positions that an array does not have.
  if (r.tag == 2001) {
    put32(out, static_cast<std::int32_t>(r.children.size()));
  } else if (r.tag < 1001 || r.tag > 1004) {
    put32(out, static_cast<std::int32_t>(r.children.size()));
    put32(out, r.start);
    put32(out, r.end);
  } else {
    out.insert(out.end(), r.payload.begin(), r.payload.end());
  }
}

// Puts the eight header bytes in front. As parents follow their children, the root is the last
// record of the stream.
std::vector<std::uint8_t> bytes(const R& root) {
  std::vector<std::uint8_t> out = {0xC0, 0xB1, 0xC0, 0xB1, 0x00, 0x01, 0x00, 0x01};
  write(root, out);
  return out;
}

// A source resource that counts how often its text is read.
class CountingResource final : public sdk::CorvResource {
 public:
  explicit CountingResource(std::string text) : text_(std::move(text)) {}
  const std::string& content() const override {
    // Counts calls, not characters. The counter is mutable because content() is const.
    ++reads;
    return text_;
  }
  const std::string& url() const override { return url_; }
  mutable std::atomic<int> reads{0};

 private:
  std::string text_;
  std::string url_ = "test.cvl";
};

struct Decoding {
  core::Arena arena;
  // Must stay declared after arena and before context, whose initialiser uses both. The text is
  // laid out for the position test: "1" stands at 4 to 5, "22" at 11 to 13.
  Ref<CountingResource> source = Ref<CountingResource>(new CountingResource("a = 1\nbb = 22\n"));
  SerializableAstTree records;
  SerializerContext context{arena, LazyPositionFactory::make(source), parser::ResourceIdentifier("a::b")};

  parser::AstNode* decode(const R& root) {
    // Goes through the whole path: bytes, then the tree of records, then nodes. The records are
    // kept in a member and replaced by the next decode, while the context, with what it has
    // interned, is used again.
    std::vector<std::uint8_t> b = bytes(root);
    BinaryInput input(b);
    records = SerializableAstNodeSerializer::deserialize(input);
    return deserializeAstNode(records.root(), context);
  }
  std::string failure(const R& root) {
    try {
      decode(root);
    } catch (const std::exception& e) {
      return e.what();
    }
    // Success gives a text as well, so a test can ask for an exact message or merely for some
    // failure.
    return "no failure";
  }
};

TEST(NodeDecodingTest, UnknownCodesFailWithTheirTexts) {
  struct Case {
    R record;
    std::string text;
  } cases[] = {
      {node(22, {}), "Can't deserialize node of kind: 22"},
      {text("x"), "Can't deserialize node of kind: 1001"},
      {node(36, {payload(4027), node(19, {array({})}), node(19, {array({})}), array({})}),
       "Encountered unknown operator kind: 4027"},
      {node(36, {text("+"), node(19, {array({})}), node(19, {array({})}), array({})}),
       "Encountered unknown operator kind: 1001"},
      {node(19, {array({})}, {payload(5030)}), "Can't deserialize annotation of kind: 5030"},
      {node(6010, {name("x"), node(19, {array({})}), absent(), array({}), absent()}),
       "Encountered unknown scope kind: 1004"},
  };
  // A fresh Decoding for each case keeps a failure from touching the next one. In the last case an
  // absent record in the scope's place is an error, whereas leaving that child out is allowed, as
  // the next test shows.
  for (const Case& c : cases) EXPECT_EQ(Decoding().failure(c.record), c.text);
}

TEST(NodeDecodingTest, OptionalsScopesAndLoadersFollowTheirRules) {
  {
    Decoding d;
    // Four children and no fifth for the scope: the directive becomes public.
    auto* var = core::dynCast<parser::VarDirective>(d.decode(node(6010, {name("x"), node(19, {array({})}), absent(), array({})})));
    ASSERT_TRUE(var);
    EXPECT_TRUE(core::isa<parser::PublicScopeNode>(var->scope()));
  }
  {
    Decoding d;
    auto* var = core::dynCast<parser::VarDirective>(
        d.decode(node(6010, {name("x"), node(19, {array({})}), absent(), array({}), payload(6019, {integer(3)})})));
    ASSERT_TRUE(var);
    EXPECT_TRUE(core::isa<parser::PrivateScopeNode>(var->scope()));
  }
  // Only a text names a loader. Other records in that place are not errors; they count as no
  // loader.
  struct Loader {
    R second;
    std::optional<std::string> loader;
  } loaders[] = {{absent(), std::nullopt}, {integer(1), std::nullopt}, {flag(true), std::nullopt}, {text("lib"), "lib"}};
  for (const Loader& l : loaders) {
    Decoding d;
    auto* id = core::dynCast<parser::NameIdentifier>(d.decode(node(48, {text("a::b"), l.second})));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->identifier().name(), "a::b");
    EXPECT_EQ(id->identifier().loader(), l.loader);
  }
  // Unlike the scope, the loader's place may not be left out: a missing loader has to be written
  // as an absent record. These three checks ask for some failure and leave its text open.
  EXPECT_NE(Decoding().failure(node(48, {text("a")})), "no failure");
  EXPECT_NE(Decoding().failure(node(20, {integer(1), array({})})), "no failure");
  EXPECT_NE(Decoding().failure(node(35, {payload(4001), node(19, {array({})}), array({})})), "no failure");
}

TEST(NodeDecodingTest, QuotesAreSharedPerRunAndTheDepthIsBounded) {
  Decoding d;
  // The two quotes are written as "'" and "'abc" but must end up as one shared annotation, so the
  // first character alone decides.
  R strings = node(28, {array({node(24, {text("a"), array({})}, {payload(5026, {text("'")})}),
                               node(24, {text("b"), array({})}, {payload(5026, {text("'abc")})})}),
                        array({})});
  parser::AstNode* decodedArray = d.decode(strings);
  parser::AstNodes elements = decodedArray->children();
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0]->_annotations()[0], elements[1]->_annotations()[0]);
  EXPECT_EQ(Decoding().failure(node(24, {text("a"), array({})}, {payload(5026, {text("")})})) == "no failure", false);

  R deep = node(19, {array({})});
  // Each turn wraps the record in one more node. That makes kMaxDecodingDepth + 5 wrappers, past
  // the limit however the innermost levels are counted. The decoder must answer with an error
  // instead of exhausting the stack.
  for (int i = 0; i < SerializerContext::kMaxDecodingDepth + 5; ++i) deep = node(2003, {deep, array({})});
  EXPECT_EQ(Decoding().failure(deep), "Binary module nests deeper than 1000 levels");
}

TEST(NodeDecodingTest, PositionsAreMadeAndReadTheTextOnlyWhenAsked) {
  Decoding d;
  // The second and third nodes both start at 11 but end at 13 and 12, so their start positions are
  // equal and their locations are not.
  R pairRecord = node(28, {array({node(20, {text("1"), array({})}, {}, 4, 5), node(20, {text("22"), array({})}, {}, 11, 13),
                                   node(19, {array({})}, {}, 11, 12)}),
                           array({})});
  parser::AstNodes elements = d.decode(pairRecord)->children();
  // Closed before any position is asked for: positions must not need the context once the nodes
  // are made.
  d.context.close();
  parser::PositionRef first = elements[1]->location()->startPosition();
  EXPECT_TRUE(first->equals(*elements[2]->location()->startPosition()));
  EXPECT_FALSE(first->equals(*elements[0]->location()->startPosition()));
  EXPECT_TRUE(elements[1]->location()->equals(*elements[1]->location()));
  EXPECT_FALSE(elements[1]->location()->equals(*elements[2]->location()));
  // Decodes the same records once more, so the hash has to come from the values and not from the
  // objects' addresses.
  EXPECT_EQ(elements[1]->location()->hashCode(), d.decode(pairRecord)->children()[1]->location()->hashCode());
  EXPECT_EQ(first->index(), 11);
  // Comparing, hashing and index() work on the offsets alone, so the text is still unread here.
  EXPECT_EQ(d.source->reads.load(), 0);
  // The first question that needs the text. Offset 4 lies in the first line, and columns count
  // from 1, so the answer is 5.
  EXPECT_EQ(elements[0]->location()->startPosition()->column(), 5);
  EXPECT_EQ(first->line(), 2);
  // The second line starts at offset 6, after "a = 1" and its line break, so offset 11 is column
  // 11 - 6 + 1 = 6.
  EXPECT_EQ(first->column(), 6);
  // One read serves several positions, since the line starts found by the first question are
  // shared.
  EXPECT_EQ(d.source->reads.load(), 1);
  EXPECT_EQ(elements[1]->location()->resourceName().name(), "a::b");

  Decoding bad;
  // An unknown start can be asked for its index, which is -1, but has no line, and asking for one
  // throws.
  parser::AstNode* unknownStart = bad.decode(node(19, {array({})}, {}, -1, 7));
  EXPECT_EQ(unknownStart->location()->startPosition()->index(), -1);
  EXPECT_THROW(unknownStart->location()->startPosition()->line(), std::out_of_range);
}

TEST(NodeDecodingTest, ALoadFailureIsOneErrorInAFreshCollector) {
  auto source = sdk::DefaultCorvResource::make("m.cvl", "");
  auto resource = sdk::BinaryCorvResource::make(
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 0, 1, 3, 0xEC}), source);
  auto context = parser::ParsingContext::apply(parser::ResourceIdentifier("a::b"), nullptr, nullptr);
  // The decoding error must not escape as an exception: the phase turns it into a panic result
  // with one message.
  auto loaded = BinaryCompilationModuleLoaderPhase().call(BinaryModuleInput{parser::ResourceIdentifier("a::b"), resource}, *context);
  EXPECT_FALSE(loaded.hasResult());
  EXPECT_TRUE(loaded.isPanicResult());
  // The failure has its own collector, and the context's stays empty. That lets a caller load the
  // source instead and decide what becomes of the message.
  EXPECT_NE(loaded.messages(), context->sharedMessageCollector());
  ASSERT_EQ(loaded.messages()->errorMessages().size(), 1u);
  EXPECT_EQ(loaded.messages()->errorMessages()[0].message->message(),
            "Unable to load binary file for identifier a::b, error was: Corrupt bcvl header, couldn't find CV magic number");
  EXPECT_TRUE(context->messageCollector().errorMessages().empty());
}

TEST(NodeDecodingTest, TheContextInternsPerRun) {
  core::Arena arena;
  SerializerContext context(arena, LazyPositionFactory::make(sdk::DefaultCorvResource::make("x", "")),
                            parser::ResourceIdentifier("m"));
  // Two separate strings with equal text: the name is looked up by content, and comparing
  // addresses shows that one copy is shared.
  std::string first = "name", second = "name";
  EXPECT_EQ(&context.canonicalName(first), &context.canonicalName(second));
  const parser::ResourceIdentifier& plain = context.identifier("a::b", std::nullopt);
  EXPECT_EQ(&context.identifier("a::b", std::nullopt), &plain);
  // The loader is part of the key, so the same name with and without one gives two identifiers.
  const parser::ResourceIdentifier& lib = context.identifier("a::b", "lib");
  EXPECT_NE(&lib, &plain);
  EXPECT_EQ(lib, parser::ResourceIdentifier("a::b", std::string("lib")));
  EXPECT_EQ(&context.identifier("a::b", "lib"), &lib);
  // Lookups of both uses, interleaved, repeated and in another spelling of one name, each give the
  // one identifier of its name (the last one found per use is tried first).
  using Naming = SerializerContext::Naming;
  const struct {
    const char* text;
    Naming naming;
    const char* name;
  } lookups[] = {
      {"cv::Core", Naming::Payload, "cv::Core"}, {"String", Naming::Node, "String"},
      {"cv::Core", Naming::Payload, "cv::Core"}, {"Strin", Naming::Node, "Strin"},
      {"cv:Core", Naming::Payload, "cv::Core"},  {"String", Naming::Payload, "String"},
      {"a::b", Naming::Node, "a::b"},            {"cv::Core", Naming::Node, "cv::Core"},
      {"a:b", Naming::Node, "a::b"},             {"a::b", Naming::Payload, "a::b"},
  };
  // Starts with the identifier made above, so later lookups of a::b must return that one,
  // whichever use they name.
  std::map<std::string, const parser::ResourceIdentifier*> firstOf{{"a::b", &plain}};
  for (const auto& lookup : lookups) {
    SCOPED_TRACE(lookup.text);
    const parser::ResourceIdentifier& found = context.identifier(lookup.text, std::nullopt, lookup.naming);
    EXPECT_EQ(found.name(), lookup.name);
    EXPECT_FALSE(found.loader().has_value());
    // emplace inserts only if the name is new and otherwise answers the entry already there.
    // "cv:Core" in the fifth row is therefore compared with the identifier found for "cv::Core" in
    // the first.
    EXPECT_EQ(&found, firstOf.emplace(lookup.name, &found).first->second);
  }
  int made = 0;
  auto create = [&]() -> parser::AstNodeAnnotation* {
    ++made;
    return arena.make<parser::InjectedNodeAnnotation>();
  };
  // create runs on the first request for a key. The second finds the annotation already made, so
  // the counter stays at 1.
  parser::AstNodeAnnotation* once = context.canonicalAstAnnotation("k", create);
  EXPECT_EQ(context.canonicalAstAnnotation("k", create), once);
  EXPECT_EQ(made, 1);
}

TEST(NodeDecodingTest, ScriptsAndModulesLoadByTheirOwnRoots) {
  R module = node(39, {name("a::b"), array({})});
  auto resource = [](const std::vector<std::uint8_t>& b) {
    return sdk::BinaryCorvResource::make(std::make_shared<const std::vector<std::uint8_t>>(b),
                                         sdk::DefaultCorvResource::make("m.cvl", ""));
  };
  auto context = parser::ParsingContext::apply(parser::ResourceIdentifier("s"), nullptr, nullptr);
  // A module's root given to the script phase is refused, though the stream itself is well formed:
  // the module phase reads the same bytes below.
  auto script = BinaryCompilationMappingLoaderPhase().call(resource(bytes(module)), *context);
  EXPECT_FALSE(script.hasResult());
  ASSERT_EQ(script.messages()->errorMessages().size(), 1u);
  // rfind with position 0 tests for a prefix, so the reason after it is left open. The name s
  // comes from the context, as a script has no identifier of its own in the call.
  EXPECT_EQ(script.messages()->errorMessages()[0].message->message().rfind(
                "Unable to load binary file for identifier s, error was: ", 0),
            0u);
  BinaryModuleInput input{parser::ResourceIdentifier("a::b"), resource(bytes(module))};
  auto first = BinaryCompilationModuleLoaderPhase().call(input, *context);
  // The same input loaded again gives a new tree, so the two results share no root node.
  auto second = BinaryCompilationModuleLoaderPhase().call(input, *context);
  ASSERT_TRUE(first.hasResult() && second.hasResult());
  EXPECT_NE(first.getResult().astNode(), second.getResult().astNode());
  EXPECT_TRUE(first.getResult().astNode()->isAnnotatedWith<parser::PreCompiledTypeAnnotation>());
  EXPECT_TRUE(second.getResult().astNode()->isAnnotatedWith<parser::PreCompiledTypeAnnotation>());
  // Also covers the refused script above, whose error went to its own collector.
  EXPECT_TRUE(context->messageCollector().errorMessages().empty());
  R document = node(6001, {node(6002, {array({})}), node(19, {array({})})});
  auto loaded = BinaryCompilationMappingLoaderPhase().call(resource(bytes(document)), *context);
  ASSERT_TRUE(loaded.hasResult());
  // The mark belongs to modules; a script loaded from a binary does not get it.
  EXPECT_FALSE(loaded.getResult().astNode()->isAnnotatedWith<parser::PreCompiledTypeAnnotation>());
}

}  // namespace
}  // namespace corvane::interpreted
