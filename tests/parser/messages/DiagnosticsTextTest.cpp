#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Arena.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/messages/SourcePrinter.h"
#include "parser/messages/StandInNodes.h"

// The exact English texts of the record diagnostics, one table per group of the catalogue.
namespace corvane::parser {
namespace {

using testnodes::at;

// One row of a table: the finished message and the full text it must render to.
struct TextCase {
  MessageRef message;
  std::string text;
};

void expectTexts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    // A null message ends the helper at once, before it is dereferenced. The rows after it are not
    // compared then, but the calling test itself goes on.
    ASSERT_TRUE(c.message);
    // The kind is added to a failure because many texts differ in a few words only.
    EXPECT_EQ(c.message->message(), c.text) << c.message->kind();
  }
}

// Makes an identifier without a loader; rows that need one call the constructor themselves.
ResourceIdentifier name(const char* text) { return ResourceIdentifier(text); }

// Provides arena-backed nodes and isolates the tests from the installed printer, which is state
// shared by the whole process.
class DiagnosticsTextTest : public ::testing::Test {
 protected:
  // The arena owns the node, so the raw pointer stays valid while the fixture lives and must not
  // be deleted.
  template <class T, class... Args>
  T* node(Args&&... args) {
    return arena.make<T>(std::forward<Args>(args)...);
  }
  NameIdentifier* id(const char* text) { return arena.make<NameIdentifier>(text); }
  AstNode* expr(const char* text) { return arena.make<testnodes::Expr>(text); }

  // The stand-in nodes show their source text: no printer while a test runs.
  void SetUp() override { installSourcePrinter(nullptr); }
  // Runs after failed checks too, so later tests find the printer that was there before.
  void TearDown() override { installSourcePrinter(installed); }

  core::Arena arena;
  // Read while the fixture is constructed, which happens before SetUp clears the printer. Taken
  // any later, it would remember the null printer, and TearDown would restore nothing.
  SourcePrinter installed = installedSourcePrinter();
};

TEST_F(DiagnosticsTextTest, LintWarnings) {
  // The element list is empty, so the message names the imported module itself.
  auto* import = node<testnodes::ImportDirective>(node<testnodes::ImportedElement>(id("cv::core::Strings")),
                                                std::vector<testnodes::ImportedElement*>{});
  // The printed source of a node is, until the source generator is installed, its source text.
  AstNode* comparison = expr("s == true");
  comparison->_location(at(4, 1, 4, 10));
  AstNode* call = expr("typeOf(s)");
  // This span covers only the "s" at the start of the line. The type comparison row therefore
  // suggests "s is String": the quoted text follows the location and not the node's own
  // "typeOf(s)".
  call->_location(at(4, 1, 4, 2));
  // Has no location, which is fine for the rows that use it: their texts quote no source.
  AstNode* x = expr("x");
  // Most rows are fixed sentences whose nodes leave no trace in the text. The boolean equality
  // rows differ only in the second argument, which is appended to the sentence as it is given.
  expectTexts({
      {UnusedImportModule::make(import), "Import directive `cv::core::Strings` is not being used."},
      {UnusedImportElement::make(import, name("upper")), "Element `upper` is not being used."},
      {ReduceObjectToDynamicObject::make(x, x),
       "Merging object using reduce can be simplified with using a `Dynamic Elements` expression."},
      {ReplaceUsingWithDo::make(x), "using() is deprecated, replace with do-block"},
      {UsingDefaultWithLiteralValue::make(x), "The `default` Expression value will never be null"},
      {UsingDefaultWithNullValue::make(x), "The `default` Expression value will always be null"},
      {UnnecessaryIfExpression::make(x, x, true), "If expression is not necessary and can be simplified."},
      {UnnecessaryDoubleNegation::make(x, x), "Unnecessary double negation can be simplified."},
      {UsingSizeOfToCompareNonEmpty::make(x, x),
       "Checking `non emptiness` with `sizeOf` is not performant use `!isEmpty`."},
      {UsingSizeOfToCompareEmpty::make(x, x), "Checking `emptiness` with `sizeOf` is not performant use `isEmpty`."},
      {SimplifyBooleanEquality::make(comparison, "Unnecessary comparison."),
       "Simplify `s == true`. Unnecessary comparison."},
      {SimplifyBooleanEquality::make(comparison, "Can be represented with a not expression."),
       "Simplify `s == true`. Can be represented with a not expression."},
      {UsingTypeOfToCompareTypes::make(call, "String", comparison),
       "Comparing types by using type names is not correct. Use `s is String`  operator to compare types."},
      {UsingIfNotNullInsteadOfDefault::make(x, x, x),
       "Using if(expr != null) when it can be replaced with `default` expression."},
      {UsingIfNullInsteadOfDefault::make(x, x, x),
       "Using if(expr == null) when it can be replaced with `default` expression."},
  });
}

// The counterpart of the fixture's setup: here a printer is installed on purpose, and the node has
// no location to fall back on.
TEST_F(DiagnosticsTextTest, LintSourceTextComesFromTheInstalledPrinter) {
  AstNode* comparison = expr("s == true");
  installSourcePrinter([](const AstNode&) { return std::string("s == true"); });
  // The text is rendered on this line, while the printer is still installed; only the resulting
  // string outlives its removal.
  std::string text = SimplifyBooleanEquality::make(comparison, "Unnecessary comparison.")->message();
  installSourcePrinter(nullptr);
  EXPECT_EQ(text, "Simplify `s == true`. Unnecessary comparison.");
  // Without printer or location, the unknown location has no text to show.
  EXPECT_EQ(SimplifyBooleanEquality::make(comparison, "X")->message(), "Simplify ``. X");
}

// Covers messages that mix names, lists and version numbers, where the order of the arguments is
// easy to get wrong.
TEST_F(DiagnosticsTextTest, AccessVisibilityAndVersion) {
  // Permitted places are quoted one by one and joined with "or"; an empty list leaves just the gap
  // between the colon and the last word. A loader such as "host" is not shown. A replacement made
  // of blanks counts as none and drops the rest of the sentence, while " n " is printed with its
  // blanks. In the version messages the first argument is the version in use and the second the
  // one required, but InvalidCorvVersion takes the supported version first and the rejected one
  // second.
  expectTexts({
      {AccessViolation::make(name("a::f"), "x::Y", diag::Texts{"a::b", "c"}),
       "`a::f` can not be access from `x::Y` as it is constrained to: `a::b` or `c` subdomain."},
      {AccessViolation::make(name("f"), "x", diag::Texts{"p"}),
       "`f` can not be access from `x` as it is "
       "constrained to: `p` subdomain."},
      {AccessViolation::make(name("f"), "x", diag::Texts{}),
       "`f` can not be access from `x` as it is constrained to:  subdomain."},
      {InternalAccessViolation::make(ResourceIdentifier("a::f", "host"), "x", "unknown"),
       "`a::f` cannot be accessed from `x` as it is internal to the component: `unknown`."},
      {PrivateAccessViolation::make(name("f"), "x", "m::N"),
       "`f` cannot be accessed from `x` as it is private to the module: `m::N`."},
      {ExperimentalFeature::make(name("cv::Core::beta")),
       "`cv::Core::beta` is experimental this means that it may change or even be removed in the future. Use it "
       "at your own risk."},
      {DeprecatedFeature::make(name("m::old"), "2.3.0", diag::OptText("m::new")),
       "`m::old` has been deprecated since `2.3.0` and has been replaced with `m::new`. We strongly advice to use "
       "new functionality."},
      {DeprecatedFeature::make(name("m::old"), "2.3.0", diag::OptText(" n ")),
       "`m::old` has been deprecated since `2.3.0` and has been replaced with ` n `. We strongly advice to use new "
       "functionality."},
      {DeprecatedFeature::make(name("m::old"), "2.3.0", diag::OptText(" \t")),
       "`m::old` has been deprecated since `2.3.0`"},
      {DeprecatedFeature::make(name("m::old"), "", std::nullopt), "`m::old` has been deprecated since ``"},
      {MixedVisibilityOverload::make("f", "private"),
       "Function `f` has overloads with mixed visibility. All overloads must be `private` as declared by the first "
       "overload."},
      {InternalUsageOnNonComponentResource::make(name("my::Mod")),
       "The 'internal' visibility modifier requires the resource 'my::Mod' to belong to a component."},
      {VisibleToRequiresInternal::make(),
       "The @VisibleTo annotation can only be applied to 'internal' directives. Add 'internal' before the "
       "directive or remove the @VisibleTo annotation."},
      {InvalidCorvVersion::make("2.12", "3.0"), "Invalid corv version `3.0`. Supported version is `2.12``"},
      {LanguageFeatureNotAvailable::make("2.2.0", "2.3.0", "Update Operator"),
       "`Update Operator` was introduced on version `2.3.0`, but your version level is `2.2.0`.`"},
      {IncompatibleRuntimeVersion::make("2.4.0", "2.5.0", name("cv::Core::f")),
       "`cv::Core::f` requires runtime version `2.5.0`, but your version level is `2.4.0`."},
      {IncompatibleComponentVersion::make("1.0.0", "1.2.0", name("c::f"), "comp"),
       "`c::f` from component `comp` requires version `1.2.0`, but its version level is set to `1.0.0`."},
  });
}

// Checks messages that embed other messages or whole excerpts, so their text depends on how
// locations render.
TEST_F(DiagnosticsTextTest, StreamingMaterialisationAndTailRecursion) {
  CorvLocationRef first = at(2, 5, 2, 6);   // s
  CorvLocationRef second = at(4, 1, 4, 2);  // s
  // Seven blanks before the caret: three for the gutter and four for "var ".
  const std::string firstExcerpt = "\n2| var s = \"\xF0\x9F\x98\x80\" ++ payload\n       ^";
  const std::string secondExcerpt = "\n4| s == true\n   ^";
  // The expected texts below are assembled from these two strings. Checking them first, and
  // stopping on a mismatch, keeps an excerpt problem from showing up as many wrong messages.
  ASSERT_EQ(first->locationString(), firstExcerpt);
  ASSERT_EQ(second->locationString(), secondExcerpt);
  // Stands before each excerpt in the lists of locations, the first one included.
  const std::string separator = "\n---------------------------\n";

  // Pairs a place with the message that explains it; the order given here is the order printed.
  diag::Reasons reasons{{first, DynamicAccess::make()}, {second, NegativeIndexAccess::make("-1")}};
  // With no reasons the whole "Reasons:" part is left out, whereas an empty list of locations
  // still prints one separator. A reason at the unknown location shows that location's fixed text
  // in place of an excerpt. The index in "-007" is printed as the text it was given, not as a
  // number.
  expectTexts({
      {ParameterIsNotStreamCapable::make(name("payload"), diag::Reasons{}),
       "Parameter `payload` is not stream capable."},
      {ParameterIsNotStreamCapable::make(name("payload"), reasons),
       "Parameter `payload` is not stream capable.\nReasons:\n - Dynamic access. at " + firstExcerpt +
           "\n - Negative index '-1' access. at " + secondExcerpt},
      {ParameterIsNotStreamCapable::make(name("p"), diag::Reasons{{UnknownLocation::ref(), UsingUpsert::make()}}),
       "Parameter `p` is not stream capable.\nReasons:\n - Using upsert expression. at Unknown location"},
      {FunctionIsNotTailRecCapable::make(name("loop")), "Function `loop` is not tail recursive."},
      {VariableReferencedMoreThanOnce::make(name("s"), diag::Locations{first, second}),
       "Variable s is referenced more than once. Locations: " + separator + firstExcerpt + separator + secondExcerpt},
      {VariableReferencedMoreThanOnce::make(name("s"), diag::Locations{}),
       "Variable s is referenced more than once. Locations: " + separator},
      {VariableReferencedInOtherScope::make(name("s"), diag::Locations{second}),
       "Variable s is referenced in a different scope from where it was defined. Locations: " + separator +
           secondExcerpt},
      {VariableModuleOpenAccess::make(name("m::v")),
       "Module variable m::v is publicly accessible so there is no way to verify its access."},
      {NegativeIndexAccess::make("-007"), "Negative index '-007' access."},
      {NotStreamableOperator::make("Descendant Selector"), "Operator `Descendant Selector` is not stream capable."},
      {ComplexType::make(), "Complex type operation requires value to be materialized."},
      {DynamicAccess::make(), "Dynamic access."},
      {DynamicFunctionsCanNotBeChecked::make(), "Invoking dynamic functions can not be validated."},
      {ExpressionPatternForceMaterialize::make(), "Expression pattern node requires value to be materialized."},
      {NativeFunctionParameterNotAnnotated::make(), "Native function parameter is not annotated as StreamCapable"},
      {NonStreamableParameter::make(), "Invoking a function whose parameter is not StreamCapable."},
      {RevertSelection::make(), "Range selector is inverted (from bigger than to) so it breaks streaming."},
      {UsingUpsert::make(), "Using upsert expression."},
  });
}

TEST_F(DiagnosticsTextTest, TypeSelectionReferencesAndGraph) {
  auto* ref = node<testnodes::TypeReferenceNode>(id("Person"));
  // Shares its name with the reference but is a variable, so the reference leads to the wrong kind
  // of directive.
  auto* declaring = node<testnodes::VarDirective>(id("Person"));
  // The reference is shown by its name and the declaring node by its kind, which is why the text
  // ends in `VarDirective`. The graph message takes the phase name first and then the number of
  // attempts.
  expectTexts({
      {InterpolationInTypeSelector::make(), "String interpolation is not supported for type selectors."},
      {InvalidTypeRef::make(ref, declaring),
       "Type Reference `Person` should reference a Type Directive but got: `VarDirective`."},
      {MaxTypeGraphExecution::make("Inference", 15),
       "Type Inference graph execution was not able to reach a stable point after: `15` attempts"},
  });
}

// Checks how the wording follows from the counts, and that both injection messages name the
// overloaded function.
TEST_F(DiagnosticsTextTest, TypeArgumentCountsAndFunctionInjection) {
  // The actual count comes first and the expected one second, while the text prints them the other
  // way round. Only an actual count above the expected one selects "Too many": 3 against 2 does, 1
  // against 2 does not, and equal counts get the other wording as well.
  expectTexts({
      {InvalidTypeParameterCall::make("Box", 3, 2),
       "Too many type parameters specified for `Box` expecting 2 but was 3."},
      {InvalidTypeParameterCall::make("Box", 1, 2),
       "Not enough type parameters specified for `Box` expecting 2 but was 1."},
      {InvalidTypeParameterCall::make("Box", 2, 2),
       "Not enough type parameters specified for `Box` expecting 2 but was 2."},
      {ArrayFunctionInjectionNotPossible::make("mapAll"),
       "Unable to inject function as there is an overload of the function `mapAll` that its second argument is "
       "Array but not Array<Function>."},
      {FunctionInjectionNotPossible::make("mapAll"),
       "Unable to inject function as there is an overload of the function `mapAll` that is not of type Function."},
  });
}

// A message wrapped around another one: the place is printed first, then the inner text on its own
// indented line.
TEST_F(DiagnosticsTextTest, DynamicReturn) {
  // Any message would do as the inner one; this one has a short text without an excerpt.
  MessageRef inner = DuplicatedVariableMessage::make("x");
  expectTexts({
      {InvalidDynamicReturnMessage::make(inner, at(4, 6, 4, 10)),
       "\n4| s == true\n        ^^^^\n\t- Duplicated variable: `x`."},
      {InvalidDynamicReturnMessage::make(inner, UnknownLocation::ref()),
       "Unknown location\n\t- Duplicated variable: `x`."},
  });
}

// Covers the messages about names and their declarations, together with those on imports and
// syntax.
TEST_F(DiagnosticsTextTest, DeclarationsReferencesImportsAndSyntax) {
  auto* typeRef = node<testnodes::TypeReferenceNode>(id("T"));
  // Gives the reference a real place in the source; its row below still prints the name T and not
  // the text found there.
  typeRef->_location(at(1, 1, 1, 2));
  // The cycle is printed in the order of the given names, with the first one repeated at the end
  // by the caller and not by the message. An unresolved module is shown without its loader.
  // InvalidReferenceMessage takes the name out of variable, type and namespace references and out
  // of a plain identifier; for another node it prints the node's own text form, as in `Expr(e)`. A
  // syntax message passes its text through unchanged.
  expectTexts({
      {CyclicCorvImport::make(name("A"), diag::Names{name("A"), name("B"), name("A")}),
       "ImportError: Cyclic import `A`.\nPath is:\n- A is imported by: \n- B is imported by: \n- A"},
      {SelfImportingModule::make(name("a::A")), "ImportError: Module `a::A` imports itself"},
      {UnableToResolveModule::make(ResourceIdentifier("x::Y", "host")),
       "Unable to resolve module with identifier x::Y."},
      {InvalidReferenceMessage::make(node<testnodes::VariableReferenceNode>(id("m::v"))),
       "Unable to resolve reference of: `m::v`."},
      {InvalidReferenceMessage::make(typeRef), "Unable to resolve reference of: `T`."},
      {InvalidReferenceMessage::make(node<testnodes::NamespaceNode>(id("ns0"))),
       "Unable to resolve reference of: `ns0`."},
      {InvalidReferenceMessage::make(id("plain")), "Unable to resolve reference of: `plain`."},
      {InvalidReferenceMessage::make(expr("e")), "Unable to resolve reference of: `Expr(e)`."},
      {ForwardReference::make(name("later")), "Variable: `later` is not yet initialized."},
      {DuplicatedNamespaceMessage::make("ns0"), "Duplicated namespace `ns0` definition."},
      {DuplicatedVariableMessage::make("x"), "Duplicated variable: `x`."},
      {DuplicatedParameterMessage::make("p"), "Duplicated parameter `p` name."},
      {FunctionNameClashedWithVariableMessage::make("f"), "Function `f` is already used by a variable."},
      {VariableNameClashedWithImplicitInputMessage::make("payload"),
       "Variable`payload` is being used as a variable and implicit input. Implicit input will be ignored in favor "
       "of variable `payload` definition."},
      {InvalidDirectiveInDoBlock::make(diag::Texts{"var", "fun", "ns", "type", "import"}, "%cv"),
       "Invalid `%cv` directive in do block. Expected directives are: `var, fun, ns, type, import``"},
      {InvalidSyntaxMessage::make("Invalid input \"}\", expected Expression"),
       "Invalid input \"}\", expected Expression"},
      {FunctionInvalidDefaultValueMessage::make(), "Functions can only have head or tail default function values."},
      {OnlyOneDefaultPattern::make(), "Default can be only one."},
      {DuplicatedSyntaxDirective::make(), "Duplicated syntax directive"},
      {InvalidSyntaxDirectivePlacement::make(), "Syntax directive must be at the top of the script"},
  });
}

// Checks the messages for annotation arguments, targets and metadata, including the ranking of
// similar names.
TEST_F(DiagnosticsTextTest, AnnotationsAndMetadata) {
  // Built without arguments; the metadata messages need only its name.
  auto* metadata = node<AnnotationNode>(id("my::Label"), nullptr);
  // More than five names, so that the limit on suggestions takes effect, with several at the same
  // distance from "beta".
  diag::Texts eight{"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  // For "beta" the exact match leads, "zeta" and "eta" follow at one edit, and "delta" and "theta"
  // at two; the other three names are cut off. Without candidates the heading and a bare dash
  // remain. The metadata value message has two forms, chosen by which optional is set: a count,
  // where 0 is a value and not an absence, or the name of the parameter found instead.
  expectTexts({
      {InvalidAnnotationReference::make(name("notAnAnnotation")),
       "Reference `notAnAnnotation` is not of type annotation."},
      {InvalidAmountOfAnnotationArguments::make(7, 1), "Invalid amount of arguments expecting `7` but got `1`."},
      // The five nearest names, nearest first; equal distances keep their declaration order.
      {InvalidArgumentName::make(name("beta"), eight),
       "Invalid argument name: `beta` similar options: \n- beta\n- zeta\n- eta\n- delta\n- theta"},
      {InvalidArgumentName::make(name("Name"), diag::Texts{"value", "name"}),
       "Invalid argument name: `Name` similar options: \n- name\n- value"},
      {InvalidArgumentName::make(name("x"), diag::Texts{}), "Invalid argument name: `x` similar options: \n- "},
      {MissingRequiredAnnotationArgument::make("interceptorFunction"),
       "Missing required annotation argument `interceptorFunction`."},
      {InvalidAnnotationTarget::make(diag::Texts{"Function", "Parameter"}),
       "Annotation is only valid on: `Function`, `Parameter` targets."},
      {InvalidAnnotationTarget::make(diag::Texts{}), "Annotation is only valid on:  targets."},
      {MetadataAnnotationShouldHaveValue::make(std::nullopt, diag::OptInt(0)),
       "Annotation parameters should be only one but found 0 with name `value` for metadata annotations."},
      {MetadataAnnotationShouldHaveValue::make(diag::OptName(name("key")), std::nullopt),
       "Annotation parameters should be only one with name `value` but a parameter with name `key` was found for "
       "metadata annotations."},
      {IgnoredMetadataAnnotation::make(metadata),
       "Metadata annotation my::Label will be ignored since an injector operation () was found."},
      {NoMetadataValueSpecified::make(metadata),
       "Metadata annotation my::Label will be ignored since no value was specified."},
      {DuplicatedMetadataAnnotation::make(metadata),
       "Metadata annotation my::Label will be ignored since it is duplicated in the same node."},
  });
}

// These messages involve two places: the script that makes the call and the sink inside the
// cryptographic module.
TEST_F(DiagnosticsTextTest, Cryptography) {
  // The last argument sets the resource name, which the messages print as the place of the
  // violation.
  CorvLocationRef sink = at(2, 5, 2, 6, "cv::Crypto");
  CorvLocationRef source = at(2, 9, 4, 2);
  // The algorithm is given as "md5" and printed in capitals. The sink's excerpt appears without
  // carets and ends with a line feed. In the warning the source location supplies the quoted
  // argument and the sink location the excerpt, so swapping the two would change both parts of the
  // text.
  expectTexts({
      {CryptoSinkParameterNoTypeError::make(), "Cryptographic sink parameters must have type definition."},
      {CryptographicInsecureDocumentError::make(name("my::Script"), "md5", sink),
       "Cryptographic violation: Forbidden use of algorithm \"MD5\" in my::Script. Source of violation in cv::Crypto "
       "at: \n2| var s = \"\xF0\x9F\x98\x80\" ++ payload\n"},
      // The argument's text as written, line breaks included.
      {CryptographicInsecureDocumentWarning::make(name("my::Script"), source, sink),
       "Cryptographic potential violation: Unchecked use of cryptographic function for argument "
       "\"\"\xF0\x9F\x98\x80\" ++ payload\n---\ns\" in my::Script. Source of warning in cv::Crypto at: \n2| var s = "
       "\"\xF0\x9F\x98\x80\" ++ payload\n"},
  });
}

}  // namespace
}  // namespace corvane::parser
