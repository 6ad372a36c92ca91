#include "core/exception/ContextBoundary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/EvaluationContext.h"
#include "model/types/SimpleTypes.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "parser/SafeStringBasedParserInput.h"
#include "parser/location/CorvLocation.h"
#include "runtime/exception/ScriptExceptions.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::core {
namespace {

using model::RuntimeTypes;
using model::TypeKind;

parser::LocationRef boundaryNowhere() { return parser::UnknownLocation::ref(); }

// An error raised under a run, and its message when it was rendered as it left the run and when
// it is first asked for after the run's context has closed and gone.
struct ContextBoundaryCase {
  const char* kind;
  std::function<void(model::EvaluationContext& run)> raise;
  std::string rendered;
  std::string late;
};

const char* const kTip = "\nTIP: Use `else -> <expression>` to match other cases.";

std::vector<ContextBoundaryCase> cases() {
  return {
      {"coercion",
       [](model::EvaluationContext& run) {
         throw UnsupportedTypeCoercionException::apply(boundaryNowhere(), RuntimeTypes::ref(TypeKind::String),
                                                       RuntimeTypes::ref(TypeKind::Number),
                                                       model::StringValue::fromUtf8("abc"), std::nullopt, run);
       },
       "Cannot coerce String (\"abc\") to Number", "Cannot coerce String to Number"},
      {"coercion to a literal",
       [](model::EvaluationContext& run) {
         throw UnsupportedTypeCoercionToLiteralException::apply(
             boundaryNowhere(), RuntimeTypes::ref(TypeKind::Number), makeRef<const model::NumberType>(model::Number(3)), "3",
             model::NumberValue::apply(4), run);
       },
       "Cannot coerce Number (4) to 3.", "Cannot coerce Number to 3."},
      {"no match",
       [](model::EvaluationContext& run) {
         throw runtime::NoMatchFoundException(boundaryNowhere(), model::NumberValue::apply(7), run);
       },
       std::string("None of the match cases matched: `Number(7)`.") + kTip,
       std::string("None of the match cases matched: `()`.") + kTip},
      {"object expansion",
       [](model::EvaluationContext& run) {
         throw runtime::InvalidObjectExpansionException::apply(boundaryNowhere(), model::NumberValue::apply(42), run);
       },
       "Invalid type provided for object expansion.\n\nExpected: Array<Object> or Object\nActual: Number (42)",
       "Invalid type provided for object expansion.\n\nExpected: Array<Object> or Object\nActual: Number"},
  };
}

// Runs the raise under a run of its own, through the boundary or not, and answers the error once
// the run's context is closed and released.
std::exception_ptr outlivingItsRun(const ContextBoundaryCase& test, bool throughTheBoundary) {
  std::exception_ptr failure;
  Ref<model::EvaluationContext> run = model::EvaluationContext::create();
  try {
    if (throughTheBoundary) {
      leavingContext([&] { test.raise(*run); });
    } else {
      test.raise(*run);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  run->close();
  return failure;
}

std::string messageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const parser::LocatableException& e) {
    return e.message();
  } catch (...) {
    return "not an engine error";
  }
}

TEST(ContextBoundaryTest, AnErrorLeavingItsContextIsRenderedBeforeTheContextCloses) {
  testing::installTestRuntimeTypes();
  for (const ContextBoundaryCase& test : cases()) {
    SCOPED_TRACE(test.kind);
    EXPECT_EQ(messageOf(outlivingItsRun(test, true)), test.rendered);
    // Not rendered in time: the values that needed the closed context are left out, nothing
    // dangles (the error held the context counted).
    EXPECT_EQ(messageOf(outlivingItsRun(test, false)), test.late);
  }
  // Rendering again keeps the text; other failures and none pass untouched.
  const std::exception_ptr coercion = outlivingItsRun(cases()[0], true);
  renderLeavingError(coercion);
  EXPECT_EQ(messageOf(coercion), cases()[0].rendered);
  EXPECT_NO_THROW(renderLeavingError(std::make_exception_ptr(std::runtime_error("plain"))));
  EXPECT_NO_THROW(renderLeavingError(nullptr));
  EXPECT_EQ(leavingContext([] { return 7; }), 7);
}

// An error that asks a place of the run for its location whenever its text is composed: the
// shape that once outlived the compiled script it pointed into.
class AskingPlaceError final : public ExecutionException {
 public:
  explicit AskingPlaceError(const parser::LocationCapable& place) : place_(&place) {}
  parser::LocationRef location() const override { return place_->location(); }
  std::string message() const override { return "asked"; }

 private:
  const parser::LocationCapable* place_;
};

// "oops" on the second line of a small script.
class RunPlace final : public parser::LocationCapable {
 public:
  parser::LocationRef location() const override {
    return parser::CorvLocation::make(parser::IndexedParserPosition::make(10, input_),
                                      parser::IndexedParserPosition::make(14, input_),
                                      parser::ResourceIdentifier::anonymous());
  }

 private:
  Ref<const parser::SafeStringBasedParserInput> input_ = parser::SafeStringBasedParserInput::create("a = 1\nb = oops\n");
};

TEST(ContextBoundaryTest, ALocatedErrorLeavingItsContextKeepsItsComposedText) {
  auto place = std::make_unique<RunPlace>();
  std::exception_ptr failure;
  try {
    leavingContext([&] { throw AskingPlaceError(*place); });
  } catch (...) {
    failure = std::current_exception();
  }
  place.reset();  // the run's state is gone; the text needs none of it
  try {
    std::rethrow_exception(failure);
  } catch (const parser::LocatableException& e) {
    EXPECT_NE(std::string(e.what()).find("asked\n\n2| b = oops"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace corvane::core
