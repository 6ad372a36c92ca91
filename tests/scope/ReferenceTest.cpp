/*
 * Builds references by hand over the root scope of one parsed script and checks what they answer
 * about visibility, equality and qualified names. The script supplies the scope and the arena for
 * the name nodes, and its context names the unit a::B, which a reference without a module falls
 * back on. Visibility is read from an annotation on the name node, so each name is annotated
 * before a reference to it is asked.
 */
#include <gtest/gtest.h>

#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "support/ScopeEngine.h"

namespace corvane::scope {
namespace {

using parser::AccessAstNodeAnnotation;
using parser::NameIdentifier;
using parser::ResourceIdentifier;

TEST(ReferenceTest, VisibilityEqualityAndQualifiedNames) {
  testing::ScopeEngine engine;
  parser::ParsingContext& context = engine.context("a::B");
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\nvar x = 1\n---\nx", &context);
  VariableScope& root = scoped.scope()->rootScope();
  core::Arena& arena = scoped.arena();
  NameIdentifier* plain = arena.make<NameIdentifier>("plain");
  NameIdentifier* secret = arena.make<NameIdentifier>("secret");
  secret->annotate(arena.make<AccessAstNodeAnnotation>(parser::Visibility::Private()));
  NameIdentifier* internal = arena.make<NameIdentifier>("inside");
  internal->annotate(arena.make<AccessAstNodeAnnotation>(parser::Visibility::Internal(), std::string("comp")));

  Reference open(plain, &root, ResourceIdentifier("a::C"));
  EXPECT_EQ(open.visibility(), Visibility::Public);
  EXPECT_FALSE(open.component());
  EXPECT_TRUE(open.isVisible(ResourceIdentifier("z::Z")));

  const ResourceIdentifier declaring("a::B");
  // A private name given a declaring module is seen from that module alone: a::B sees it, a::C
  // does not.
  Reference hidden(secret, &root, declaring);
  EXPECT_EQ(hidden.visibility(), Visibility::Private);
  EXPECT_TRUE(hidden.isVisible(ResourceIdentifier("a::B")));
  EXPECT_FALSE(hidden.isVisible(ResourceIdentifier("a::C")));
  EXPECT_TRUE(Reference(secret, &root).isVisible(ResourceIdentifier("a::C")));  // the unit's own

  Reference insider(internal, &root, declaring);
  EXPECT_EQ(insider.visibility(), Visibility::Internal);
  EXPECT_EQ(insider.component(), std::optional<std::string>("comp"));
  // The asking module a::C is not the declaring a::B, so the matching component "comp" decides
  // here.
  EXPECT_TRUE(insider.isVisible(ResourceIdentifier("a::C"), std::string("comp")));
  EXPECT_FALSE(insider.isVisible(ResourceIdentifier("a::C"), std::string("other")));

  // Equality: the name by its text and loader, the scope by identity, the module by equality.
  NameIdentifier* twin = arena.make<NameIdentifier>("plain");
  EXPECT_EQ(Reference(plain, &root), Reference(twin, &root));
  // Equal references must hash alike, or hashed containers would keep both.
  EXPECT_EQ(Reference(plain, &root).hashCode(), Reference(twin, &root).hashCode());
  EXPECT_FALSE(Reference(plain, &root) == Reference(plain, &root, declaring));
  // The check for children keeps the index valid; a root without any is compared with a null
  // scope, which must differ too.
  EXPECT_FALSE(Reference(plain, &root) == Reference(plain, root.children().empty() ? nullptr : root.children()[0]));

  // With no module given the name is qualified by the unit, a::B::plain; `open` carries a::C and
  // yields a::C::plain.
  EXPECT_EQ(Reference(plain, &root).fqnReferenceName(), ResourceIdentifier("a::B::plain"));
  EXPECT_EQ(open.fqnReferenceName(), ResourceIdentifier("a::C::plain"));
  EXPECT_EQ(Reference(plain, &root).toString(), "Reference(plain,VariableScope(DocumentNode),None)");
}

}  // namespace
}  // namespace corvane::scope
