/*
 * Tests reading a value by content type or format name, from text, from a binary and from a
 * classpath URL. The fixture calls ReadFunctionValue directly and renders results as text, while
 * failure() reduces an exception to its kind and message. The tests separate errors of the parsing
 * itself, which are wrapped in a ReadExecutionException, from those about the type, the options or
 * a missing privilege, which keep their own kind.
 */
#include "runtime/core/functions/ReadFunctionValue.h"

#include <gtest/gtest.h>

#include "core/EngineResources.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/exception/OptionExceptions.h"
#include "support/NativeCallbacks.h"
#include "model/service/SecurityManagerService.h"
#include "model/values/BinaryValue.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {
namespace {

// Spelled as single characters so that the resource is exactly the seven bytes of {"b":2}; a
// string literal would add a terminating zero.
constexpr std::uint8_t kJsonResource[] = {'{', '"', 'b', '"', ':', '2', '}'};

class ReadFunctionValueTest : public testing::ValueTest {
 protected:
  // Materializes first, so lazily read content is complete before it is rendered.
  std::string text(const model::ValueRef& value) { return testing::valueText(value->materialize(ctx()), ctx()); }
  void SetUp() override {
    ValueTest::SetUp();
    reader = makeRef<const ReadFunctionValue>();
  }
  model::ValueRef read(model::Arguments arguments) { return reader->call(arguments, ctx()); }
  // "<kind>: <message>" of the failure of the call.
  template <class Function>
  std::string failure(const Function& function, model::Arguments arguments, model::EvaluationContext& context) {
    try {
      // The result is dropped without being evaluated, so only failures raised by the call itself
      // are reported. An exception that is not a LocatableException escapes and fails the test.
      function.call(arguments, context);
    } catch (const parser::LocatableException& e) {
      return e.getKind() + ": " + e.message();
    }
    return "no failure";
  }

  static model::ValueRef binary(std::vector<std::uint8_t> bytes) {
    return model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  }

  Ref<const ReadFunctionValue> reader;
};

TEST_F(ReadFunctionValueTest, ReadsTextAndBinariesWithTheFormatOfATypeOrName) {
  EXPECT_EQ(text(read({str(R"({"a":1})"), str("application/json")})), "{a: 1}");
  // The third argument holds the reader's options; a short format name works in place of the full
  // content type.
  EXPECT_EQ(text(read({str(R"({"a":1})"), str("json"), object({{"streaming", boolean(false)}})})), "{a: 1}");
  const model::ValueRef bytes = binary({'[', '1', ']'});
  EXPECT_EQ(text(read({bytes, str("application/json")})), "[1]");
}

TEST_F(ReadFunctionValueTest, OnlyFailuresOfTheReadingBecomeReadErrors) {
  // The message quotes the source text and the type as the caller gave them, so the next check
  // shows 'json' and not the resolved content type. Binary input appears as 'Binary Content' in
  // place of its bytes.
  EXPECT_TRUE(failure(*reader, {str("{"), str("application/json")}, ctx())
                  .starts_with("ReadExecutionException: Exception while reading '{' as 'application/json' cause by:\n"));
  const model::ValueRef bytes = binary({'{'});
  EXPECT_TRUE(failure(*reader, {bytes, str("json")}, ctx())
                  .starts_with("ReadExecutionException: Exception while reading 'Binary Content' as 'json' cause by:\n"));
  // An option the reader does not know is reported under its own kind, unwrapped. The length 24 is
  // that of the expected prefix.
  EXPECT_EQ(failure(*reader, {str("{}"), str("application/json"), object({{"nope", num(1)}})}, ctx()).substr(0, 24),
            "InvalidOptionException: ");
  // The option is just as wrong here, but the unknown content type is reported, so the type is
  // resolved before the options are checked.
  EXPECT_EQ(failure(*reader, {str("{}"), str("application/nope"), object({{"nope", num(1)}})}, ctx()).substr(0, 29),
            "UnknownContentTypeException: ");
}

TEST_F(ReadFunctionValueTest, ReadUrlNeedsTheResourcePrivilege) {
  // Registered without a leading slash. The URLs with two and with three slashes must both find
  // it.
  core::EngineResources::add("test/read.json", kJsonResource);
  const auto& readUrl = *ReadUrlFunctionValue::instance();
  EXPECT_EQ(text(readUrl.call(model::Arguments{str("classpath://test/read.json"), str("json")}, ctx())), "{b: 2}");
  EXPECT_EQ(text(readUrl.call(model::Arguments{str("classpath:///test/read.json"), str("json")}, ctx())), "{b: 2}");
  // A security manager with an empty list of privileges grants none, so the read that worked above
  // is now refused.
  testing::TestContext denied({}, {model::UserDefinedServicesProvider::entry<model::SecurityManagerService>(
                                      makeRef<model::DefaultSecurityManagerService>(
                                          std::vector<model::CorvRuntimePrivilege>{}))});
  EXPECT_EQ(failure(readUrl, {str("classpath://test/read.json"), str("json")}, *denied.context).substr(0, 28),
            "SecurityPrivilegeViolation: ");
}

}  // namespace
}  // namespace corvane::runtime
