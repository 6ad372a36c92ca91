/*
 * Drives the run functions behind the C boundary and compares their JSON answers byte for byte. A
 * fixture registers a fake engine and gets a handle; a script such as "echo a" or "fail boom"
 * tells that engine what to do, and the answer comes back either with the output in Base64 or, in
 * the callback calls, as metadata while the bytes go to a write callback. Host callbacks find
 * their state through a user pointer, which the tests fill beforehand and inspect after the call.
 * Later tests cover failure kinds, small stacks and destroying an engine while calls run.
 */
#include "lib/NativeLib.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <climits>
#include <functional>
#include <thread>
#include <vector>

#include "core/Utf.h"
#include "core/util/BinaryHelper.h"
#include "lib/EngineRegistry.h"
#include "lib/FakeScriptingEngine.h"
#include "lib/InputStreamSession.h"
#include "lib/ResultTexts.h"
#include "lib/ScriptRuntime.h"

// The C boundary over an engine whose scripts are commands (FakeScriptingEngine.h).

namespace corvane::lib {
namespace {

// Plain runs stand as they are between escapes; UTF-8 passes through, an ill-formed byte is U+FFFD.
TEST(ResultTextsTest, JsonStringEscapes) {
  // Two literals are built with care: "a\xff" is split from "b" because b is a hex digit and would
  // join the escape, and the text with a NUL is given its length of 7, since a plain C string
  // would end after "nul".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"application/json", "application/json"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"\n\r\tx\x01\x1f", "\\n\\r\\tx\\u0001\\u001f"},
      {"\x7f~ ", "\x7f~ "},
      {"caf\xc3\xa9 \"", "caf\xc3\xa9 \\\""},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {std::string("nul\0end", 7), "nul\\u0000end"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(escapeJsonString(text), escaped) << text;
}

// Expected results are encoded with the project's own encoder, whose text is turned into UTF-8 to
// be joined with the rest of the answer.
std::string base64(std::string_view text) {
  return core::toUtf8(core::BinaryHelper::toBase64String(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

class NativeLibTest : public ::testing::Test {
 protected:
  // Members are initialized in the order of their declaration, so engine and registry must stay
  // above handle, whose initializer uses both. Each test gets a fresh registry and therefore
  // starts with handle 1, which is why 99 or handle + 1 can stand for an unknown engine.
  std::shared_ptr<fake::FakeScriptingEngine> engine = std::make_shared<fake::FakeScriptingEngine>();
  EngineRegistry registry;
  std::int64_t handle = registry.add(std::make_shared<const ScriptRuntime>(engine));

  // Null is passed on as it is, for the script as well as the inputs, so tests can use this helper
  // for missing arguments too.
  std::string run(const char* script, const char* inputs = nullptr) {
    return NativeLib::runScriptEngine(registry, handle, script, inputs);
  }
};

// The answer for a handle without an engine. It stays the same where failure kinds are tested,
// because the setting that adds them belongs to an engine and none was found.
constexpr const char* kUnknown = R"({"success":false,"error":"Unknown engine handle"})";

TEST_F(NativeLibTest, ChecksArgumentsInTheirOrderWithFixedTexts) {
  // Both callbacks answer 0, which means the end of the input for a read and success for a write.
  // They capture nothing, so they convert to plain function pointers.
  auto readNothing = [](void*, std::uint8_t*, std::int32_t) -> std::int32_t { return 0; };
  auto writeNothing = [](void*, const std::uint8_t*, std::int32_t) -> std::int32_t { return 0; };
  auto io = [&](std::int64_t engine, const char* script, const char* name, const char* mime, ReadCallback read,
                WriteCallback write) {
    return NativeLib::runScriptInputOutputCallbackEngine(registry, engine, script, nullptr, name, mime, nullptr, read,
                                                         write, nullptr);
  };
  // Several arguments are wrong at once here, which shows which check comes first: handle 0 with a
  // null script is answered as an unknown handle, not as a missing script.
  EXPECT_EQ(NativeLib::runScriptEngine(registry, 0, nullptr, nullptr), kUnknown);
  EXPECT_EQ(NativeLib::runScriptEngine(registry, -4, "text a", nullptr), kUnknown);
  EXPECT_EQ(run(nullptr), R"({"success":false,"error":"Script cannot be null"})");
  EXPECT_EQ(NativeLib::runScriptCallbackEngine(registry, 99, nullptr, nullptr, nullptr, nullptr), kUnknown);
  EXPECT_EQ(NativeLib::runScriptCallbackEngine(registry, handle, nullptr, nullptr, nullptr, nullptr),
            R"({"success":false,"error":"Script cannot be null"})");
  EXPECT_EQ(NativeLib::runScriptCallbackEngine(registry, handle, "text a", nullptr, nullptr, nullptr),
            R"({"success":false,"error":"Write callback cannot be null"})");
  // From here on, one more argument is made good at a time, which fixes the order as handle,
  // script, input name, read callback, write callback. A null media type is not refused: the call
  // that passes one is answered with the missing read callback.
  EXPECT_EQ(io(99, nullptr, nullptr, nullptr, nullptr, nullptr), kUnknown);
  EXPECT_EQ(io(handle, nullptr, nullptr, nullptr, nullptr, nullptr), R"({"success":false,"error":"Script cannot be null"})");
  EXPECT_EQ(io(handle, "text a", nullptr, "text/plain", readNothing, writeNothing),
            R"({"success":false,"error":"Input name cannot be null"})");
  EXPECT_EQ(io(handle, "text a", "in", nullptr, nullptr, nullptr),
            R"({"success":false,"error":"Read callback cannot be null"})");
  EXPECT_EQ(io(handle, "text a", "in", "text/plain", nullptr, nullptr),
            R"({"success":false,"error":"Read callback cannot be null"})");
  EXPECT_EQ(io(handle, "text a", "in", "text/plain", readNothing, nullptr),
            R"({"success":false,"error":"Write callback cannot be null"})");
}

// A thread with too little stack left is told so before anything runs; the system not telling
// (0) lets the run go on.
TEST(NativeLibStack, ACallWithTooLittleStackLeftIsRefusedWithTheNeed) {
  EXPECT_EQ(NativeLib::stackRefusal(0), std::nullopt);
  // The bound is inclusive: a thread with exactly the needed amount left may run.
  EXPECT_EQ(NativeLib::stackRefusal(NativeLib::kStackNeeded), std::nullopt);
  EXPECT_EQ(NativeLib::stackRefusal(8 << 20), std::nullopt);
  // The size left is rounded down to whole KiB: 200 * 1024 + 512 bytes is 200.5 KiB and is told as
  // 200.
  EXPECT_EQ(NativeLib::stackRefusal(200 * 1024 + 512),
            "The calling thread has 200 KiB of stack left; running a script needs at least 384 KiB");
}

TEST_F(NativeLibTest, RunsAnswerTheOutputInBase64OrTheEscapedError) {
  EXPECT_EQ(run("text {\"a\": 1}"),
            R"({"success":true,"result":")" + base64("{\"a\": 1}") +
                R"(","mimeType":"application/json","charset":"UTF-8","binary":false})");
  // An empty output is still a success, with an empty result and the same metadata.
  EXPECT_EQ(run("text "), R"({"success":true,"result":"","mimeType":"application/json","charset":"UTF-8","binary":false})");
  EXPECT_EQ(run("compile-error"), R"({"success":false,"error":"Unable to compile the script"})");
  // Every control character is escaped, so the answer stays one line; an escape-looking text is
  // not taken for one.
  EXPECT_EQ(run("fail a\"b\\n\nc\r\td\x01"), R"({"success":false,"error":"a\"b\\n\nc\r\td\u0001"})");
  EXPECT_EQ(run("fail  "), R"({"success":false,"error":"runtime_error:  "})");  // a blank message: the description
  // Valid UTF-8 comes out as it stands; every ill-formed sequence (a stray byte, a truncated or
  // overlong sequence, an encoded surrogate, one cut off at the end) becomes one U+FFFD.
  const struct {
    const char* message;
    // The number of replacement characters depends on how far a sequence could still have been
    // valid. C0 can start nothing, so C0 AF gives two; ED cannot be followed by A0, so ED A0 80
    // gives three; E2 82 is the proper start of a longer sequence and gives one.
    const char* answered;
  } texts[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
      {"key a\xFF!", "key a\xEF\xBF\xBD!"},
      {"x\xC3(", "x\xEF\xBF\xBD("},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"end \xE2\x82", "end \xEF\xBF\xBD"},
      // Escapes at both ends and side by side; DEL is plain.
      {"\"\x1F\x7F\\", "\\\"\\u001f\x7F\\\\"},
      {"\t\xC3\xA9\\\"", "\\t\xC3\xA9\\\\\\\""},
  };
  for (const auto& text : texts) {
    EXPECT_EQ(run((std::string("fail ") + text.message).c_str()), std::string(R"({"success":false,"error":")") + text.answered + "\"}")
        << text.message;
  }
}

// The answer's Base64 is encoded as the writer hands its bytes over, in pieces of any length (the
// fake writes 1, 2, 3, ... bytes at a time), past the answer's first room too; an output handed
// over as a stream (a deferred write) answers the same.
TEST_F(NativeLibTest, TheAnswerHoldsTheOutputWrittenInAnyPieces) {
  std::string content;
  // The index i % 9 stays within the nine characters of the literal, and i % 5 shifts the one
  // picked. The result is not plain ASCII throughout: at i = 34 it is '}' + 4, the byte 0x81, so
  // the output has to travel as bytes and not as text.
  for (int i = 0; i < 80; ++i) content += static_cast<char>("az09+/{}\\"[i % 9] + i % 5);
  for (const char* verb : {"text ", "handed "}) {
    // Growing the text one byte at a time from 0 to 80 brings up all three remainders of a
    // division by 3, and so Base64 endings with no, one and two padding characters.
    for (std::size_t size = 0; size <= content.size(); ++size) {
      const std::string text = content.substr(0, size);
      EXPECT_EQ(run((verb + text).c_str()), R"({"success":true,"result":")" + base64(text) +
                                                R"(","mimeType":"application/json","charset":"UTF-8","binary":false})")
          << verb << size;
    }
  }
  // Neighbouring sizes cross the edge of a Base64 group: 311 and 312 bytes both encode to 416
  // characters, the first with padding, while 313 bytes start another group and need 420. The
  // large sizes repeat this on outputs that have to grow well past a small buffer.
  for (const std::size_t size : {311, 312, 313, 314, 12215, 12216, 12217, 12218, 16383, 16384, 100000, 100001, 100002}) {
    const std::string answer = run(("repeat " + std::to_string(size)).c_str());
    EXPECT_EQ(answer, R"({"success":true,"result":")" + base64(std::string(size, 'x')) +
                          R"(","mimeType":"application/json","charset":"UTF-8","binary":false})")
        << size;
  }
}

TEST_F(NativeLibTest, HandlesStartAtOneAndAreNeverReused) {
  EngineRegistry fresh;
  const auto runtime = std::make_shared<const ScriptRuntime>(engine);
  EXPECT_EQ(fresh.add(runtime), 1);
  EXPECT_EQ(fresh.add(runtime), 2);
  NativeLib::destroyEngine(fresh, 2);
  NativeLib::destroyEngine(fresh, 2);   // twice is harmless
  NativeLib::destroyEngine(fresh, 77);  // unknown: nothing happens
  EXPECT_EQ(NativeLib::runScriptEngine(fresh, 2, "text a", nullptr), kUnknown);
  // Number 2 has been given up, yet the next handle is 3. A host that still holds the old 2 is
  // thus told it is unknown and cannot reach an engine added later.
  EXPECT_EQ(fresh.add(runtime), 3);
  EXPECT_EQ(NativeLib::createEngineWithResolver(fresh, nullptr, nullptr), 0);  // refused before any handle is used
  // The refused creation above took no number, so the count goes on from 3 to 4.
  EXPECT_EQ(fresh.add(runtime), 4);

  // Starting at the largest handle leaves room for exactly one engine. The next add throws instead
  // of overflowing into a negative number, and so does the one after it.
  EngineRegistry nearlyFull(LLONG_MAX);
  EXPECT_EQ(nearlyFull.add(runtime), LLONG_MAX);
  EXPECT_THROW(nearlyFull.add(runtime), std::runtime_error);
  EXPECT_THROW(nearlyFull.add(runtime), std::runtime_error);  // stays exhausted
}

TEST_F(NativeLibTest, InputsObjectBecomesBindings) {
  struct Case {
    std::string inputs;
    // A listing line reads name|media type|charset|properties, with "-" for a missing media type
    // and UTF-8 for a missing charset. Properties come out ordered by name, whatever their order
    // in the input, and 9223372036854775808, one above the largest signed 64-bit number, keeps its
    // digits. Error texts are written as they look inside the JSON answer, with their quotes
    // already escaped.
    std::string answer;  // the "inputs" listing, or "!" and the error message
  } cases[] = {
      {"", ""},
      {"  \n", ""},
      {"{}", ""},
      {R"({"a": {"mimeType": "text/plain"}})", ""},  // neither content nor stream: skipped
      {R"({"a": {"content": ")" + base64("x") + R"("}})", "a|-|UTF-8|\n"},
      {R"({"a": {"content": "", "mimeType": "application/json", "charset": "utf-16le",
               "properties": {"s": "t", "b": true, "i": 3, "f": 1.5, "big": 9223372036854775808}}})",
       "a|application/json|UTF-16LE|b=true;big=9223372036854775808;f=1.5;i=3;s=t;\n"},
      {R"({"a": {"content": "", "properties": null}, "b": {"content": "", "mimeType": 5}})", "a|-|UTF-8|\nb|5|UTF-8|\n"},
      {R"({"a": {"content": "", "properties": {"k": null}}})", "!properties values cannot be null (key 'k')"},
      {R"({"a": {"content": "", "properties": {"k": [1]}}})",
       "!properties values must be primitive (string/number/boolean) (key 'k')"},
      {R"({"a": {"content": "", "charset": "no-such-set"}})", "!Unknown charset 'no-such-set' for input 'a'"},
      // Members of the wrong kind are named with what was given.
      {R"({"a": 7})", "!Input 'a' must be an object, not a number"},
      {R"({"a": {"content": 5}})", "!Input 'a': \\\"content\\\" must be a string, not a number"},
      {R"({"a": {"content": null}})", "!Input 'a': \\\"content\\\" must be a string, not null"},
      {R"({"a": {"content": "", "properties": [1]}})", "!Input 'a': \\\"properties\\\" must be an object, not an array"},
      {R"({"a": {"streamHandle": 12}})", "!Input 'a': \\\"streamHandle\\\" must be a string, not a number"},
      {R"([1])", "!The inputs must be an object, not an array"},
      {R"({"a": {"content": "", "streamHandle": "12"}})", "!Invalid streamHandle 12 for input 'a'"},
      {R"({"a": {"streamHandle": "12x"}})", "!Input 'a': \\\"streamHandle\\\" must be a whole number, not \\\"12x\\\""},
      {"{\"a\": {\"content\": \"\"},\n \"b\": {\"content\": \"\" \"mimeType\": 5}}",
       "!The inputs are not well-formed JSON: unexpected character '\\\"' at line 2, column 22, in input 'b'"},
  };
  for (const Case& c : cases) {
    const std::string answer = run("inputs", c.inputs.c_str());
    // The marker is cut off before the comparison; what follows it is the whole message, so a
    // change in wording fails the test.
    if (c.answer.starts_with("!")) {
      EXPECT_EQ(answer, R"({"success":false,"error":")" + c.answer.substr(1) + "\"}") << c.inputs;
    } else {
      EXPECT_EQ(answer, R"({"success":true,"result":")" + base64(c.answer) +
                            R"(","mimeType":"application/json","charset":"UTF-8","binary":false})")
          << c.inputs;
    }
  }
  // Texts that neither the parser nor the decoder takes.
  for (const char* refused : {"{", "[1]", R"({"a": 1})", R"({"a": {"content": 1}})",
                              R"({"a": {"content": "eA= ="}})", R"({"a": {"content": "eA==\n"}})"}) {
    // Just the start of the answer is compared, as the messages differ. In the last text the \n
    // stands in a raw string and is a JSON escape, so the JSON is well-formed and it is the Base64
    // decoder that meets a line break after the padding.
    EXPECT_TRUE(run("inputs", refused).starts_with(R"({"success":false,"error":")")) << refused;
  }
  // Given as b, then a, the inputs reach the engine as a, then b: they are ordered by name and not
  // by their place in the text.
  run("inputs", R"({"b": {"content": ""}, "a": {"content": ""}})");
  EXPECT_EQ(engine->lastInputs(), (std::vector<std::string>{"a", "b"}));

  // An entry is read in place, whatever its members nest; a text member written from a nested
  // value is refused beyond 64 levels.
  const auto nested = [](int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
  // The member "extra" is not one that gets written out as text, so 200000 levels in it do no
  // harm. The helper puts the brackets around a 1: nested(2) is [[1]].
  const std::string deepExtra = R"({"a": {"content": "", "extra": )" + nested(200000) + "}}";
  EXPECT_EQ(run("inputs", deepExtra.c_str()),
            R"({"success":true,"result":")" + base64("a|-|UTF-8|\n") +
                R"(","mimeType":"application/json","charset":"UTF-8","binary":false})");
  // The limit is inclusive: 64 levels are still written out as the media type's text, brackets and
  // all.
  EXPECT_EQ(run("inputs", (R"({"a": {"content": "", "mimeType": )" + nested(64) + "}}").c_str()),
            R"({"success":true,"result":")" + base64("a|" + nested(64) + "|UTF-8|\n") +
                R"(","mimeType":"application/json","charset":"UTF-8","binary":false})");
  EXPECT_EQ(run("inputs", (R"({"a": {"content": "", "mimeType": )" + nested(200000) + "}}").c_str()),
            R"({"success":false,"error":"The member 'mimeType' nests too deeply"})");
}

TEST_F(NativeLibTest, ANumberUnderTimeOutIsTheRunsTimeLimit) {
  struct Case {
    // A plain pointer lets a row stand for a call without any inputs, which a std::string could
    // not express.
    const char* inputs;
    // The limit the engine should have been given, with -1 where the inputs set none. Numbers too
    // large for a signed 64-bit value end at INT64_MAX, as 18446744073709551615 and 1e300 do, and
    // a floating-point spelling is accepted if it is whole: 5e2 becomes 500.
    std::int64_t maxTime;
    const char* answer;  // the "inputs" listing, or "!" and the error message
  } cases[] = {
      {nullptr, -1, ""},
      {R"({"timeOut": 1500})", 1500, ""},
      {R"({"timeOut": 1500, "a": {"content": ""}})", 1500, "a|-|UTF-8|\n"},
      {R"({"timeOut": -1})", -1, ""},
      {R"({"timeOut": 0})", 0, ""},
      {R"({"timeOut": 18446744073709551615})", INT64_MAX, ""},
      {R"({"timeOut": 5e2})", 500, ""},
      {R"({"timeOut": 1e300})", INT64_MAX, ""},
      // Any other value keeps the member an input.
      {R"({"timeOut": {"content": ""}})", -1, "timeOut|-|UTF-8|\n"},
      {R"({"timeOut": 2.5})", -1, "!\\\"timeOut\\\" must be a whole number of milliseconds, not 2.5"},
  };
  for (const Case& c : cases) {
    const std::string answer = run("inputs", c.inputs);
    if (c.answer[0] == '!') {
      EXPECT_EQ(answer, R"({"success":false,"error":")" + std::string(c.answer + 1) + "\"}") << c.inputs;
      // A refused call has no run whose limit could be compared, so the maxTime of such a row is
      // not looked at.
      continue;
    }
    EXPECT_EQ(answer, R"({"success":true,"result":")" + base64(c.answer) +
                          R"(","mimeType":"application/json","charset":"UTF-8","binary":false})")
        << (c.inputs ? c.inputs : "null");
    EXPECT_EQ(engine->lastMaxTime(), c.maxTime) << (c.inputs ? c.inputs : "null");
  }
}

// What a write callback received, and what it is to answer: 0 lets the output go on, another value
// makes the call fail.
struct Written {
  std::vector<std::int32_t> chunks;
  std::string bytes;
  std::int32_t answer = 0;
};

// The bytes are copied during the call, so nothing here depends on how long the caller keeps its
// buffer. The length is recorded apart from them because some tests check how the output was cut
// up.
std::int32_t recordChunk(void* user, const std::uint8_t* bytes, std::int32_t length) {
  auto& written = *static_cast<Written*>(user);
  written.chunks.push_back(length);
  written.bytes.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  return written.answer;
}

TEST_F(NativeLibTest, OutputReachesTheWriteCallbackInChunks) {
  Written written;
  EXPECT_EQ(NativeLib::runScriptCallbackEngine(registry, handle, "repeat 20000", nullptr, recordChunk, &written),
            R"({"success":true,"mimeType":"application/json","charset":"UTF-8","binary":false})");
  // Chunks are filled to 8192 bytes and the rest follows: 8192 + 8192 + 3616 = 20000.
  EXPECT_EQ(written.chunks, (std::vector<std::int32_t>{8192, 8192, 3616}));
  EXPECT_EQ(written.bytes, std::string(20000, 'x'));

  Written empty;
  NativeLib::runScriptCallbackEngine(registry, handle, "text ", nullptr, recordChunk, &empty);
  // An output without bytes does not call the callback at all, not even with a length of 0.
  EXPECT_TRUE(empty.chunks.empty());

  Written refusing;
  refusing.answer = 7;
  EXPECT_EQ(NativeLib::runScriptCallbackEngine(registry, handle, "repeat 20000", nullptr, recordChunk, &refusing),
            R"({"success":false,"error":"Write callback returned error: 7"})");
  // The first refusal ends the writing: of the three chunks this output would need, one was
  // offered.
  EXPECT_EQ(refusing.chunks.size(), 1u);

  EXPECT_EQ(NativeLib::runScriptCallbackEngine(registry, handle, "fail no", nullptr, recordChunk, &written),
            R"({"success":false,"error":"no"})");
}

// A "content" is read where the host's text holds it: every length, with and without padding, reads
// as its bytes through the answering call and the write-callback call, and a text the decoder
// refuses fails saying what is wrong and at which character, wherever the flaw is.
TEST_F(NativeLibTest, Base64ContentReadsAsItsBytesThroughEveryCall) {
  std::string long1000;
  // The characters run from '!' to 'z' and start over after 90, so a piece that is lost or swapped
  // shows in the comparison.
  for (int i = 0; i < 1000; ++i) long1000 += static_cast<char>('!' + i % 90);
  for (const std::string& text : {std::string(), std::string("x"), std::string("xy"), std::string("xyz"),
                                  std::string("hello, world"), long1000}) {
    const std::string padded = base64(text);
    // Where the text has no '=', find returns npos and substr keeps the whole string, so such a
    // content is simply tried twice. For "x" the two forms are eA== and eA.
    for (const std::string& content : {padded, padded.substr(0, padded.find('='))}) {
      const std::string inputs = R"({"a": {"content": ")" + content + R"("}})";
      // The output is encoded anew, so the answer has the padded form even if the input came
      // without padding.
      EXPECT_EQ(run("echo a", inputs.c_str()), R"({"success":true,"result":")" + padded +
                                                   R"(","mimeType":"application/json","charset":"UTF-8","binary":false})")
          << content;
      Written written;
      NativeLib::runScriptCallbackEngine(registry, handle, "echo a", inputs.c_str(), recordChunk, &written);
      EXPECT_EQ(written.bytes, text) << content;
    }
  }
  const std::pair<std::string, std::string> refused[] = {
      {"Q", "it ends at offset 1 with a single character of its last group of four"},
      {"QUJDREVG-kdISUpL", "'-' at offset 8 is not a Base64 character"},
      {"QUJDREVGRkdISUpLT", "it ends at offset 17 with a single character of its last group of four"},
      {"QUJDREVGRkdI=UpL", "'=' at offset 12 is padding where its group of four has fewer than two characters"},
      {"QUJD\u00e9EVG", "'\u00e9' at offset 4 is not a Base64 character"},
      {"QUJDRA=x", "'x' at offset 7 stands where the second '=' of its group must"},
      {"QUJDRA=", "it ends at offset 7 without the second '=' of its last group"},
      {"QUJDRA==QQ", "'Q' at offset 8 follows the padding that ends it"},
      {"QUJD\\u0001", "control character U+0001 at offset 4 is not a Base64 character"},
  };
  for (const auto& [content, reason] : refused) {
    const std::string inputs = R"({"a": {"content": ")" + content + R"("}})";
    const std::string answer = R"({"success":false,"error":"Input 'a': \"content\" is not Base64: )" + reason + "\"}";
    EXPECT_EQ(run("echo a", inputs.c_str()), answer) << content;
    Written written;
    EXPECT_EQ(NativeLib::runScriptCallbackEngine(registry, handle, "echo a", inputs.c_str(), recordChunk, &written), answer)
        << content;
  }
}

// A host input of `size` bytes ('a' + i % 26) delivered in reads of at most `step` bytes; then
// `last` is answered (0: the end).
struct HostInput {
  std::size_t size = 0;
  std::int32_t step = 8192;
  std::int32_t last = 0;
  std::size_t at = 0;
  // Atomic because the input is fed from a thread of its own while the test reads the count.
  std::atomic<int> calls{0};
};

// A read delivers the smallest of what is left, the step and the buffer's capacity. The letters
// are computed from the position in the whole input, so they go on across reads: after a first
// read of 3000 bytes the next one starts with 'a' + 3000 % 26, which is 'k'.
std::int32_t readHostInput(void* user, std::uint8_t* buffer, std::int32_t capacity) {
  auto& input = *static_cast<HostInput*>(user);
  ++input.calls;
  // Once the bytes are used up, further calls get the same final answer, be it the end or an
  // error. With a size of 0 this is already the first answer.
  if (input.at >= input.size) return input.last;
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>({input.size - input.at,
                                                                      static_cast<std::size_t>(input.step),
                                                                      static_cast<std::size_t>(capacity)}));
  for (std::int32_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>('a' + (input.at + i) % 26);
  input.at += static_cast<std::size_t>(count);
  return count;
}

// The read and the write callback share one user pointer, so the state of both sides is kept in
// one object, from which pipedRead and pipedWrite each pick their part.
struct Piped {
  HostInput input;
  Written output;
};

std::int32_t pipedRead(void* user, std::uint8_t* buffer, std::int32_t capacity) {
  return readHostInput(&static_cast<Piped*>(user)->input, buffer, capacity);
}
std::int32_t pipedWrite(void* user, const std::uint8_t* bytes, std::int32_t length) {
  return recordChunk(&static_cast<Piped*>(user)->output, bytes, length);
}

TEST_F(NativeLibTest, OneInputIsPipedFromTheReadCallback) {
  auto pipe = [&](Piped& piped, const char* script, const char* inputs = nullptr, const char* mimeType = "text/plain") {
    return NativeLib::runScriptInputOutputCallbackEngine(registry, handle, script, inputs, "in", mimeType, nullptr,
                                                         pipedRead, pipedWrite, &piped);
  };
  const std::string ok = R"({"success":true,"mimeType":"application/json","charset":"UTF-8","binary":false})";

  Piped big;
  big.input.size = 5 * 1024 * 1024;
  // Reads of 3000 bytes do not line up with the 8192-byte buffer, so 5 MiB take 1748 reads, the
  // last of them short, and input and output are cut at different places.
  big.input.step = 3000;
  EXPECT_EQ(pipe(big, "echo in"), ok);
  ASSERT_EQ(big.output.bytes.size(), big.input.size);
  // Position 26 * 1000 + 3 is three letters into a round of the alphabet, hence 'd'. A byte lost
  // or doubled before it would shift the letter.
  EXPECT_EQ(big.output.bytes[26 * 1000 + 3], 'd');

  Piped empty;
  EXPECT_EQ(pipe(empty, "echo in"), ok);
  EXPECT_TRUE(empty.output.bytes.empty());

  Piped failing;  // 100 bytes, then -1: the output is complete, the answer is the read error
  failing.input.size = 100;
  failing.input.last = -1;
  // The raw string has the delimiter t because the message ends in a parenthesis followed by a
  // quote, which would close a plain raw string too early.
  EXPECT_EQ(pipe(failing, "echo in"), R"t({"success":false,"error":"Input read callback signalled an error (returned -1)"})t");
  EXPECT_EQ(failing.output.bytes.size(), 100u);

  // With no bytes to deliver, the first read answers the wrong length at once. 8193 is one more
  // than the buffer holds; -2 falls under the same message, while -1 is the agreed error signal
  // with a message of its own.
  for (std::int32_t wrong : {8193, -2}) {
    Piped outOfRange;
    outOfRange.input.last = wrong;
    EXPECT_EQ(pipe(outOfRange, "echo in"), R"({"success":false,"error":"Input read callback returned out-of-range length )" +
                                               std::to_string(wrong) + R"t( (max 8192)"})t");
  }

  Piped unread;  // the script never reads the input: the feeder, blocked on the full pipe, is stopped
  unread.input.size = 1024 * 1024;
  // The call succeeds although its input was left unread, and it has to return at all: a feeder
  // still waiting for room in the pipe would hang the test here.
  EXPECT_EQ(pipe(unread, "text done"), ok);
  EXPECT_EQ(unread.output.bytes, "done");

  Piped replacing;  // the piped input replaces an entry of its name
  EXPECT_EQ(pipe(replacing, "inputs", R"({"in": {"content": "eA=="}, "other": {"content": ""}})"), ok);
  // The listing shows text/plain for "in", the type given for the piped input, while the entry of
  // that name in the inputs had none. The other entry is kept.
  EXPECT_EQ(replacing.output.bytes, "in|text/plain|UTF-8|\nother|-|UTF-8|\n");

  Piped untyped;  // no media type: the input has none, for the script's directive to give
  EXPECT_EQ(pipe(untyped, "inputs", nullptr, nullptr), ok);
  EXPECT_EQ(untyped.output.bytes, "in|-|UTF-8|\n");

  Piped invalid;  // an inputs text that is no JSON: the read callback is never called
  EXPECT_TRUE(pipe(invalid, "echo in", "{").starts_with(R"({"success":false,"error":")"));
  // The inputs are parsed before the piping begins, so a host loses none of its input to a call
  // that fails this early.
  EXPECT_EQ(invalid.input.calls.load(), 0);
}

TEST_F(NativeLibTest, APipedInputIsOpenOnlyToTheCallThatMadeIt) {
  // Another call's live session is refused to this call's inputs object.
  const std::int64_t other = InputStreamSession::add(std::make_shared<InputStreamSession>("text/plain", "UTF-8"));
  Piped piped;
  piped.input.size = 10;
  const std::string inputs = R"({"stolen": {"streamHandle": ")" + std::to_string(other) + R"("}})";
  // The handle in the inputs belongs to a session that is really open, yet the answer is the one
  // for an invalid handle, so the caller does not learn that it exists.
  EXPECT_EQ(NativeLib::runScriptInputOutputCallbackEngine(registry, handle, "echo stolen", inputs.c_str(), "in",
                                                          "text/plain", nullptr, pipedRead, pipedWrite, &piped),
            R"({"success":false,"error":"Invalid streamHandle )" + std::to_string(other) + R"( for input 'stolen'"})");
  // Sessions are added and closed through the class and not through the fixture's registry, so
  // this one would outlive the test if it were not closed.
  InputStreamSession::close(other);
}

// Three callbacks that need no state: a write that fails with 7, a read that signals an error, and
// a read that is at its end from the start.
std::int32_t refusingWrite(void*, const std::uint8_t*, std::int32_t) { return 7; }
std::int32_t failingRead(void*, std::uint8_t*, std::int32_t) { return -1; }
std::int32_t emptyRead(void*, std::uint8_t*, std::int32_t) { return 0; }

// An engine made to name failure kinds adds "kind" to every failed answer of every run function:
// "call" for a call refused before the script compiles, "compile", and "run" for all after. The
// engine of the fixture answers the same bytes without it, and an unknown handle, of no engine,
// names none.
TEST_F(NativeLibTest, AnEngineThatNamesFailureKindsNamesThemInEveryFailedAnswer) {
  // Both runtimes share one fake engine and differ in the last argument, which turns the failure
  // kinds on. Any difference between their answers thus comes from that setting.
  const std::int64_t naming = registry.add(std::make_shared<const ScriptRuntime>(engine, std::nullopt, true));
  Written written;
  // These helpers do not run anything yet; they return a function of the handle, so that one row
  // of the table can be run against both engines.
  auto engineCall = [this](const char* script, const char* inputs = nullptr) {
    return [this, script, inputs](std::int64_t id) { return NativeLib::runScriptEngine(registry, id, script, inputs); };
  };
  // The record is captured by reference and gathers the output of several runs. It has to outlive
  // the returned functions, and its content is not compared in this test.
  auto callbackCall = [this, &written](const char* script, const char* inputs = nullptr,
                                       WriteCallback write = recordChunk) {
    return [this, &written, script, inputs, write](std::int64_t id) {
      return NativeLib::runScriptCallbackEngine(registry, id, script, inputs, write, &written);
    };
  };
  auto pipedCall = [this, &written](const char* script, const char* inputs = nullptr, ReadCallback read = emptyRead,
                                    const char* name = "in") {
    return [this, &written, script, inputs, read, name](std::int64_t id) {
      return NativeLib::runScriptInputOutputCallbackEngine(registry, id, script, inputs, name, "text/plain", nullptr,
                                                           read, recordChunk, &written);
    };
  };
  const char* notAnEntry = R"({"a": 1})";
  const std::string wrongEntry = "Input 'a' must be an object, not a number";
  // The kind tells how far a call got. Content that is not Base64 counts as "call", since it is
  // refused before the script compiles, whereas a failing read or write callback counts as "run",
  // though the script itself did nothing wrong.
  const struct {
    std::function<std::string(std::int64_t)> call;
    std::string error;
    const char* kind;
  } failures[] = {
      {engineCall(nullptr), "Script cannot be null", "call"},
      {engineCall("echo a", notAnEntry), wrongEntry, "call"},
      {engineCall("echo a", R"({"a": {"content": "Q"}})"),
       R"(Input 'a': \"content\" is not Base64: it ends at offset 1 with a single character of its last group of four)",
       "call"},
      {engineCall("compile-error"), "Unable to compile the script", "compile"},
      {engineCall("fail boom"), "boom", "run"},
      {callbackCall(nullptr), "Script cannot be null", "call"},
      {callbackCall("text a", nullptr, nullptr), "Write callback cannot be null", "call"},
      {callbackCall("echo a", notAnEntry), wrongEntry, "call"},
      {callbackCall("compile-error"), "Unable to compile the script", "compile"},
      {callbackCall("fail boom"), "boom", "run"},
      {callbackCall("text a", nullptr, refusingWrite), "Write callback returned error: 7", "run"},
      {pipedCall("text a", nullptr, emptyRead, nullptr), "Input name cannot be null", "call"},
      {pipedCall("text a", nullptr, nullptr), "Read callback cannot be null", "call"},
      {pipedCall("echo in", notAnEntry), wrongEntry, "call"},
      {pipedCall("compile-error"), "Unable to compile the script", "compile"},
      {pipedCall("fail boom"), "boom", "run"},
      {pipedCall("echo in", nullptr, failingRead), "Input read callback signalled an error (returned -1)", "run"},
  };
  for (const auto& failure : failures) {
    // Without the setting, the answer must end right after the error text; with it, the same text
    // is followed by the kind and nothing else changes.
    EXPECT_EQ(failure.call(handle), R"({"success":false,"error":")" + failure.error + R"("})");
    EXPECT_EQ(failure.call(naming),
              R"({"success":false,"error":")" + failure.error + R"(","kind":")" + failure.kind + R"("})");
  }
  // A success names no kind, so here both engines answer the same bytes.
  EXPECT_EQ(engineCall("text a")(naming), engineCall("text a")(handle));
  EXPECT_EQ(callbackCall("text a")(naming),
            R"({"success":true,"mimeType":"application/json","charset":"UTF-8","binary":false})");
  EXPECT_EQ(engineCall("text a")(99), kUnknown);

  // A thread short of stack is refused before anything runs: a call's failure too.
  struct Call {
    // A pthread body takes a single untyped pointer, so the arguments and the place for the answer
    // travel together. The registry is pointed to, not copied, because the handle is known to that
    // one.
    EngineRegistry* registry;
    std::int64_t id;
    std::string answer;
  } shortOfStack{&registry, naming, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // With 256 KiB in all, the thread is below the 384 KiB a run needs before it has used any.
  // std::thread offers no way to set the size, hence the POSIX calls.
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  const auto body = [](void* argument) -> void* {
    auto* call = static_cast<Call*>(argument);
    call->answer = NativeLib::runScriptEngine(*call->registry, call->id, "text a", nullptr);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &shortOfStack), 0);
  // The answer is written by the other thread and may be read once this has returned.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  // Only the two ends are compared: the number of KiB between them depends on how much stack the
  // thread has used by then.
  EXPECT_TRUE(shortOfStack.answer.starts_with(R"({"success":false,"error":"The calling thread has )")) << shortOfStack.answer;
  EXPECT_TRUE(shortOfStack.answer.ends_with(R"( KiB","kind":"call"})")) << shortOfStack.answer;
}

TEST_F(NativeLibTest, DestroyWaitsForRunningCallsAndRefusesNewOnes) {
  std::vector<std::thread> runs;
  // Sized before the threads start, so that each can write its own element without the vector
  // moving underneath them.
  std::vector<std::string> answers(16);
  // The index is captured by value, since the loop goes on changing i while the threads start.
  for (int i = 0; i < 16; ++i) runs.emplace_back([&, i] { answers[i] = run("gate"); });
  // All sixteen runs must be inside the engine before the destroyer starts; one that came later
  // would be answered with an unknown handle.
  engine->awaitEntered(16);

  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    NativeLib::destroyEngine(registry, handle);
    destroyed = true;
  });
  // New runs are refused at once while the destroyer waits for the sixteen.
  while (run("text late") != kUnknown) std::this_thread::yield();
  // The gate is still shut, so the sixteen runs are unfinished and the destroyer must still be
  // waiting. Opening the gate any earlier would take the meaning out of this check.
  EXPECT_FALSE(destroyed.load());

  // The runs can finish from here on, and the destroyer with them. Joining it before the gate
  // opens would block for good, as it waits for runs that wait for the gate.
  engine->openGate();
  for (auto& t : runs) t.join();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  for (const std::string& answer : answers) {
    // The runs that were under way ended as usual; the destruction did not cut them off or turn
    // them into errors.
    EXPECT_EQ(answer, R"({"success":true,"result":")" + base64("done") +
                          R"(","mimeType":"application/json","charset":"UTF-8","binary":false})");
  }
  EXPECT_EQ(run("text x"), kUnknown);
}

// A file extension finds the media type of the first built-in format that lists it, in any case and
// only with its dot; an unknown extension, a null one and a handle of no engine find none.
TEST_F(NativeLibTest, AnExtensionFindsTheMediaTypeOfItsFormat) {
  // The match is on the whole extension: ".cvl" is found but its beginning ".cv" is not, and
  // "json" without its dot finds nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {".json", "application/json"},
      {".JSON", "application/json"},
      {".cvl", "application/cv"},
      {".properties", "text/x-host-properties"},
      {".multipart", "multipart/form-data"},
      {".bin", "application/octet-stream"},
      {"json", std::nullopt},
      {".cv", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [extension, mediaType] : cases) {
    EXPECT_EQ(NativeLib::mediaTypeOfExtension(registry, handle, extension), mediaType) << extension;
  }
  EXPECT_EQ(NativeLib::mediaTypeOfExtension(registry, handle, nullptr), std::nullopt);
  // The fixture has registered one engine, so the number after its handle belongs to none.
  EXPECT_EQ(NativeLib::mediaTypeOfExtension(registry, handle + 1, ".json"), std::nullopt);
}

TEST(NativeLibCString, CopiesAreNulTerminatedMallocBlocks) {
  // The copy belongs to the caller and is released with std::free, not with delete, which lets a C
  // host free it as well.
  char* copy = NativeLib::toUnmanagedCString("h\xC3\xA9");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "h\xC3\xA9");
  std::free(copy);
}

}  // namespace
}  // namespace corvane::lib
