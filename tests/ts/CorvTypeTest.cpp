/*
 * Pins down type objects on two levels: types built by hand in a TypeArena, for equality, cloning
 * and metadata, and types that a script fixture makes from source text, for references, selectors,
 * generics and cycles. With the fixture, declared(name) gives the type as its declaration wrote
 * it, which may still be a reference, and resolved(name) gives the type behind it. An arena owns
 * what it makes, so it must live as long as the pointers taken from it are read. Many checks
 * compare addresses instead of values, because which instances are shared and which are copied is
 * part of the contract.
 */
#include "ts/CorvType.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "parser/ast/variables/NameIdentifier.h"
#include "ts/ReferenceTypes.h"
#include "ts/SystemCorvTypes.h"
#include "ts/TypeFixture.h"
#include "ts/Types.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

// Each row is compared in both directions, so an equality that looks at the fields of one side
// only would show up here. The failure message prints both types, since the rows have no names.
TEST(CorvTypeTest, RecordsCompareByKindAndOwnFieldsOnly) {
  TypeArena a;
  auto* marked = a.make<AnyType>();
  // The label, the optional flag and the metadata are set so that the first row can show they take
  // no part: the marked AnyType still equals a bare one.
  marked->label("L")->withOptional(true);
  marked->withMetadata(Metadata{"m", nullptr, SchemaNodeOrigin::ExplicitSchemaNode});
  auto* keyA = a.make<KeyType>(a.make<NameType>(parser::QName{"a", std::nullopt, false}));
  auto* keyB = a.make<KeyType>(a.make<NameType>(parser::QName{"b", std::nullopt, false}));
  struct Case {
    const CorvType* left;
    const CorvType* right;
    bool equal;
  };
  // Literals compare by their text, so "10" and "10.0" differ although they are the same number,
  // and a literal differs from the plain type. A boolean's value and a null's selectionMiss mark
  // do not count. Unions and objects compare by position, so swapped members or properties make
  // them unequal. Type parameters compare name, bound and instance id, which is why 7 and 8 differ
  // under the same name.
  const Case cases[] = {
      {marked, a.make<AnyType>(), true},
      {a.make<AnyType>(), a.make<NothingType>(), false},
      {a.make<NullType>(), a.make<AnyType>(), false},
      {a.make<NullType>()->selectionMiss(true), a.make<NullType>(), true},
      {a.make<BooleanType>(true), a.make<BooleanType>(false), true},
      {a.make<BooleanType>(), a.make<BooleanType>(true), true},
      {a.make<NumberType>("10"), a.make<NumberType>("10"), true},
      {a.make<NumberType>("10"), a.make<NumberType>("10.0"), false},
      {a.make<NumberType>("10"), a.make<NumberType>(), false},
      {a.make<StringType>("x"), a.make<StringType>("x"), true},
      {a.make<StringType>(), a.make<UriType>(), false},
      {a.make<TimeType>(), a.make<LocalTimeType>(), false},
      {a.make<UnionType>(Types{a.make<StringType>(), a.make<NumberType>()}),
       a.make<UnionType>(Types{a.make<NumberType>(), a.make<StringType>()}), false},
      {a.make<UnionType>(Types{a.make<StringType>()}), a.make<IntersectionType>(Types{a.make<StringType>()}), false},
      {a.make<ObjectType>(Properties{KeyValuePairType::make(a, keyA, a.make<StringType>()),
                                     KeyValuePairType::make(a, keyB, a.make<NumberType>())}),
       a.make<ObjectType>(Properties{KeyValuePairType::make(a, keyB, a.make<NumberType>()),
                                     KeyValuePairType::make(a, keyA, a.make<StringType>())}),
       false},
      {a.make<TypeParameter>("T"), a.make<TypeParameter>("T"), true},
      {a.make<TypeParameter>("T", a.make<StringType>()), a.make<TypeParameter>("T"), false},
      {a.make<TypeParameter>("T", nullptr, nullptr, 7), a.make<TypeParameter>("T", nullptr, nullptr, 8), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(*c.left == *c.right, c.equal) << c.left->toString() << " vs " << c.right->toString();
    EXPECT_EQ(*c.right == *c.left, c.equal) << c.left->toString() << " vs " << c.right->toString();
    // Only equal pairs must hash alike; unequal types may collide, so nothing is asked of their
    // hashes.
    if (c.equal) {
      EXPECT_EQ(c.left->hashCode(), c.right->hashCode()) << c.left->toString();
    }
  }
}

// Two ways to duplicate a type: cloneType gives an equal but bare one, while
// CorvTypeCloneHelper::copy also carries over the label, optional flag, parent key, location and
// metadata. Code that calls cloneType directly loses these.
TEST(CorvTypeTest, CloneTypeDropsTheCommonStateAndTheCloningOperationCarriesIt) {
  TypeArena a;
  auto* key = a.make<KeyType>(a.make<NameType>(parser::QName{"k", std::nullopt, false}));
  auto* source = a.make<StringType>("x");
  source->label("Label")->withOptional(true);
  source->parentKey(key);
  source->withMetadataConstraint(MetadataConstraint{"format", "f"});
  source->withDocumentation(a, "doc", parser::UnknownLocation::ref());

  CorvType* clone = source->cloneType(a);
  // Equality holds although the clone lost its label and metadata, because equality ignores them.
  // A test of equality alone would therefore not notice a lost label.
  EXPECT_EQ(*clone, *source);
  EXPECT_FALSE(clone->label() || clone->isOptional() || clone->parentKey() || clone->storedMetadata() ||
               clone->storedMetadataConstraints());

  CorvType* copy = CorvTypeCloneHelper::copy(a, *source);
  EXPECT_EQ(copy->label(), "Label");
  EXPECT_TRUE(copy->isOptional());
  EXPECT_EQ(copy->parentKey(), key);
  // Compared by address: the unknown location is one shared instance, and the copy refers to that
  // same one.
  EXPECT_EQ(copy->location().get(), &parser::UnknownLocation::instance());
  EXPECT_EQ(copy->getDocumentation(), "doc");
  ASSERT_EQ(copy->metadataConstraints().size(), 1u);

  auto* parameter = a.make<TypeParameter>("T");
  // A type parameter answers itself instead of a duplicate, so its identity survives cloning and a
  // caller must not expect a fresh object to mark.
  EXPECT_EQ(parameter->cloneType(a), parameter);
  EXPECT_EQ(parameter->baseType(a), parameter);
  // The base type of a literal drops the literal: the number type "1" becomes one whose value is
  // no longer "1".
  EXPECT_NE(a.make<NumberType>("1")->baseType(a)->as<NumberType>()->value(), "1");
}

// A function type's clone shares its lists: it equals the original, and it lives on when the arena
// of the original goes (a module's type copied into a compilation's arena, or the reverse).
TEST(CorvTypeTest, AFunctionTypesCloneOutlivesTheOriginalsArena) {
  // Must outlive scratch. The result type, the parameter types and T are made here because the
  // clone still points at them once scratch is gone.
  TypeArena kept;
  const CorvType* text = kept.make<StringType>();
  const CorvType* number = kept.make<NumberType>();
  CorvType* clone = nullptr;
  {
    TypeArena scratch;
    // Lives in scratch, so the checks after the block look at the number of overloads only and do
    // not read the overload itself.
    auto* inner = scratch.make<FunctionType>(std::vector<const TypeParameter*>{},
                                             std::vector<FunctionTypeParameter>{{"n", number}}, number);
    auto* original = scratch.make<FunctionType>(
        std::vector<const TypeParameter*>{kept.make<TypeParameter>("T")},
        std::vector<FunctionTypeParameter>{{"x", text}, {"y", number, true}}, text,
        std::vector<const FunctionType*>{inner}, std::string("f"));
    original->label("F");
    clone = CorvTypeCloneHelper::copy(kept, *original);
    EXPECT_EQ(*clone, *original);
    EXPECT_EQ(clone->hashCode(), original->hashCode());
    // Differs from the original in the return type alone, number instead of text. Its T is a new
    // instance, which is no difference because type parameters compare by value.
    auto* otherResult = scratch.make<FunctionType>(std::vector<const TypeParameter*>{kept.make<TypeParameter>("T")},
                                                   original->params(), number,
                                                   std::vector<const FunctionType*>{inner}, std::string("f"));
    EXPECT_FALSE(*otherResult == *original);
    // The clone must keep telling the two apart, so sharing the lists may not short-cut the
    // comparison of the return type.
    EXPECT_FALSE(*original->cloneType(scratch) == *otherResult);
  }
  const auto* function = clone->as<FunctionType>();
  ASSERT_NE(function, nullptr);
  ASSERT_EQ(function->params().size(), 2u);
  EXPECT_EQ(function->params()[1].name, "y");
  EXPECT_TRUE(function->params()[1].optional);
  EXPECT_EQ(function->name(), "f");
  EXPECT_EQ(function->typeParams().size(), 1u);
  EXPECT_EQ(function->overloads().size(), 1u);
  // Same address, not just an equal type: the clone refers to the original's return type without
  // duplicating it.
  EXPECT_EQ(function->returnType(), text);
  EXPECT_EQ(clone->label(), "F");
}

// Stored metadata has three states: no list, an empty list and a filled one. storedMetadata tells
// the first from the other two, which metadata().empty() alone cannot.
TEST(CorvTypeTest, MetadataListsTellAbsentFromEmptyAndKeepTheFirstDocumentation) {
  TypeArena a;
  auto* type = a.make<AnyType>();
  EXPECT_FALSE(type->storedMetadata());
  type->markWithEmptyMetadata();
  EXPECT_TRUE(type->storedMetadata() && type->metadata().empty());
  // Each call with a text adds an entry and the one with nullopt adds none, so two entries remain.
  // getDocumentation reads the first of them, so a later text never replaces an earlier one.
  type->withDocumentation(a, "first", parser::UnknownLocation::ref());
  type->withDocumentation(a, "second", parser::UnknownLocation::ref());
  type->withDocumentation(a, std::nullopt, parser::UnknownLocation::ref());
  EXPECT_EQ(type->getDocumentation(), "first");
  EXPECT_EQ(type->getAllMetadata("Documentation").size(), 2u);
  // Metadata names are matched with their case: "Documentation" finds the entries, "documentation"
  // finds nothing.
  EXPECT_FALSE(type->getMetadata("documentation"));

  auto* target = a.make<AnyType>();
  target->withMetadata(Metadata{"own", nullptr, SchemaNodeOrigin::ExplicitSchemaNode});
  // Source and target are the same list here. The copy must leave its two entries as they are,
  // neither doubling them to four nor walking a list that grows under it.
  type->copyMetadataTo(*type);
  EXPECT_EQ(type->metadata().size(), 2u);
  type->copyMetadataTo(*target);
  // Copied entries go behind those already present: one of its own plus two copied makes three,
  // with "own" still in front.
  ASSERT_EQ(target->metadata().size(), 3u);
  EXPECT_EQ(target->metadata()[0].name, "own");
}

// Built-in types are one instance per name for all users, so a label or metadata put on one would
// show up everywhere. The lookups come first, then a script proves that declarations leave the
// shared instances alone.
TEST(CorvTypeTest, BuiltInTypesAreSharedAndNeverMarked) {
  // The lookup goes by the name used in scripts, not by the class: "Date" finds LocalDateType,
  // while "LocalDate" finds nothing. Case counts too, so "string" is unknown.
  const CorvType* date = SystemCorvTypes::typeByName("Date");
  ASSERT_TRUE(date);
  EXPECT_TRUE(date->is<LocalDateType>());
  for (const char* missing : {"LocalDate", "string", "Name", "Function", "Schema"}) {
    EXPECT_FALSE(SystemCorvTypes::typeByName(missing)) << missing;
  }
  // A bare Array has Nothing as its element type, and a bare Key below has a name type without a
  // value, so neither pointer is null.
  EXPECT_TRUE(SystemCorvTypes::typeByName("Array")->as<ArrayType>()->of()->is<NothingType>());
  const auto* key = SystemCorvTypes::typeByName("Key")->as<KeyType>();
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->name()->as<NameType>()->value());
  EXPECT_EQ(SystemCorvTypes::typeByName("String"), CorvType::getSimpleType("String"));
  EXPECT_TRUE(SystemCorvTypes::getLiteralTypeByNode(parser::AstKind::StringNode)->is<StringType>());
  // The type for a string node is a different instance from the built-in String, although both are
  // string types. Comparing their addresses to ask whether something is a string would fail.
  EXPECT_NE(SystemCorvTypes::getLiteralTypeByNode(parser::AstKind::StringNode), SystemCorvTypes::typeByName("String"));
  // Node kinds without a literal type answer null, so a caller has to check before using the
  // result.
  EXPECT_FALSE(SystemCorvTypes::getLiteralTypeByNode(parser::AstKind::MissingUri));
  EXPECT_FALSE(SystemCorvTypes::getLiteralTypeByNode(parser::AstKind::ArrayNode));

  // Both aliases name String, yet each declaration gets an instance of its own. That leaves room
  // for the labels A and B without writing on the shared String, which still has no label
  // afterwards.
  TypeScript script("type A = String\ntype B = String");
  const CorvType& a = script.declared("A");
  EXPECT_NE(&a, SystemCorvTypes::typeByName("String"));
  EXPECT_NE(&a, &script.declared("B"));
  EXPECT_FALSE(SystemCorvTypes::typeByName("String")->label());
  EXPECT_FALSE(SystemCorvTypes::typeByName("String")->storedMetadata());
}

// Covers what the conversion fills in or leaves out compared with the written text, one alias per
// rule.
TEST(CorvTypeTest, ConversionBuildsTheWrittenStructure) {
  TypeScript script(
      "type F = (String, b: Number, String) -> Null\n"
      "type E = String {}\n"
      "type S = String {a: \"x\\ty\", b: 1, c: 1 + 1}\n"
      "/** Docs */\ntype D = Number\n"
      "type W = Customer.name\n"
      "type Q = 'a' | \"b\" | `c` | ``");
  // The three quote styles of the source come out as double quotes, and the empty literal is kept
  // as a member of the union.
  EXPECT_EQ(script.declared("Q").toString(), "\"a\" | \"b\" | \"c\" | \"\"");
  const auto& function = *script.declared("F").as<FunctionType>();
  ASSERT_EQ(function.params().size(), 3u);
  // An unnamed parameter is named by as many dollar signs as its position: the first is "$" and
  // the third "$$$". The named b in between still counts, or the third would be "$$".
  EXPECT_EQ(function.params()[0].name, "$");
  EXPECT_EQ(function.params()[1].name, "b");
  EXPECT_EQ(function.params()[2].name, "$$$");
  // Empty braces store an empty constraint list, which is not the same as storing none.
  EXPECT_TRUE(script.declared("E").storedMetadataConstraints() && script.declared("E").metadataConstraints().empty());
  const auto constraints = script.declared("S").metadataConstraints();
  // Three constraints are written but two are kept: c is the expression 1 + 1 and not a literal,
  // so it is left out.
  ASSERT_EQ(constraints.size(), 2u);
  // The script holds a backslash and a t, which the conversion decodes to a tab. The number in the
  // next check is kept as the text "1".
  EXPECT_EQ(constraints[0].value, "x\ty");
  EXPECT_EQ(constraints[1].value, "1");
  EXPECT_EQ(script.declared("D").getDocumentation(), "Docs");
  EXPECT_EQ(script.declared("D").label(), "D");
  // The declaration stays a selector even though its target is unknown; only resolving it falls
  // back to Any.
  EXPECT_TRUE(script.declared("W").is<TypeSelectorType>());
  EXPECT_TRUE(script.resolved("W").is<AnyType>());  // Customer is not declared
}

// The as and is tests must give the same answers as dynamic_cast. A new reference class that is
// not covered by the kind test would make the two disagree here.
TEST(CorvTypeTest, TheReferenceClassesAreToldByTheirKinds) {
  TypeScript script(
      "type Customer = {name: String}\ntype R = Customer\ntype W = Customer.name\n"
      "type U = String | Number\ntype F = (a: String) -> Null\ntype O = {a: Customer}");
  for (const char* name : {"Customer", "R", "W", "U", "F", "O"}) {
    // Declared and resolved forms are both tried, so the casts meet references as well as the
    // object, union and function types behind them, where as must answer null.
    for (const CorvType* type : {&script.declared(name), &script.resolved(name)}) {
      SCOPED_TRACE(std::string(name) + " " + type->toString());
      EXPECT_EQ(type->as<ReferenceType>(), dynamic_cast<const ReferenceType*>(type));
      EXPECT_EQ(type->as<SimpleReferenceType>(), dynamic_cast<const SimpleReferenceType*>(type));
      EXPECT_EQ(type->as<TypeSelectorType>(), dynamic_cast<const TypeSelectorType*>(type));
      EXPECT_EQ(type->is<ReferenceType>(), type->isReference());
    }
  }
  // A plain name and a selector are both references. A union is not one, even though its members
  // could be.
  EXPECT_TRUE(script.declared("R").is<ReferenceType>());
  EXPECT_TRUE(script.declared("W").is<ReferenceType>());
  EXPECT_FALSE(script.declared("U").is<ReferenceType>());
  CorvTypeReferenceResolver& resolver = *script.resolver;
  EXPECT_EQ(resolver.asScopeGraph(), script.resolver.get());
}

// An alias with type parameters is instantiated for its arguments, and the result carries the
// applied form as its label, while the declaration keeps its own label and the open A and B.
TEST(CorvTypeTest, GenericAliasesTakeTheirArgumentsAndWrongArgumentsGiveAny) {
  TypeScript script(
      "type Pair<A, B> = {a: A, b: B}\n"
      "type Customer = {name: String}\n"
      "type P = Pair<String, Number>\n"
      "type C = Customer\n"
      "type U = Unknown");
  const CorvType& pair = script.resolved("P");
  EXPECT_EQ(pair.label(), "Pair<String, Number>");
  // toString(false, false) writes out the structure although the type has a label, which is how
  // the replaced A and B become visible.
  EXPECT_EQ(pair.toString(false, false), "{a: String, b: Number}");
  EXPECT_EQ(script.declared("Pair").label(), "Pair");
  EXPECT_EQ(script.declared("Pair").toString(false, false), "{a: A, b: B}");
  // The checks refuse such arguments in a script; the resolver answers nothing for them.
  TypeArena arena;
  // One argument fits neither name: Pair takes two and Customer takes none. Both lookups therefore
  // answer null.
  const Types one{arena.make<StringType>()};
  const auto* pairName = script.declared("P").as<SimpleReferenceType>()->refName();
  const auto* customerName = script.declared("C").as<SimpleReferenceType>()->refName();
  EXPECT_FALSE(script.resolver->resolveType(*pairName, one));
  EXPECT_FALSE(script.resolver->resolveType(*customerName, one));
  // The holder turns the resolver's null into Any, so its users need no null check. Asking twice
  // gives the same instance.
  DefaultTypeReference holder(pairName, one, script.resolver.get());
  EXPECT_TRUE(holder.ref()->is<AnyType>());
  EXPECT_EQ(holder.ref(), holder.ref());
  EXPECT_TRUE(script.resolved("U").is<AnyType>());
  const auto& reference = *script.declared("P").as<SimpleReferenceType>();
  EXPECT_EQ(reference.referenceTypeName(), "Pair<String, Number>");
  EXPECT_EQ(reference.resolveType(), reference.resolveType());
  // A cloned reference resolves to the very same target, so cloning references does not multiply
  // the types behind them.
  EXPECT_EQ(reference.cloneType(script.resolver->typeArena())->as<SimpleReferenceType>()->resolveType(),
            reference.resolveType());
  EXPECT_EQ(*reference.cloneType(script.resolver->typeArena()), reference);
}

// A recursive generic alias is a finite graph of types: one instance per declaration and
// arguments; arguments that grow at every level end in Any; a parameter bounded by a type of
// itself converts.
TEST(CorvTypeTest, GenericAliasesMakeOneInstancePerArguments) {
  // Chain closes on itself with unchanged arguments, Grow wraps its argument in one more Array at
  // each level, and Bounded uses its parameter inside its own bound.
  TypeScript script(
      "type Chain<X> = {value: X, next: Chain<X> | Null}\ntype S = Chain<String>\n"
      "type Grow<X> = {next: Grow<Array<X>>}\ntype G = Grow<String>\ntype Bounded<X <: {next?: X}> = {v: X}");
  // The reference to the next link, in the link a reference resolves to.
  auto nextOf = [](const CorvType& link) -> const ReferenceType* {
    const auto* object = link.as<ObjectType>();
    if (!object) return nullptr;
    for (const auto* property : object->properties()) {
      if (property->getKeyName() != "next") continue;
      const CorvType* value = property->value();
      // In Chain the property is a union with Null, so the reference is its first member. In Grow
      // it is the reference itself.
      if (const auto* members = value->as<UnionType>()) value = members->of().front();
      return value->as<ReferenceType>();
    }
    return nullptr;
  };
  const ReferenceType* next = nextOf(script.resolved("S"));
  ASSERT_TRUE(next);
  // Following next once lands in a link that holds the same reference object, so the graph is
  // closed after one step and a walk can recognise it by address.
  EXPECT_EQ(nextOf(*next->resolveType()), next);
  const CorvType* link = &script.resolved("G");
  std::size_t links = 0;
  // The limit of 64 only keeps a failing run from going on for ever. Ending below it shows that
  // the chain stopped by itself, at a link without next.
  for (; links < 64 && nextOf(*link); ++links) link = nextOf(*link)->resolveType();
  EXPECT_TRUE(link->is<AnyType>());
  EXPECT_LT(links, 64u);
  const auto* node = script.directive("Bounded")->typeParametersListNode()->typeParameters()[0];
  const auto* bounded = script.resolver->resolveTypeParameter(*node)->as<TypeParameter>();
  // The bound must be present and already an object type, although converting it meets X again
  // before X is complete.
  ASSERT_TRUE(bounded && bounded->top());
  EXPECT_TRUE(bounded->top()->is<ObjectType>());
}

// Each reference gets its own copy of the target, so X and Y are equal but not the same object,
// and neither is the declaration. The label stays that of the target, Customer, not the name of
// the alias.
TEST(CorvTypeTest, NamedTypesResolveToLocatedCopiesOfOneDeclaration) {
  TypeScript script("type Customer = {name: String}\ntype X = Customer\ntype Y = Customer");
  const CorvType& x = script.resolved("X");
  const CorvType& y = script.resolved("Y");
  EXPECT_NE(&x, &y);
  EXPECT_EQ(x, y);
  EXPECT_EQ(x, script.declared("Customer"));
  EXPECT_EQ(x.label(), "Customer");
  EXPECT_NE(&x, &script.declared("Customer"));
}

// A parameter has an abstract form and a concrete one with an instance id. The resolver leads from
// either to the other and gives back the same objects each time, so they can be compared by
// address.
TEST(CorvTypeTest, TypeParametersHaveOneConcreteFormPerResolver) {
  TypeScript script("type Box<T <: String> = {v: T, w: T}");
  const auto* node = script.directive("Box")->typeParametersListNode()->typeParameters()[0];
  const auto* abstract = script.resolver->resolveAbstractTypeParameter(*node)->as<TypeParameter>();
  ASSERT_TRUE(abstract);
  EXPECT_TRUE(abstract->isAbstract());
  const auto* concrete = script.resolver->resolveTypeParameter(*node)->as<TypeParameter>();
  ASSERT_TRUE(concrete && concrete->instanceId());
  EXPECT_EQ(script.resolver->getConcreteTypeOf(*abstract), concrete);
  EXPECT_EQ(script.resolver->toAbstractType(*concrete), abstract);
  TypeArena other;
  auto* foreign = other.make<TypeParameter>("X", nullptr, nullptr, 1);
  // A parameter this resolver did not make has no abstract form here and comes back unchanged, not
  // as null.
  EXPECT_EQ(script.resolver->toAbstractType(*foreign), foreign);
  const std::int64_t first = ConcreteTypeParamInstanceCounter::nextId();
  // Ids go up by one per call. The exact step can be expected only because nothing else draws an
  // id between the two calls.
  EXPECT_EQ(ConcreteTypeParamInstanceCounter::nextId(), first + 1);
}

// A and B name only each other, so there is no type behind them. Each query has to end with an
// empty answer: null from dereference and empty lists from the others.
TEST(CorvTypeTest, CyclicAliasesTerminateThroughEveryWalk) {
  TypeScript script("type A = B\ntype B = A\ntype T = {a: A} <~ {m: 1}");
  const auto& a = script.declared("A");
  EXPECT_FALSE(dereference(&a));
  EXPECT_TRUE(a.metadata().empty());
  EXPECT_TRUE(a.metadataConstraints().empty());
  EXPECT_TRUE(selectPropertyPairs(&a, "x").empty());
  // The reference met again while its target prints is B's.
  EXPECT_EQ(a.toString(), "B");
  EXPECT_EQ(script.declared("T").toString(false, false), "{ a: B }");
  TypeArena arena;
  auto* object = arena.make<ObjectType>();
  a.copyMetadataTo(*object);
  // Copying from a cycle must not even create an empty list on the target, since an empty list
  // counts as stored metadata.
  EXPECT_FALSE(object->storedMetadata());
}

// A selection out of the type it declares (refused by the scope checks, which this fixture does not
// stop at) answers Any where it meets itself again instead of asking itself once more.
TEST(CorvTypeTest, ASelectionOfItselfTerminates) {
  TypeScript script("type S = S.x\ntype U = String | U.x\ntype D = D.x.y\ntype M = {x: M.x}");
  EXPECT_TRUE(script.resolved("S").is<AnyType>());
  EXPECT_TRUE(script.resolved("D").is<AnyType>());
  // Only the beginning is checked, as rfind from position 0 is a prefix test. String must come
  // first, and what the self-selection adds behind it is left open.
  EXPECT_EQ(script.resolved("U").toString(false, false).rfind("String | ", 0), 0u);
  // M = {x: M.x} can be selected from, because the object is there: the one pair x is found, and
  // only its value leads back to itself.
  const auto member = selectPropertyPairs(&script.declared("M"), "x");
  ASSERT_EQ(member.size(), 1u);
  const auto* selection = member.front()->value()->as<ReferenceType>();
  ASSERT_TRUE(selection);
  // The member's selection stands for itself: a chain without end.
  EXPECT_FALSE(dereference(selection));
}

// Plain adds nothing and so shows the b of Base. Own has an entry of its own and shows just that
// one, so the two lists are not merged.
TEST(CorvTypeTest, ReferencesCombineTheirMetadataWithTheirTargets) {
  TypeScript script(
      "type Base = String <~ {b: 1}\n"
      "type Plain = Base\n"
      "type Own = Base <~ {o: 1}");
  const auto& plain = script.declared("Plain");
  ASSERT_EQ(plain.metadata().size(), 1u);
  EXPECT_EQ(plain.metadata()[0].name, "b");
  const auto& own = script.declared("Own");
  ASSERT_EQ(own.metadata().size(), 1u);
  EXPECT_EQ(own.metadata()[0].name, "o");  // explicit entries hide the target's
}

TEST(CorvTypeTest, ThreadsRacingTheFirstResolutionSeeOneType) {
  TypeScript script("type Customer = {name: String, id: Number}\ntype X = Customer\ntype P = Person.name\ntype Person = {name: String}");
  // The references are taken unresolved, and nothing in this test resolves them before the threads
  // start, so the first resolution is what the eight threads race for.
  const auto& reference = *script.declared("X").as<SimpleReferenceType>();
  const auto& selector = *script.declared("P").as<TypeSelectorType>();
  std::vector<const CorvType*> seen(8), selected(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Each thread writes only to its own slot of vectors that already have their full size, so
      // the results need no lock. They are read after the joins.
      seen[i] = reference.resolveType();
      selected[i] = selector.resolveType();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 8; ++i) {
    // All threads must get one address. Equal but separate types would mean that two of them had
    // each published a result.
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(selected[i], selected[0]);
  }
  EXPECT_TRUE(selected[0]->is<StringType>());
}

// A selector collects every matching key. The repeated name gives String | Number in written
// order, and selecting through a union puts the results of its members one after another.
TEST(CorvTypeTest, SelectorsMatchKeysAndNamespaces) {
  TypeScript script(
      "ns a urn:a\nns b urn:b\n"
      "type Person = {name: String, name: Number, a#title: String}\n"
      "type Either = {name: Boolean} | Person\n"
      "type N = Person.name\ntype E = Either.name\ntype M = Person.age\n"
      "type T = Person.a#title\ntype WrongNs = Person.b#title\ntype NoNs = Person.title");
  EXPECT_EQ(script.resolved("N").toString(false, false), "String | Number");
  EXPECT_EQ(script.resolved("E").toString(false, false), "Boolean | String | Number");
  // No match gives Any. A namespaced key matches only with its own namespace: a#title finds the
  // property, while b#title and the plain title do not.
  EXPECT_TRUE(script.resolved("M").is<AnyType>());
  EXPECT_TRUE(script.resolved("T").is<StringType>());
  EXPECT_TRUE(script.resolved("WrongNs").is<AnyType>());
  EXPECT_TRUE(script.resolved("NoNs").is<AnyType>());
  // The reference name keeps the prefix as written, not the namespace it stands for.
  EXPECT_EQ(script.declared("T").as<TypeSelectorType>()->referenceTypeName(), "Person.a#title");
}

// A pair records its key on its value. With the shared String this has to happen on a copy, or
// each other user of String would see the key k as its parent.
TEST(CorvTypeTest, APairMarksItsValueWithoutTouchingAPublishedOne) {
  TypeArena a;
  const CorvType* shared = SystemCorvTypes::typeByName("String");
  auto* key = a.make<KeyType>(a.make<NameType>(parser::QName{"k", std::nullopt, false}));
  const auto* pair = KeyValuePairType::make(a, key, shared);
  EXPECT_NE(pair->value(), shared);
  EXPECT_EQ(pair->value()->parentKey(), key);
  EXPECT_FALSE(shared->parentKey());
  EXPECT_EQ(pair->getKeyName(), "k");
}

}  // namespace
}  // namespace corvane::ts
