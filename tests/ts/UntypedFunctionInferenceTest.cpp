#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/messages/Diagnostics.h"
#include "scope/ScopesNavigator.h"
#include "support/ScopeEngine.h"
#include "ts/TypeFixture.h"
#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/graph/FunctionTypeHelper.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeGraphBuilder.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

std::vector<std::string> texts(const std::vector<parser::MessageEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.message->message());
  return out;
}

// A checked script with a root executor under way, so that function bodies can be typed per call
// as the call typing does: `d` is the dynamic return of its one function literal, on the graph that
// holds the literal, with the body linked by `linker`.
struct Inference {
  ScopeEngine engine;
  parser::ParsingContext* context;
  parser::ScopeGraphResult scoped;
  std::shared_ptr<TypeGraph> graph;
  std::unique_ptr<CorvTypeResolutionContext> resolution;
  parser::FunctionNode* literal = nullptr;
  const DynamicReturnType* d = nullptr;

  explicit Inference(const std::string& script, const ReferenceResolver& linker = DefaultResolver::instance())
      : context(&engine.context()), scoped(engine.script("%cv 2.0\n" + script, context)) {
    auto result = std::make_shared<TypeCheckingPhase>()->call(scoped, *context);
    graph = result.getResult().typeGraph();
    resolution = std::make_unique<CorvTypeResolutionContext>(*graph, *context);
    resolution->newExecutorWithContext(*scoped.scope(), *graph, *context);
    literal = parser::AstNodeHelper::collectChildrenWith<parser::FunctionNode>(scoped.astNode()).front();
    TypeArena& arena = graph->arena();
    std::vector<FunctionTypeParameter> parameters;
    for (std::size_t i = 0; i < literal->params()->paramList().size(); ++i) {
      parameters.push_back({literal->params()->paramList()[i]->variable()->name(),
                            FunctionTypeHelper::createDynamicParameter(arena, static_cast<std::int32_t>(i))});
    }
    auto* origin = arena.make<DynamicReturnOrigin>(DynamicReturnOrigin{graph.get(), scoped.scope().get(), &linker});
    d = arena.make<DynamicReturnType>(std::move(parameters), literal, std::nullopt, origin);
  }
  ~Inference() { resolution->endContext(); }

  TypeArena& arena() const { return graph->arena(); }
  std::optional<const CorvType*> infer(const Types& arguments, bool inferenceFlag, parser::MessageCollector& messages,
                                       const CorvType* expected = nullptr) {
    return FunctionTypeHelper::resolveReturnType(arguments, expected, *resolution, *d, inferenceFlag, messages);
  }
  std::size_t subGraphs() const { return graph->subGraphs().size(); }
  std::string text(std::optional<const CorvType*> type) const {
    if (!type) return "<none>";
    return (*type)->toString(false, false);
  }
};

TEST(UntypedFunctionInferenceTest, DynamicParametersAndTheFunctionsAndTypesThatHoldThem) {
  TypeArena arena;
  EXPECT_EQ(FunctionTypeHelper::createDynamicParameter(arena, 0)->name(), "_Undefined0");
  EXPECT_EQ(FunctionTypeHelper::createDynamicParameter(arena, 12)->name(), "_Undefined12");
  const TypeParameter* dynamic = FunctionTypeHelper::createDynamicParameter(arena, 3);
  EXPECT_FALSE(dynamic->top() || dynamic->bottom() || dynamic->instanceId());

  struct Case {
    const CorvType* type;
    bool dynamic;
  };
  const Case parameters[] = {
      {dynamic, true},
      {arena.make<TypeParameter>("_UndefinedAbc"), true},
      {arena.make<TypeParameter>("_undefined0"), false},
      {arena.make<TypeParameter>("T"), false},
      {arena.make<StringType>(), false},
      {arena.make<ArrayType>(dynamic), false},
  };
  for (const auto& c : parameters) {
    EXPECT_EQ(FunctionTypeHelper::isDynamicTypeParameter(*c.type), c.dynamic) << c.type->toString(false, false);
  }

  auto function = [&](std::vector<const CorvType*> types) {
    std::vector<FunctionTypeParameter> params;
    for (std::size_t i = 0; i < types.size(); ++i) params.push_back({"p" + std::to_string(i), types[i]});
    return arena.make<FunctionType>(std::vector<const TypeParameter*>{}, std::move(params), arena.make<AnyType>());
  };
  const FunctionType* nested = function({arena.make<ArrayType>(dynamic)});
  const FunctionType* second = function({arena.make<NumberType>(), dynamic});
  EXPECT_FALSE(FunctionTypeHelper::isDynamicFunction(*nested));
  EXPECT_TRUE(FunctionTypeHelper::isDynamicFunction(*second));
  EXPECT_FALSE(FunctionTypeHelper::isDynamicFunction(*function({})));

  // {a: String | ?, b: (p0: Array<_Undefined3>) -> Any | (p0: Number, p1: _Undefined3) -> Any}
  auto property = [&](const char* name, const CorvType* value) {
    return arena.make<KeyValuePairType>(arena.make<KeyType>(arena.make<NameType>(parser::QName{name})), value);
  };
  const CorvType* dynamicReturn = arena.make<DynamicReturnType>(std::vector<FunctionTypeParameter>{}, nullptr);
  const CorvType* object = arena.make<ObjectType>(Properties{
      property("a", arena.make<UnionType>(Types{arena.make<StringType>(), dynamicReturn})),
      property("b", arena.make<UnionType>(Types{nested, second}))});
  EXPECT_TRUE(FunctionTypeHelper::hasDynamicReturn(*object));
  EXPECT_FALSE(FunctionTypeHelper::hasNothingType(*object));
  const CorvType* withNothing = arena.make<ObjectType>(
      Properties{property("a", arena.make<UnionType>(Types{arena.make<StringType>(), arena.make<NothingType>()}))});
  EXPECT_TRUE(FunctionTypeHelper::hasNothingType(*withNothing));
  EXPECT_FALSE(FunctionTypeHelper::hasDynamicReturn(*withNothing));
  EXPECT_EQ(FunctionTypeHelper::collectDynamicFunctions(*object), (std::vector<const FunctionType*>{second}));
}

TEST(UntypedFunctionInferenceTest, EqualArgumentsAreInferredOnceAndEveryCallerGetsTheMessages) {
  Inference f("fun f(x) = do {\n  var v: String = x\n  ---\n  v\n}\n---\n1");
  parser::MessageCollector first;
  const Types one{f.arena().make<NumberType>("1")};
  EXPECT_EQ(f.text(f.infer(one, false, first)), "String");
  EXPECT_EQ(texts(first.errorMessages()), (std::vector<std::string>{"Expecting Type: `String`, but got: `1`."}));
  EXPECT_EQ(f.subGraphs(), 1u);
  // Other objects, structurally equal: the cached run answers, with its messages.
  parser::MessageCollector second;
  EXPECT_EQ(f.text(f.infer({f.arena().make<NumberType>("1")}, false, second)), "String");
  EXPECT_EQ(texts(second.errorMessages()), texts(first.errorMessages()));
  EXPECT_EQ(f.subGraphs(), 1u);
  // The graph built for the function's own parameter types holds the node of the literal.
  EXPECT_TRUE(FunctionTypeHelper::getFunctionSubGraphFor(*f.d, *f.resolution) == nullptr);
  parser::MessageCollector own;
  f.infer({f.d->typeParameters().front().wtype}, false, own);
  TypeNode* node = FunctionTypeHelper::getFunctionSubGraphFor(*f.d, *f.resolution);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->astNode(), f.literal);

  // Another type, or another number of arguments, runs again.
  parser::MessageCollector other;
  EXPECT_EQ(f.text(f.infer({f.arena().make<StringType>("s")}, false, other)), "String");
  EXPECT_TRUE(other.errorMessages().empty());
  EXPECT_EQ(f.subGraphs(), 3u);
  parser::MessageCollector longer;
  f.infer({f.arena().make<StringType>("s"), f.arena().make<NumberType>()}, false, longer);
  EXPECT_EQ(f.subGraphs(), 4u);
}

// A function typed for many argument lists finds each one's entry whatever the parts of the lists:
// a reference (compared through its target) meets the equal literal either way round, past the few
// entries a look goes through one by one as well as before them.
TEST(UntypedFunctionInferenceTest, ManyArgumentListsEachFindTheirEntry) {
  Inference f("fun f(x) = x\n---\n1");
  TypeArena& arena = f.arena();
  const auto* name = arena.make<parser::NameIdentifier>("N");
  auto number = [&](int i) { return arena.make<NumberType>(std::to_string(i)); };
  std::vector<std::unique_ptr<testing::FixedTypeRef>> targets;
  auto reference = [&](int i) {
    targets.push_back(std::make_unique<testing::FixedTypeRef>(number(i)));
    return arena.make<SimpleReferenceType>(name, std::nullopt, targets.back().get());
  };
  parser::MessageCollector messages;
  EXPECT_EQ(f.text(f.infer({reference(100)}, false, messages)), "100");
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f.text(f.infer({number(i)}, false, messages)), std::to_string(i));
  EXPECT_EQ(f.subGraphs(), 13u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f.text(f.infer({number(i)}, false, messages)), std::to_string(i));
  // The literal finds the reference's entry, and a reference the literal's.
  EXPECT_EQ(f.text(f.infer({number(100)}, false, messages)), "100");
  EXPECT_EQ(f.text(f.infer({reference(3)}, false, messages)), "3");
  EXPECT_EQ(f.text(f.infer({reference(11)}, false, messages)), "11");
  EXPECT_EQ(f.subGraphs(), 13u);
  // Lists of other lengths, and the arrays of the literals, are entries of their own.
  EXPECT_EQ(f.text(f.infer({arena.make<ArrayType>(number(1))}, false, messages)), "Array<1>");
  EXPECT_EQ(f.text(f.infer({number(1), number(2)}, false, messages)), "1");
  EXPECT_EQ(f.subGraphs(), 15u);
  EXPECT_TRUE(messages.errorMessages().empty());
}

TEST(UntypedFunctionInferenceTest, AFailedRunLeavesNoEntryUnlessItReportedToTheParsingContext) {
  // A key that cannot serve as a name leaves the body without a type, beside the declaration's error.
  const std::string script = "fun f(x) = do {\n  var v: String = x\n  ---\n  {(null): v}\n}\n---\n1";
  const std::vector<std::string> errors{"Expecting Type: `String`, but got: `1`.", "Type `Null` cannot be used as Key"};
  {
    Inference f(script);
    parser::MessageCollector messages;
    EXPECT_EQ(f.text(f.infer({f.arena().make<NumberType>("1")}, false, messages)), "<none>");
    EXPECT_EQ(texts(messages.errorMessages()), errors);
    EXPECT_EQ(f.subGraphs(), 0u);
    // The next request runs again.
    parser::MessageCollector again;
    f.infer({f.arena().make<NumberType>("1")}, false, again);
    EXPECT_EQ(texts(again.errorMessages()), errors);
  }
  {
    Inference f(script);
    parser::MessageCollector messages;
    EXPECT_EQ(f.text(f.infer({f.arena().make<NumberType>("1")}, true, messages)), "<none>");
    // Reported to the current parsing context; the entry stays and answers with its messages.
    EXPECT_TRUE(messages.errorMessages().empty());
    EXPECT_EQ(f.subGraphs(), 1u);
    parser::MessageCollector later;
    EXPECT_EQ(f.text(f.infer({f.arena().make<NumberType>("1")}, false, later)), "<none>");
    EXPECT_EQ(texts(later.errorMessages()), errors);
    EXPECT_EQ(f.subGraphs(), 1u);
  }
}

TEST(UntypedFunctionInferenceTest, TheBodyIsCheckedAgainstTheWrittenOrTheCallersReturnType) {
  struct Case {
    const char* script;
    bool withExpected;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"fun f(x): String = x\n---\n1", false, {"Expecting Type: `String`, but got: `1`."}},
      {"fun f(x) = x\n---\n1", false, {}},
      // The caller's expected type comes first.
      {"fun f(x): Number = x\n---\n1", true, {"Expecting Type: `Boolean`, but got: `1`."}},
  };
  for (const auto& c : cases) {
    Inference f(c.script);
    parser::MessageCollector messages;
    const CorvType* expected = c.withExpected ? f.arena().make<BooleanType>() : nullptr;
    f.infer({f.arena().make<NumberType>("1")}, false, messages, expected);
    EXPECT_EQ(texts(messages.errorMessages()), c.errors) << c.script;
  }
}

TEST(UntypedFunctionInferenceTest, AnUntypedFunctionIsAssignedByItsReturnForTheExpectedParameters) {
  Inference f("fun f(x) = x\n---\n1");
  TypeArena& arena = f.arena();
  auto function = [&](const CorvType* parameter, const CorvType* result) {
    return arena.make<FunctionType>(std::vector<const TypeParameter*>{},
                                    std::vector<FunctionTypeParameter>{{"x", parameter}}, result);
  };
  const CorvType* untyped = function(f.d->typeParameters().front().wtype, f.d);
  const TypeHelper& helper = f.resolution->typeHelper();
  struct Case {
    const CorvType* expected;
    bool withContext;
    bool assignable;
  };
  const Case cases[] = {
      {function(arena.make<NumberType>(), arena.make<NumberType>()), true, true},
      {function(arena.make<NumberType>(), arena.make<StringType>()), true, false},
      // Without a type graph, or against another untyped function, it fits as it is.
      {function(arena.make<NumberType>(), arena.make<StringType>()), false, true},
      {function(FunctionTypeHelper::createDynamicParameter(arena, 7), arena.make<StringType>()), true, true},
  };
  for (const auto& c : cases) {
    parser::MessageCollector messages;
    EXPECT_EQ(helper.canBeAssignedTo(*untyped, *c.expected, &messages, c.withContext ? f.resolution.get() : nullptr),
              c.assignable)
        << c.expected->toString(false, false);
    EXPECT_EQ(messages.hasErrors(), !c.assignable);
  }
}

// Stands in for the call typing of `f([x])` (or `f(x)`) in the body of `f`: each use of a variable
// also feeds a node that asks for the function's return type for the array of the variable's type
// (or the type itself).
class SelfCall final : public CorvTypeResolver {
 public:
  const DynamicReturnType* function = nullptr;
  bool wrap = true;
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override {
    const CorvType* argument = node.incomingEdges().front()->incomingType();
    if (wrap) argument = context.arena().make<ArrayType>(argument);
    parser::MessageCollector messages;
    auto result = FunctionTypeHelper::resolveReturnType({argument}, nullptr, context,
                                                        *function, true, messages);
    for (const auto& entry : messages.warningMessages()) {
      context.unsafeLocationWarning(entry.message, node, entry.location);
    }
    return result ? *result : nullptr;
  }
  std::string toString() const override { return "SelfCall"; }
};

class CallingLinker final : public ReferenceResolver {
 public:
  explicit CallingLinker(const SelfCall& call) : call_(call) {}
  const ReferenceResolver& cleanResolver(TypeArena&) const override { return *this; }
  void resolveVariable(TypeGraphBuilder& builder, const parser::NameIdentifier& name, TypeNode& use,
                       const EdgeLabel* label = nullptr) const override {
    DefaultResolver::instance().resolveVariable(builder, name, use, label);
    // The function's own name is typed now (a function type): only the argument's uses call.
    if (name.name() == "f") return;
    auto reference = builder.scope().resolveVariable(name);
    if (!reference) return;
    TypeNode* call = builder.createNode(const_cast<parser::NameIdentifier&>(name), &call_);
    builder.addReferenceEdge(*reference, *call, nullptr);
  }

 private:
  const SelfCall& call_;
};

TEST(UntypedFunctionInferenceTest, ARecursionThatGrowsItsArgumentStopsAtTheCapWithAnyAndOneWarning) {
  SelfCall call;
  CallingLinker linker(call);
  Inference f("fun f(x) = if (x == null) x else f([x])\n---\n1", linker);
  call.function = f.d;
  parser::MessageCollector messages;
  f.infer({f.arena().make<NumberType>()}, true, messages);
  // One run per argument type Number, Array<Number>, ... up to the cap; the next is not started.
  EXPECT_EQ(f.subGraphs(), FunctionTypeHelper::kMaxNestedInference);
  const auto& warnings = f.context->messageCollector().warningMessages();
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(texts(warnings));
  EXPECT_EQ(warnings.front().message->message(),
            "Unable to infer the return type of this untyped function: its body is already being typed for other "
            "argument types in `8` nested calls. The result is typed as `Any`.");
  EXPECT_EQ(warnings.front().location->startIndex(), f.literal->location()->startIndex());
}

TEST(UntypedFunctionInferenceTest, ACallWithTheArgumentsOfTheRunUnderWayReadsItsEntry) {
  SelfCall call;
  call.wrap = false;
  CallingLinker linker(call);
  Inference f("fun f(x) = x\n---\n1", linker);
  call.function = f.d;
  parser::MessageCollector messages;
  // The body's call f(x) asks while the run is under way: the entry answers (no type yet), no
  // second run starts.
  EXPECT_EQ(f.text(f.infer({f.arena().make<NumberType>()}, true, messages)), "Number");
  EXPECT_EQ(f.subGraphs(), 1u);
  EXPECT_TRUE(f.context->messageCollector().warningMessages().empty());
}

}  // namespace
}  // namespace corvane::ts
