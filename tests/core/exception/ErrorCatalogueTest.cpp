/*
 * Pins the exact text of engine errors: the message alone, then `getMessage()` with the excerpt
 * and trace that a located error adds. A table test builds errors of many kinds at an unknown
 * place; later tests take up known places, the cutting of long values, verbosity, rendering before
 * a run ends, and selection failures turned into errors on request. The fixture installs the
 * runtime types and holds the context in which values are rendered. Tests that change shared
 * state, such as the data format lister, put it back before they end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RuntimeConfigProperties.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/exception/ErrorContext.h"
#include "core/exception/ExecutionException.h"
#include "core/exception/FunctionCallExceptions.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/SelectionExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "core/exception/regex/PatternSyntaxException.h"
#include "model/EvaluationContext.h"
#include "model/structure/Schema.h"
#include "model/types/SimpleTypes.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "model/values/UnableToCompareException.h"
#include "runtime/exception/ScriptExceptions.h"
#include "support/ScopedProperty.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::core {
namespace {

using model::RuntimeTypes;
using model::TypeKind;
using model::ValueRef;
using parser::LocationRef;

// Reads the type registry that the fixture's `SetUp` installs, so it belongs inside a test body
// and not in a static initializer.
model::TypeRef type(TypeKind kind) { return RuntimeTypes::ref(kind); }
ValueRef text(const char* s) { return model::StringValue::fromUtf8(s); }
ValueRef number(std::int64_t n) { return model::NumberValue::apply(n); }
// A real location object that names no place. Errors that require a location accept it, while a
// null one makes them throw, as `RequiredLocationsAreChecked` shows for two kinds.
LocationRef nowhere() { return parser::UnknownLocation::ref(); }

// A known place in a small script: "oops" on its second line.
parser::CorvLocationRef known() {
  // Built on the first call and kept, so the positions made by later calls point into the same
  // input.
  static const auto input = parser::SafeStringBasedParserInput::create("a = 1\nb = oops\n");
  return parser::CorvLocation::make(parser::IndexedParserPosition::make(10, input),
                                    parser::IndexedParserPosition::make(14, input), parser::ResourceIdentifier::anonymous());
}

// GoogleTest makes a new fixture object for each test, so each starts with a `TestContext` of its
// own. The member is constructed before `SetUp` runs, so its construction cannot count on the
// types installed there.
class ErrorCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::installTestRuntimeTypes(); }
  model::EvaluationContext& ctx() { return *context.context; }
  testing::TestContext context;
};

// One row of the table test. A kind may have several rows, each taking another path through its
// message.
struct ErrorCatalogueCase {
  const char* kind;
  // A factory and not a finished error: the classes differ and are held through their common base,
  // and each error is built only when its row is checked.
  std::function<std::unique_ptr<parser::LocatableException>()> make;
  // The text without excerpt or trace; the loop appends the trace itself where one is due.
  std::string message;
};

// Returns a factory that builds an `E` from stored arguments. `E` is named at the call and the
// argument types are deduced as written, which is why the rows spell out `std::string`,
// `std::int64_t` and `std::optional`: a bare string literal would be stored as a pointer, and a
// braced list could not be deduced at all.
template <class E, class... A>
std::function<std::unique_ptr<parser::LocatableException>()> make(A... args) {
  // `[=]` copies the whole pack into the closure, so nothing refers to the parameters of `make`
  // after it has returned.
  return [=] { return std::unique_ptr<parser::LocatableException>(new E(args...)); };
}

TEST_F(ErrorCatalogueTest, EveryKindComposesItsMessage) {
  // With a prefix the key is shown as `ns0#price`; the URI takes no part in the text.
  const model::QualifiedName price("price", model::Namespace(u"ns0", u"urn:shop"));
  // An empty prefix is not the same as no namespace: this name gives `#price`, with the separator
  // kept, while a name built without a namespace gives plain `price`.
  const model::QualifiedName emptyPrefix("price", model::Namespace(u"", u"urn:shop"));
  auto settings = context.settings;
  // The limit is written after `settings` was taken, and the `OutputFileSizeExceeded` row still
  // expects 10 bytes, so the change must be visible through the settings taken earlier.
  context.table->set("com.ostrandel.cv.workingdirectory.max_output_buffer_size", "10");
  // A structured value, so that the schema option row shows how one is quoted: `Object({a: 1})`.
  const ValueRef object = model::ObjectValueBuilder().addPair("a", number(1)).build();
  // A pointer, because the rows capture by copy: capturing a reference that way would copy the
  // context itself. The fixture keeps the context alive for longer than the rows.
  model::EvaluationContext* c = &ctx();

  // Rows with the same kind cover the branches of one message. `InvalidOptionException` lists the
  // valid options when it is given two and drops that sentence for an empty list;
  // `InvalidOptionTypeException` writes `null` when there is no value. The array is local to the
  // test because its rows hold types and values that need the fixture's set-up.
  const ErrorCatalogueCase cases[] = {
      {"ExecutionTimeOutException", make<ExecutionTimeOutException>(nowhere(), std::int64_t{5012}, std::int64_t{5000}),
       "Execution took: 5012ms, which exceeds the max time: 5000ms"},
      {"NotEnoughArgumentsException",
       make<NotEnoughArgumentsException>(nowhere(), 1, std::vector<std::string>{"a", "b"}),
       "Not enough arguments (1) for function with parameters (a, b)."},
      {"TooManyArgumentsException", make<TooManyArgumentsException>(nowhere(), 2, std::vector<std::string>{}),
       "Too many arguments (2) for function with parameters ()."},
      {"InvalidParameterException",
       make<InvalidParameterException>(std::string("precision"), std::string("precision can't be negative"), nowhere()),
       "Invalid value for parameter: precision. Reason:\n\tprecision can't be negative"},
      {"InvalidNativeNameException",
       make<InvalidNativeNameException>(std::string("Native name must be a literal string."), nowhere()),
       "Native name must be a literal string."},
      {"InvalidOptionException",
       make<InvalidOptionException>(nowhere(), std::string("foo"),
                                    std::optional<std::vector<std::string>>({"indent", "encoding"})),
       "Option `foo` is not valid. Valid options are: `indent`, `encoding`"},
      {"InvalidOptionException",
       make<InvalidOptionException>(nowhere(), std::string("foo"), std::optional<std::vector<std::string>>({})),
       "Option `foo` is not valid."},
      {"InvalidOptionTypeException",
       make<InvalidOptionTypeException>(nowhere(), std::string("indent"), std::optional<std::string>("3"),
                                        type(TypeKind::Boolean)),
       "Option `indent` expects 'Boolean' but was '3'"},
      {"InvalidOptionTypeException",
       make<InvalidOptionTypeException>(nowhere(), std::string("indent"), std::optional<std::string>(),
                                        type(TypeKind::Boolean)),
       "Option `indent` expects 'Boolean' but was 'null'"},
      {"InvalidOptionValueException", make<InvalidOptionValueException>(nowhere(), std::string("separator")),
       "Value for `separator` is not valid."},
      {"InvalidOptionValueException",
       make<InvalidOptionValueException>(nowhere(), std::string("quote"),
                                         std::optional<std::vector<std::string>>({"'", "\""})),
       "Value for `quote` is not valid. Valid values are: `'`, `\"`"},
      {"MissingOptionException", make<MissingOptionException>(std::string("boundary")),
       "'boundary' configuration property is missing."},
      {"InvalidSchemaOptionTypeException",
       make<InvalidSchemaOptionTypeException>(std::string("unit"), std::string("String"), object, nowhere()),
       "Schema option `unit` expects type `String` but got `Object({a: 1})`."},
      {"InvalidUnitException",
       make<InvalidUnitException>(nowhere(), std::string("hours"), std::vector<std::string>{"seconds", "milliseconds"}),
       "Invalid unit: hours expecting 'seconds' or 'milliseconds'"},
      {"UnsupportedBasePropertyException",
       make<UnsupportedBasePropertyException>(nowhere(), type(TypeKind::Binary), type(TypeKind::String), std::string("32")),
       "Cannot coerce Binary to String because the specified base '32' is not valid (options are 64 or 16)."},
      {"InvalidBase64ContentException", make<InvalidBase64ContentException>(nowhere(), std::string("Illegal `x`\n")),
       "Unable to transform String to Base 64 Binary. Reason : `Illegal `x`\n`"},
      {"InvalidHexStringContentException",
       make<InvalidHexStringContentException>(nowhere(), std::string("hexBinary needs to be even-length: abc")),
       "Unable to transform String to hex binary. Reason : `hexBinary needs to be even-length: abc`"},
      {"InvalidNumberExpressionException",
       make<InvalidNumberExpressionException>(nowhere(), std::string("1,5"), std::string("bad digit")),
       "Unable to parse `1,5` as Number. Reason: bad digit"},
      {"InvalidNumberFormatException", make<InvalidNumberFormatException>(nowhere(), std::string("x"), std::string("#.##")),
       "Unable to coerce `x` as Number using `#.##` as format."},
      {"InvalidNumberRangeException",
       make<InvalidNumberRangeException>(nowhere(), 0, std::optional<std::int32_t>(1), std::optional<std::int32_t>(9)),
       "Number 0 is out of valid range. Min Value: 1 "},
      {"InvalidNumberRangeException",
       make<InvalidNumberRangeException>(nowhere(), -3, std::optional<std::int32_t>(), std::optional<std::int32_t>()),
       "Number -3 is out of valid range.  "},
      {"InvalidUrlEncodingException", make<InvalidUrlEncodingException>(nowhere(), std::string("%zz")),
       "Invalid Encoded URL format: %zz"},
      {"PowOverflowException",
       make<PowOverflowException>(nowhere(), std::string("2"), std::string("1e10"), std::string("Number too large")),
       "Unable to resolve 2 ^ 1e10. Reason: Number too large."},
      {"UnknownAlgorithmException", make<UnknownAlgorithmException>(nowhere(), std::string("MD9")),
       "Algorithm not available. Reason : `MD9`"},
      {"IllegalHMACArgumentException", make<IllegalHMACArgumentException>(nowhere(), std::string("empty key")),
       "Illegal HMAC arguments. Reason : `empty key`"},
      {"PatternSyntaxException", make<PatternSyntaxException>(std::string(""), nowhere()), ""},
      {"CorvIllegalArgumentException",
       make<CorvIllegalArgumentException>(std::string("Invalid compatibility flag name: `x`"), nowhere()),
       "Invalid compatibility flag name: `x`"},
      {"InvalidBooleanException", make<InvalidBooleanException>(nowhere(), type(TypeKind::String), std::string("yes")),
       "Cannot coerce String (yes) to Boolean"},
      {"InvalidNumberException", make<InvalidNumberException>(nowhere(), std::string("abc")),
       "Cannot coerce String (abc) to Number"},
      {"EmptyFilterSelectorException", make<EmptyFilterSelectorException>(nowhere()),
       "Filter condition didn't match any result."},
      {"IndexOutOfBoundsException", make<IndexOutOfBoundsException>(nowhere(), std::int64_t{-1}, std::int64_t{2}),
       "Index -1 is out of bounds. Boundary is defined as [0 to 2]."},
      {"KeyNotFoundException", make<KeyNotFoundException>(nowhere(), price), "There is no key named 'ns0#price'"},
      {"KeyNotFoundException", make<KeyNotFoundException>(nowhere(), emptyPrefix), "There is no key named '#price'"},
      {"KeyNotFoundException", make<KeyNotFoundException>(nowhere(), model::QualifiedName("price")),
       "There is no key named 'price'"},
      {"NoAttributesDefinedException", make<NoAttributesDefinedException>(nowhere()), "No attributes defined."},
      {"NoNamespaceDefinedException", make<NoNamespaceDefinedException>(nowhere()), "No namespace defined."},
      {"StrictSelectionOverNullSelection", make<StrictSelectionOverNullSelection>(nowhere()),
       "Strict selection over null value."},
      {"InvalidDataSourceForMimeType",
       make<InvalidDataSourceForMimeType>(std::string("application/json"), std::optional<HostContentDescription>()),
       "'application/json' requires a Stream Compatible content but found 'null' of type 'Null'"},
      {"ReadProtocolException",
       make<ReadProtocolException>(std::string("http://x"), std::string("IOException refused"), nowhere()),
       "Exception while trying to access content at `http://x`. Caused by: IOException refused"},
      {"InvalidUrlException", make<InvalidUrlException>(nowhere(), std::string("::")), "Invalid url `::`."},
      {"InvalidLocationException", make<InvalidLocationException>(nowhere(), std::string("cv/X.cvl")),
       "Unable to find resource 'cv/X.cvl'."},
      {"OutputFileSizeExceeded",
       [=] { return std::unique_ptr<parser::LocatableException>(new OutputFileSizeExceeded(nowhere(), settings)); },
       "Error trying to write a file bigger than configured size of: 10 bytes"},
      {"UserException", make<UserException>(nowhere(), std::string("Custom: it failed.")), "Custom: it failed."},
      {"UserException", make<UserException>(nowhere(), std::string()), ""},
      {"AmbiguousBranchTypeFoundException", make<runtime::AmbiguousBranchTypeFoundException>(nowhere()),
       "There are two possible branches that need to be created that are from different types. One is Object other "
       "is Array, please change your code so they are not ambiguous."},
      {"CompilationExecutionException",
       make<runtime::CompilationExecutionException>(nowhere(), std::string("Unable to resolve reference of: x.")),
       "Unable to resolve reference of: x."},
      {"InternalErrorException",
       make<runtime::InternalErrorException>(nowhere(), std::string("No conversion available for node")),
       "No conversion available for node"},
      {"InvalidScriptException", make<runtime::InvalidScriptException>(std::string("bad script"), nowhere()),
       "bad script"},
      {"InvalidTypeNameException", make<runtime::InvalidTypeNameException>(nowhere(), std::string("Foo")),
       "There is no type named 'Foo'"},
      {"InvalidVariableNameException", make<runtime::InvalidVariableNameException>(nowhere(), std::string("foo")),
       "There is no variable named 'foo'"},
      {"NotImplementedYetException", make<runtime::NotImplementedYetException>(nowhere()), "Not implemented yet."},
      {"NoMatchFoundException",
       [=] { return std::unique_ptr<parser::LocatableException>(new runtime::NoMatchFoundException(nowhere(), number(42), *c)); },
       "None of the match cases matched: `Number(42)`.\nTIP: Use `else -> <expression>` to match other cases."},
      {"NoMatchFoundException",
       [=] { return std::unique_ptr<parser::LocatableException>(new runtime::NoMatchFoundException(nowhere(), text("abc"), *c)); },
       "None of the match cases matched: `String(\"abc\")`.\nTIP: Use `else -> <expression>` to match other cases."},
      {"InvalidObjectExpansionException",
       [=] {
         // `apply` returns the error by value, so a heap object is constructed from it to get the
         // pointer type that the rows share.
         return std::unique_ptr<parser::LocatableException>(
             new runtime::InvalidObjectExpansionException(runtime::InvalidObjectExpansionException::apply(nowhere(), number(42), *c)));
       },
       "Invalid type provided for object expansion.\n\nExpected: Array<Object> or Object\nActual: Number (42)"},
      {"UnableToCompareException", make<model::UnableToCompareException>(nowhere(), type(TypeKind::Null)),
       "You cannot compare a value of type :Null"},
  };
  for (const ErrorCatalogueCase& test : cases) {
    const auto error = test.make();
    EXPECT_EQ(error->getKind(), test.kind);
    EXPECT_EQ(error->message(), test.message) << test.kind;
    // Not every kind derives from `ExecutionException`. The others add no trace, so at an unknown
    // place their full text equals the plain message.
    if (auto* execution = dynamic_cast<ExecutionException*>(error.get())) {
      // At the unknown location: no excerpt, and a trace of one unknown frame.
      execution->renderMessage();
      // Rendering fixes the text but must not alter it, so an error reads the same whether or not
      // it was rendered while its context was open.
      EXPECT_EQ(error->message(), test.message) << test.kind << " after rendering";
      // No call was recorded, so the trace has a single frame, the outermost one, which is always
      // named `main` here.
      EXPECT_EQ(error->getMessage(), test.message + "\nTrace:\n  at main (Unknown)") << test.kind;
    } else {
      EXPECT_EQ(error->getMessage(), test.message) << test.kind;
    }
  }
}

TEST_F(ErrorCatalogueTest, LocatedMessagesCarryTheExcerptThenTheTrace) {
  runtime::NotImplementedYetException error(known());
  // The carets stand under the span: three characters for `2| ` and four for `b = ` make seven
  // blanks, then comes one caret for each of the four letters. The trace follows on the next line,
  // with no blank line between.
  EXPECT_EQ(error.getMessage(), "Not implemented yet.\n\n2| b = oops\n       ^^^^\nTrace:\n  at main (line: 2, column: 5)");
  // Internal signals and located-only failures have no trace.
  EXPECT_EQ(ExecutionTimeOutException(known(), 2, 1).getMessage(),
            "Execution took: 2ms, which exceeds the max time: 1ms\n\n2| b = oops\n       ^^^^");
  EXPECT_EQ(InvalidNumberExpressionException(known(), "oops", "no digits").getMessage(),
            "Unable to parse `oops` as Number. Reason: no digits\n\n2| b = oops\n       ^^^^");
  // A place inside input data is not a source location: neither excerpt nor trace.
  UserException data(parser::SimpleLocation::make("line 3 of the input"), "bad");
  EXPECT_EQ(data.getMessage(), "bad");
}

TEST_F(ErrorCatalogueTest, FunctionCallTypesListArgumentsAndCandidates) {
  const std::vector<ValueRef> arguments = {number(1), model::BooleanValue::apply(true)};
  // The candidates are given as Array, String, Object and expected as Array, Object, String, so
  // they are ordered by type name and not as declared. The arguments keep their order and are
  // numbered from 1.
  UnexpectedFunctionCallTypesException many(
      nowhere(), "++", arguments,
      {{type(TypeKind::Array), type(TypeKind::Array)},
       {type(TypeKind::String), type(TypeKind::String)},
       {type(TypeKind::Object), type(TypeKind::Object)}});
  EXPECT_EQ(many.message(),
            "You called the function '++' with these arguments: \n  1: Number (1)\n  2: Boolean (true)\n\n"
            "But it expects one of these combinations:\n  (Array, Array)\n  (Object, Object)\n  (String, String)");

  // Signatures with Null drop out; one candidate left gives the numbered form; literals show
  // their values.
  auto abc = makeRef<const model::StringType>(std::u16string(u"abc"));
  // A literal type prints its value, so this one reads `3` in the candidate list, where the
  // general type reads `Number`.
  auto three = makeRef<const model::NumberType>(model::Number(3));
  // Two of the three signatures contain Null, one of them beside String, and a single Null is
  // enough to drop a signature. What is left is one candidate with three parameters, and its list
  // is numbered up to 3 although the call has one argument.
  UnexpectedFunctionCallTypesException one(
      nowhere(), "f", {text("x")},
      {{type(TypeKind::Null), type(TypeKind::String)}, {abc, three, type(TypeKind::String)}, {type(TypeKind::Null)}});
  EXPECT_EQ(one.message(),
            "You called the function 'f' with these arguments: \n  1: String (\"x\")\n\n"
            "But it expects arguments of these types:\n  1: \"abc\"\n  2: 3\n  3: String\n");

  // No candidate at all; an empty signature sorts first; equal first types keep their order.
  UnexpectedFunctionCallTypesException none(nowhere(), "g", {}, {{type(TypeKind::Null)}});
  // With its only signature dropped, the message falls back to the plural wording and ends right
  // after the indent. The empty argument list likewise leaves just its heading.
  EXPECT_EQ(none.message(), "You called the function 'g' with these arguments: \n\nBut it expects one of these combinations:\n  ");
  // The two String signatures stay as given, Number before Boolean. Comparing the second types as
  // well would put Boolean first.
  UnexpectedFunctionCallTypesException order(
      nowhere(), "h", {},
      {{type(TypeKind::String), type(TypeKind::Number)}, {}, {type(TypeKind::String), type(TypeKind::Boolean)}});
  EXPECT_EQ(order.message(),
            "You called the function 'h' with these arguments: \n\nBut it expects one of these combinations:\n  ()\n  "
            "(String, Number)\n  (String, Boolean)");
}

TEST_F(ErrorCatalogueTest, QuotedValuesAreCutToTheConfiguredLength) {
  const std::string hundred(98, 'x');
  const ValueRef longText = text(hundred.c_str());  // renders as 100 characters with its quotes
  UnexpectedFunctionCallTypesException call(nowhere(), "f", {longText}, {{type(TypeKind::Number)}});
  // The limit counts the whole result with quote and dots: one quote, 76 letters and three dots
  // make 80. The closing quote is cut off with the rest.
  EXPECT_NE(call.message().find("1: String (\"" + std::string(76, 'x') + "...)\n"), std::string::npos);

  UnsupportedTypeCoercionException coercion =
      UnsupportedTypeCoercionException::apply(nowhere(), type(TypeKind::String), type(TypeKind::Number), longText,
                                              std::nullopt, ctx());
  // The coercion error cuts the same value at the same place under this setting.
  EXPECT_EQ(coercion.message(), "Cannot coerce String (\"" + std::string(76, 'x') + "...) to Number");

  {
    // A limit below the abbreviation minimum drops every value part.
    testing::ScopedProperty length("com.ostrandel.cv.error_value_length", "3");
    // The reset comes after the property is set and before the error is built, so that the error
    // is composed under the new length and not under one read earlier.
    RuntimeConfigProperties::resetForTesting();
    UnexpectedFunctionCallTypesException tiny(nowhere(), "f", {number(1)}, {{type(TypeKind::String)}});
    // The value `1` would fit into three characters, yet it is left out: a limit this small turns
    // values off altogether, and the parentheses go with them.
    EXPECT_NE(tiny.message().find("  1: Number\n"), std::string::npos);
  }
  {
    // The coercion error bounds the value at 512 characters whatever the setting.
    testing::ScopedProperty length("com.ostrandel.cv.error_value_length", "1000");
    // The first scoped property has ended without a reset after it, so this call covers both that
    // change and the new value.
    RuntimeConfigProperties::resetForTesting();
    // 598 letters and two quotes render as 600 characters. A setting of 1000 would let them
    // through, so only the fixed bound can cut them.
    const std::string six(598, 'y');
    UnsupportedTypeCoercionException big = UnsupportedTypeCoercionException::apply(
        nowhere(), type(TypeKind::String), type(TypeKind::Number), text(six.c_str()), std::nullopt, ctx());
    // One quote, 508 letters and three dots make 512.
    EXPECT_EQ(big.message(), "Cannot coerce String (\"" + std::string(508, 'y') + "...) to Number");
  }
  // Both scoped properties have ended by now. This reset drops what was read under them, so that
  // the errors built later, in other tests too, do not work with a length of 1000.
  RuntimeConfigProperties::resetForTesting();
  // The expansion error cuts its rendering at 80 characters whatever the setting.
  runtime::InvalidObjectExpansionException expansion =
      runtime::InvalidObjectExpansionException::apply(nowhere(), longText, ctx());
  // The 80 characters are those of the quoted value alone; the type name and the parentheses
  // around it are not counted.
  EXPECT_NE(expansion.message().find("Actual: String (\"" + std::string(76, 'x') + "...)"), std::string::npos);
}

TEST_F(ErrorCatalogueTest, CoercionMessagesFollowVerbosityCauseAndLiterals) {
  const ValueRef abc = text("abc");
  // The cause is joined on after the target type. Where `std::nullopt` is passed instead, the
  // whole `, caused by:` part is left out.
  EXPECT_EQ(UnsupportedTypeCoercionException::apply(nowhere(), type(TypeKind::String), type(TypeKind::Number), abc,
                                                    std::string("bad digits"), ctx())
                .message(),
            "Cannot coerce String (\"abc\") to Number, caused by: bad digits");
  // The target literal is passed as bare text together with its type, and the type decides on the
  // quotes: a String target is shown as `"abc"`, the Number target below as `3`.
  EXPECT_EQ(UnsupportedTypeCoercionToLiteralException::apply(nowhere(), type(TypeKind::String), type(TypeKind::String),
                                                             "abc", text("xyz"), ctx())
                .message(),
            "Cannot coerce String (\"xyz\") to \"abc\".");
  auto three = makeRef<const model::NumberType>(model::Number(3));
  UnsupportedTypeCoercionToLiteralException literal =
      UnsupportedTypeCoercionToLiteralException::apply(nowhere(), type(TypeKind::Number), three, "3", number(4), ctx());
  EXPECT_EQ(literal.message(), "Cannot coerce Number (4) to 3.");
  // The kind names the literal variant and not the general coercion error, though both messages
  // begin alike.
  EXPECT_EQ(literal.getKind(), "UnsupportedTypeCoercionToLiteralException");

  // An empty rendering drops the parentheses.
  UnsupportedTypeCoercionException empty(nowhere(), type(TypeKind::Object), type(TypeKind::Number), [] { return std::string(); });
  // This constructor takes a function that yields the text of the value, here an empty one.
  EXPECT_EQ(empty.message(), "Cannot coerce Object to Number");

  // A target with a schema is shown with it.
  auto schema = model::SchemaNames::apply({model::SchemaProperty(text("format"), text("#.00"))});
  // `withSchema` gives a type of its own: the plain Number asked for further down is still shown
  // without a schema.
  auto formatted = RuntimeTypes::get(TypeKind::Number).withSchema(schema);
  EXPECT_EQ(UnsupportedTypeCoercionException::apply(nowhere(), type(TypeKind::String), formatted, abc, std::nullopt, ctx())
                .message(),
            "Cannot coerce String (\"abc\") to Number { format: #.00 }");

  // Only this second context turns the verbose setting off. It is declared before the scope that
  // uses it and is therefore destroyed after that scope has ended.
  testing::TestContext quiet({{"com.ostrandel.cv.coercionexception.verbose", "false"}});
  ScopedErrorContext scope(*quiet.context);
  // The error is handed `ctx()`, under which values were shown above, yet the value is missing
  // now: the context of the active scope decides on verbosity.
  EXPECT_EQ(UnsupportedTypeCoercionException::apply(nowhere(), type(TypeKind::String), type(TypeKind::Number), abc,
                                                    std::nullopt, ctx())
                .message(),
            "Cannot coerce String to Number");
}

TEST_F(ErrorCatalogueTest, RenderingFreezesValuesOfTheRun) {
  // Held by pointer so that the context can be destroyed in the middle of the test while the
  // errors built with it live on.
  auto run = std::make_unique<testing::TestContext>();
  UnsupportedTypeCoercionException coercion = UnsupportedTypeCoercionException::apply(
      nowhere(), type(TypeKind::String), type(TypeKind::Number), text("abc"), std::nullopt, *run->context);
  runtime::NoMatchFoundException noMatch(nowhere(), number(7), *run->context);
  // Both render calls must come before `run.reset()`, because they compose the texts while the
  // values can still be read in their context.
  coercion.renderMessage();
  noMatch.renderMessage();
  // Once its text is fixed the error lets go of the value, so it no longer holds on to data of the
  // run through it.
  EXPECT_EQ(coercion.value(), nullptr);
  run.reset();  // the run's context is gone; the texts stay
  EXPECT_EQ(coercion.message(), "Cannot coerce String (\"abc\") to Number");
  EXPECT_EQ(noMatch.message(),
            "None of the match cases matched: `Number(7)`.\nTIP: Use `else -> <expression>` to match other cases.");
}

TEST_F(ErrorCatalogueTest, DataFormatListsComeFromTheRegistry) {
  // Whatever registry an earlier test started is put back at the end.
  const DataFormatListing::Lister previous = DataFormatListing::install(nullptr);
  // With no lister installed the list is empty and the message ends after the colon and a blank.
  // The text is read at once, before the next lister is put in place.
  UnknownDataFormatException before(nowhere(), "yaml", ctx());
  EXPECT_EQ(before.message(), "Unknown data format `yaml`. Supported data formats are: ");
  // The formats are listed out of order, and `json` and `ndjson` share a content type, so that
  // sorting and repeated entries show in the two messages below.
  DataFormatListing::install([](model::EvaluationContext&) {
    return std::vector<DataFormatDescription>{
        {"json", "application/json"}, {"xml", "application/xml"},       {"csv", "application/csv"},
        {"cv", "application/cv"},     {"text", "text/plain"},           {"binary", "application/octet-stream"},
        {"multipart", "multipart/form-data"}, {"properties", "text/x-java-properties"},
        {"urlencoded", "application/x-www-form-urlencoded"}, {"ndjson", "application/json"}};
  });
  // Format names are sorted: `binary` leads although it was listed sixth.
  EXPECT_EQ(UnknownDataFormatException(nowhere(), "yaml", ctx()).message(),
            "Unknown data format `yaml`. Supported data formats are: `binary`, `csv`, `cv`, `json`, `multipart`, "
            "`ndjson`, `properties`, `text`, `urlencoded`, `xml`");
  // Content types keep the order of the lister and are not merged: `application/json` stands first
  // for `json` and again last for `ndjson`.
  EXPECT_EQ(UnknownContentTypeException(nowhere(), "application/yaml", ctx()).message(),
            "Unknown content type `application/yaml`. Supported content types are: `application/json`, "
            "`application/xml`, `application/csv`, `application/cv`, `text/plain`, `application/octet-stream`, "
            "`multipart/form-data`, `text/x-java-properties`, `application/x-www-form-urlencoded`, `application/json`");
  // The expectations above do not end the test when they fail, so this line is reached then too.
  DataFormatListing::install(previous);
}

TEST_F(ErrorCatalogueTest, WriterErrorsRewriteTheirCause) {
  // Inside this test the name hides the row type of the table test declared at namespace scope.
  struct ErrorCatalogueCase {
    // A missing cause and an empty one are distinct inputs here but must give the same message.
    std::optional<std::string> cause;
    LocationRef location;
    std::string expected;
  };
  // An indexed location. Its string goes on a line of its own after the message, whereas the
  // simple location in the last row is worked into the sentence as ` at somewhere`.
  class DataPosition final : public parser::IndexedLocation {
   public:
    std::string locationString() const override { return "line 3, column 4"; }
  };
  // Full stops and line breaks are stripped from the end of the cause before the sentence goes on:
  // `Bad value..\n` becomes `Bad value`, then `, while writing csv.` follows. The wording is
  // chosen by the cause as given, not as stripped: `.\n.` shrinks to nothing and still gets the
  // comma form, while a cause that is empty from the start gives `Error while writing csv.`
  const ErrorCatalogueCase cases[] = {
      {std::string("Bad value..\n"), nowhere(), "Bad value, while writing csv."},
      {std::string(".\n."), nowhere(), ", while writing csv."},
      {std::nullopt, nowhere(), "Error while writing csv."},
      {std::string(), nowhere(), "Error while writing csv."},
      {std::string("Unexpected end.\n"), LocationRef(makeRef<const DataPosition>()),
       "Unexpected end, while writing csv.\n line 3, column 4"},
      {std::nullopt, parser::SimpleLocation::make("somewhere"), "Error while writing csv at somewhere."},
  };
  for (const ErrorCatalogueCase& c : cases) EXPECT_EQ(WriterExecutionException(c.location, "csv", c.cause).message(), c.expected);
  // The second argument is a set of characters and not a suffix: the text does not end in `\n.`,
  // yet all of it is removed.
  EXPECT_EQ(WriterExecutionException::removeTail("..\n", "\n."), "");
}

TEST_F(ErrorCatalogueTest, RequiredLocationsAreChecked) {
  // Null does not stand for an unknown place. The constructors refuse it at once, so the mistake
  // shows where the error is built and not later, when its location is used.
  EXPECT_THROW(InvalidOptionException(nullptr, "x"), std::invalid_argument);
  EXPECT_THROW(InvalidUrlException(nullptr, "x"), std::invalid_argument);
}

TEST_F(ErrorCatalogueTest, SelectionSignalBuildsTheRealErrorOnDemand) {
  // A miss travels as a value: nothing is thrown here, and the result carries a record of the
  // place and the key from which an error can be built.
  SelectionResult<ValueRef> miss = SelectionFailure::keyNotFound(known(), model::QualifiedName("a"));
  ASSERT_FALSE(miss.found());
  // The signal is built from the record alone and has no text of its own, hence the empty message;
  // the real error comes from `reason()`.
  InvalidSelectionException signal(miss.failure());
  EXPECT_EQ(signal.getKind(), "InvalidSelectionException");
  EXPECT_EQ(signal.message(), "");
  std::exception_ptr first = signal.reason();
  // Asked twice to show that each call builds a new error and does not hand out a stored one.
  std::exception_ptr second = signal.reason();
  // Returns the address next to the text to tell two errors apart. The address is only compared,
  // never followed, and both exception pointers are still held at that point, so it cannot have
  // been reused. An exception of another type is not caught here and fails the test.
  auto messageOf = [](const std::exception_ptr& e) -> std::pair<const void*, std::string> {
    try {
      std::rethrow_exception(e);
    } catch (const KeyNotFoundException& error) {
      return {&error, error.getMessage()};
    }
  };
  const auto a = messageOf(first);
  const auto b = messageOf(second);
  EXPECT_NE(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  // The location is the selector's place, kept counted by the record and by each error.
  EXPECT_NE(a.second.find("2| b = oops"), std::string::npos);

  SelectionResult<ValueRef> bounds = SelectionFailure::indexOutOfBounds(nowhere(), 5, 2);
  // `valueOrRaise()` is called on an rvalue, so the result is given up to the call and `bounds` is
  // not read again. On a miss it throws the error that the record describes, here the index kind
  // and not the key kind.
  EXPECT_THROW(std::move(bounds).valueOrRaise(), IndexOutOfBoundsException);
  // A plain value converts to a found result, so code that succeeds can return the value as it is.
  SelectionResult<ValueRef> hit = number(1);
  EXPECT_TRUE(hit.found());
  EXPECT_EQ(std::move(hit).valueOrRaise()->toString(), "1");
}

}  // namespace
}  // namespace corvane::core
