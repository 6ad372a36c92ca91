/*
 * Holds the kind list in TypeKinds.def and the C++ type classes to one another, partly while
 * compiling and partly at run time. The list is expanded first into a KindList of the classes and
 * then into static assertions over its classes and groups. The run-time tests share one table of
 * sample types, each with the kind expected of it, and compare classKind() with that kind and the
 * core casts with dynamic_cast. Two classes outside the list supply samples whose kind alone
 * cannot say which group they belong to.
 */
#include "model/types/TypeKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TypeTestSupport.h"
#include "model/types/ArrayType.h"
#include "model/types/ExtendedType.h"
#include "model/types/FunctionType.h"
#include "model/types/KeyType.h"
#include "model/types/LiteralType.h"
#include "model/types/ObjectType.h"
#include "model/types/ReferenceType.h"
#include "model/types/SimpleTypes.h"
#include "model/types/UnionType.h"
#include "support/KindListChecks.h"

namespace corvane::model {
namespace {

// Every entry of the list against the classes.
#define CORVANE_TYPE(C) C,
using TypeFamily = testing::KindList<Type,
#include "model/types/TypeKinds.def"
                                     AnyType>;

// This expansion turns the entries into compile-time checks, so a wrong entry stops the build
// before a test can run. The stringized class name in the message tells which entry it was.
#define CORVANE_TYPE(C) static_assert(TypeFamily::kindSound<C>(), #C " is listed as a type class");
#define CORVANE_TYPE_GROUP(C, FIRST, LAST) \
  static_assert(TypeFamily::groupSound<C>(), #C " covers exactly the listed type classes derived from it");
#include "model/types/TypeKinds.def"

// Type classes outside the list: their kind is Other, a group test finds them by their class.
class UnlistedBasicType final : public BasicType {
 public:
  UnlistedBasicType() : BasicType("Unlisted", TypeWeights::kSimple, CoercerKind::Any) {}
  bool accepts(const Value&, EvaluationContext&) const override { return true; }
};

// LiteralType is a second base next to BasicType, so a cast that relied on the kind would see
// Other and miss it, and one that kept the address unchanged would point at the wrong base.
class UnlistedLiteralType final : public BasicType, public LiteralType {
 public:
  UnlistedLiteralType() : BasicType("UnlistedLiteral", TypeWeights::kSimple, CoercerKind::Any) {}
  bool accepts(const Value&, EvaluationContext&) const override { return true; }
  std::optional<std::string> literalParameterText() const override { return "x"; }
};

class TypeKindTest : public testing::ValueTest {
 protected:
  struct Case {
    TypeRef type;
    TypeClassKind kind;
  };

  // Some classes appear in two forms, such as the shared BooleanType and one made for true,
  // because the kind must follow the class and not what the type holds. The union and the
  // intersection get two different members, and their expected kinds require that the factories
  // keep them as compounds.
  std::vector<Case> cases() {
    using testing::TypeBuilders;
    const auto name = makeRef<const NameType>(std::u16string(u"a"));
    return {
        {AnyType::instance().self(), TypeClassKind::AnyType},
        {NothingType::instance().self(), TypeClassKind::NothingType},
        {NullType::instance().self(), TypeClassKind::NullType},
        {KindType::of(TypeKind::Binary).self(), TypeClassKind::KindType},
        {BooleanType::instance().self(), TypeClassKind::BooleanType},
        {makeRef<const BooleanType>(true), TypeClassKind::BooleanType},
        {NumberType::instance().self(), TypeClassKind::NumberType},
        {StringType::instance().self(), TypeClassKind::StringType},
        {makeRef<const StringType>(std::u16string(u"s")), TypeClassKind::StringType},
        {ArrayType::instance().self(), TypeClassKind::ArrayType},
        {FunctionType::instance().self(), TypeClassKind::FunctionType},
        {ObjectType::instance().self(), TypeClassKind::ObjectType},
        {makeRef<const ObjectType>(FieldTypes{}, false), TypeClassKind::ObjectType},
        {makeRef<const NamespaceType>(), TypeClassKind::NamespaceType},
        {name, TypeClassKind::NameType},
        {makeRef<const NameValuePairType>(name, TypeBuilders::string(), false), TypeClassKind::NameValuePairType},
        {makeRef<const KeyType>(name), TypeClassKind::KeyType},
        {makeRef<const KeyValuePairType>(TypeBuilders::tv(KeyType::instance().self()),
                                         TypeBuilders::tv(TypeBuilders::string()), false, false),
         TypeClassKind::KeyValuePairType},
        {UnionType::of({TypeBuilders::string(), TypeBuilders::number()}), TypeClassKind::UnionType},
        {IntersectionType::of({TypeBuilders::string(), TypeBuilders::number()}), TypeClassKind::IntersectionType},
        {makeRef<const ReferenceType>("R", [] { return TypeBuilders::string(); }), TypeClassKind::ReferenceType},
        {ExtendedType::declared("E", TypeBuilders::string()), TypeClassKind::ExtendedType},
        {makeRef<const UnlistedBasicType>(), TypeClassKind::Other},
        {makeRef<const UnlistedLiteralType>(), TypeClassKind::Other},
    };
  }
};

TEST_F(TypeKindTest, EachTypeCarriesTheKindOfItsClass) {
  for (const Case& c : cases()) EXPECT_EQ(c.type->classKind(), c.kind) << c.type->toString();
}

// Every sample is put to every cast, so wrong matches show up as well as missed ones.
// UnlistedBasicType, for example, has to be found as a BasicType although its kind is Other.
TEST_F(TypeKindTest, TestsAnswerAsTheClassesDo) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.type->toString());
    const Type* type = c.type.get();
    EXPECT_EQ(core::isa<StringType>(type), dynamic_cast<const StringType*>(type) != nullptr);
    EXPECT_EQ(core::isa<ExtendedType>(type), dynamic_cast<const ExtendedType*>(type) != nullptr);
    // The pointers are compared, not just whether the cast succeeded, so a wrongly adjusted base
    // address fails too.
    EXPECT_EQ(core::dynCast<BasicType>(type), dynamic_cast<const BasicType*>(type));
    EXPECT_EQ(core::dynCast<CompoundType>(type), dynamic_cast<const CompoundType*>(type));
    // The literal interface stands beside Type: it is reached by the cross cast.
    EXPECT_EQ(core::dynCast<LiteralType>(type), dynamic_cast<const LiteralType*>(type));
  }
  // A null pointer has no kind to read, so the cast has to answer null before looking. The
  // static_cast gives the template a source class, which a bare nullptr lacks.
  EXPECT_EQ(core::dynCast<ObjectType>(static_cast<const Type*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace corvane::model
