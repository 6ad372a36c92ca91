/*
 * Checks how a list of directives is edited, copied, located and queried, on nodes built by hand
 * instead of parsed from text. The fixture's factories make nodes in one builder, so the tests
 * compare pointers where identity matters and call equals where only content does. A header's list
 * changes through addDirectiveAfter or by being set whole, and each test then reads back both the
 * list and what depends on it, such as the span. Modules hold directives too, so the input and
 * output lookups and the replacement of a whole list are run on them.
 */
#include <gtest/gtest.h>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/HeaderTypeNodes.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {
namespace {

using testnodes::spanAt;

// googletest builds a new fixture, and with it a new builder, for each test, so no node carries
// over from one test to the next.
class HeaderNodeTest : public ::testing::Test {
 protected:
  // Each call makes new nodes: two calls with the same arguments give directives that are equal
  // but not the same object, which the anchor test depends on.
  VersionDirective* version(const char* major = "2", const char* minor = "0") {
    return b.make<VersionDirective>(b.make<VersionMajor>(major), b.make<VersionMinor>(minor));
  }
  OutputDirective* output(const char* mime) {
    return b.make<OutputDirective>(nullptr, b.make<ContentType>(mime), std::nullopt, nullptr);
  }
  InputDirective* input(const char* name) {
    return b.make<InputDirective>(b.name(name), b.make<DataFormatId>("json"), nullptr, std::nullopt, nullptr);
  }
  testnodes::NodeBuilder b;
};

TEST_F(HeaderNodeTest, AddDirectiveAfterFindsTheAnchorByIdentity) {
  VersionDirective* v = version();
  OutputDirective* o = output("application/json");
  VersionDirective* twin = version();  // equal to v, another object
  DirectiveNode* d = b.make<ImportDirective>(b.make<ImportedElement>(b.name("cv::core::Strings")),
                                             b.make<ImportedElements>(std::vector<ImportedElement*>{}));
  struct Case {
    const char* what;
    DirectiveNodes before;
    const DirectiveNode* anchor;
    DirectiveNodes after;
  };
  // A null anchor means the front of the list. The row with two equal directives separates
  // identity from equality: a search by equals would stop at v and give {v, d, twin, o} instead of
  // {v, twin, d, o}.
  const Case cases[] = {
      {"no anchor: first", {v, o}, nullptr, {d, v, o}},
      {"after the first", {v, o}, v, {v, d, o}},
      {"after the last", {v, o}, o, {v, o, d}},
      {"after the second of two equal directives", {v, twin, o}, twin, {v, twin, d, o}},
      {"into an empty header", {}, nullptr, {d}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // addDirectiveAfter edits the header in place, so each row needs a header of its own.
    auto* header = b.make<HeaderNode>(c.before);
    const DirectiveNodes handedOut = header->directives();
    header->addDirectiveAfter(d, c.anchor);
    EXPECT_EQ(header->directives(), c.after);
    EXPECT_EQ(handedOut, c.before);  // a list handed out is never changed
  }

  // An anchor that is not in the list (even an equal one) is refused; nothing changes, and the
  // new directive never lands ahead of the version directive.
  for (const DirectiveNode* missing : {static_cast<const DirectiveNode*>(twin), static_cast<const DirectiveNode*>(d)}) {
    auto* header = b.make<HeaderNode>(DirectiveNodes{v, o});
    // The anchor has to be looked up before the list is touched, because the check below expects
    // the same two directives after the throw.
    EXPECT_THROW(header->addDirectiveAfter(d, missing), CorvRuntimeException);
    EXPECT_EQ(header->directives(), (DirectiveNodes{v, o}));
  }
  auto* header = b.make<HeaderNode>(DirectiveNodes{v});
  // A null anchor alone would be valid and mean the front, so it is the null directive that is
  // refused here.
  EXPECT_THROW(header->addDirectiveAfter(nullptr, nullptr), CorvRuntimeException);
  EXPECT_EQ(header->directives(), (DirectiveNodes{v}));
}

TEST_F(HeaderNodeTest, CompanionHeaders) {
  HeaderNode* empty = HeaderNode::emptyHeader(b.arena);
  EXPECT_TRUE(empty->children().empty());
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*empty));
  EXPECT_TRUE(UnknownLocation::instance().equals(*empty->location()));
  // Each call gives a separate node, so a change to one empty header does not reach another.
  HeaderNode* other = HeaderNode::emptyHeader(b.arena);
  EXPECT_NE(other, empty);
  EXPECT_TRUE(other->equals(*empty));

  // The injected mark sits on a different level here: emptyHeader marks the header itself, while
  // withVersion marks only the directive inside it.
  HeaderNode* withVersion = HeaderNode::withVersion(b.arena);
  EXPECT_FALSE(AstNodeHelper::isInjectedNode(*withVersion));
  ASSERT_EQ(withVersion->directives().size(), 1u);
  auto* directive = dynamic_cast<VersionDirective*>(withVersion->directives()[0]);
  ASSERT_NE(directive, nullptr);
  EXPECT_EQ(directive->major()->v(), "2");
  EXPECT_EQ(directive->minor()->v(), "0");
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*directive));
  EXPECT_EQ(directive->name(), "%cv");
  // Equal to a written "%cv 2.0" wherever that stands.
  VersionDirective* written = version();
  written->_location(spanAt(0, 7));
  EXPECT_TRUE(directive->equals(*written));
  EXPECT_FALSE(version("02", "0")->equals(*written));  // numbers compare as texts

  // The copy holds equal copies of the directives, which keep their compiler annotations.
  HeaderNode* copy = cloneAst(withVersion, b.arena);
  EXPECT_TRUE(copy->equals(*withVersion));
  EXPECT_NE(copy->directives()[0], directive);
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*copy->directives()[0]));
}

TEST_F(HeaderNodeTest, SpanFollowsTheDirectiveList) {
  VersionDirective* v = version();
  v->_location(spanAt(0, 7));
  OutputDirective* o = output("application/json");
  o->_location(spanAt(8, 31));
  auto* header = b.make<HeaderNode>(DirectiveNodes{v});
  // No location has been stored on the header, so its span comes from the directives: 0 to 7 with
  // v alone, 0 to 31 once o follows, and a start of 8 when only o is left.
  EXPECT_EQ(header->location()->endPosition()->index(), 7);
  header->addDirectiveAfter(o, v);
  EXPECT_EQ(header->location()->startPosition()->index(), 0);
  EXPECT_EQ(header->location()->endPosition()->index(), 31);
  header->directives({o});
  EXPECT_EQ(header->location()->startPosition()->index(), 8);
  header->directives({});
  // With no directives to span, location() still returns an object, the unknown location, and not
  // null.
  EXPECT_TRUE(UnknownLocation::instance().equals(*header->location()));
  // A stored location takes precedence.
  header->_location(spanAt(2, 3));
  header->directives({v, o});
  // The two directives would give an end of 31; the stored end of 3 must win.
  EXPECT_EQ(header->location()->endPosition()->index(), 3);
}

TEST_F(HeaderNodeTest, InputsAndOutputOfADirectiveHolder) {
  InputDirective* first = input("payload");
  InputDirective* second = input("vars");
  OutputDirective* json = output("application/json");
  OutputDirective* xml = output("application/xml");
  // Inputs and outputs are mixed on purpose of order: all inputs come back as listed, while of the
  // two outputs only the first is returned.
  auto* module = b.make<ModuleNode>(b.name("m"), DirectiveNodes{version(), first, json, second, xml});
  EXPECT_EQ(AstNodeHelper::getInputs(*module), (std::vector<InputDirective*>{first, second}));
  EXPECT_EQ(AstNodeHelper::getOutputDirective(*module), json);

  auto* bare = b.make<ModuleNode>(b.name("m"), DirectiveNodes{version()});
  EXPECT_TRUE(AstNodeHelper::getInputs(*bare).empty());
  // A holder without an output gives null, so callers have to check the result.
  EXPECT_EQ(AstNodeHelper::getOutputDirective(*bare), nullptr);
}

TEST_F(HeaderNodeTest, ModuleDirectivesAreReplacedWhole) {
  auto* module = b.make<ModuleNode>(b.name("cv::core::Strings"), DirectiveNodes{version()});
  module->_location(spanAt(0, 40));
  ModuleNode* copy = cloneAst(module, b.arena);
  EXPECT_TRUE(copy->equals(*module));
  // The name is copied into a node of its own, while the stored location is the same object in
  // both modules.
  EXPECT_NE(copy->name(), module->name());
  EXPECT_EQ(copy->_location().get(), module->_location().get());

  DirectiveNode* import = ImportDirective::make(b.arena, b.make<ImportedElement>(b.name("cv::Core")));
  DirectiveNodes longer = copy->elements();
  longer.push_back(import);
  // The setter takes the complete list, so adding one directive means copying the current list,
  // extending it and handing it back.
  copy->elements(longer);
  EXPECT_EQ(copy->elements(), longer);
  EXPECT_EQ(copy->directives(), AstNodes(longer.begin(), longer.end()));
  // children() lists the directives only. The name is not among them, so code that walks the
  // children does not meet it.
  EXPECT_EQ(copy->children(), AstNodes(longer.begin(), longer.end()));
  EXPECT_FALSE(copy->equals(*module));
  EXPECT_EQ(module->elements().size(), 1u);
  // Same directives under another name: not equal.
  EXPECT_FALSE(b.make<ModuleNode>(b.name("other"), module->elements())->equals(*module));
}

}  // namespace
}  // namespace corvane::parser
