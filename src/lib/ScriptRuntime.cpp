#include "lib/ScriptRuntime.h"

#include <nlohmann/json.hpp>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/exception/IOException.h"
#include "core/exception/OutOfMemoryExceptions.h"
#include "core/io/Base64TextSeekableStream.h"
#include "core/io/SeekableStream.h"
#include "core/util/BinaryHelper.h"
#include "lib/CallTextFlaws.h"
#include "lib/InputStreamSession.h"
#include "lib/InputsScanner.h"
#include "lib/Isolate.h"
#include "lib/ResultTexts.h"
#include "platform/charset/Charset.h"

namespace corvane::lib {
namespace {

using Json = nlohmann::json;

std::string memberOf(const std::string& input, const char* key) { return "Input '" + input + "': \"" + key + "\""; }

// The bytes of an input's Base64 text, strict: padding optional, no other character (no blanks).
std::vector<std::uint8_t> decodeContent(std::string_view text, const std::string& input) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  core::Base64Decoder decoder;
  try {
    decoder.feed(text, bytes);
    decoder.finish(bytes);
  } catch (const core::Base64DecodingError& error) {
    throw std::runtime_error(memberOf(input, "content") + " is not Base64: " + base64ContentFlaw(text, error));
  }
  return bytes;
}

const platform::Charset& charsetNamed(const std::string& name, const std::string& input) {
  const platform::Charset* charset = platform::Charset::forName(name);
  if (!charset) throw std::runtime_error("Unknown charset '" + name + "' for input '" + input + "'");
  return *charset;
}

// The value as the kind asked for; another kind fails naming what was given: "Input 'x': "content"
// must be a string, not a number".
template <class T>
const T& asKind(const Json& value, const std::string& what, const char* kind) {
  if (const T* typed = value.get_ptr<const T*>()) return *typed;
  const std::string given = value.type_name();
  const char* article = value.is_null() ? "" : value.is_object() || value.is_array() ? "an " : "a ";
  throw std::runtime_error(what + " must be " + kind + ", not " + article + given);
}

// The milliseconds of the time-limit member, a whole number in any JSON form (5e2 too); one beyond
// 64 bits is as good as none.
std::int64_t timeLimitOf(const Json& value) {
  if (value.is_number_unsigned()) {
    const std::uint64_t millis = value.get<std::uint64_t>();
    return millis > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(millis);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const double millis = value.get<double>();
  // Whole without std::trunc, which the library would take from libm at load time where the
  // compiler calls it rather than expanding it: every double beyond 2^63 is whole.
  if (std::isfinite(millis)) {
    if (millis >= 0x1p63) return INT64_MAX;
    if (millis <= -0x1p63) return INT64_MIN;
    const auto whole = static_cast<std::int64_t>(millis);
    if (static_cast<double>(whole) == millis) return whole;
  }
  throw std::runtime_error(std::string("\"") + ScriptRuntime::kTimeLimitMember +
                           "\" must be a whole number of milliseconds, not " + value.dump());
}

// Whether the value nests at most `limit` arrays and objects deep, counted without recursion.
bool nestsAtMost(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    if (depth == limit) return false;
    for (const Json& member : *at) pending.emplace_back(&member, depth + 1);
  }
  return true;
}

// A member's text: a string as it stands, any other kind in its JSON form (whose writing recurses,
// so a deeply nested one is refused).
std::optional<std::string> textMember(const Json::object_t& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || found->second.is_null()) return std::nullopt;
  if (found->second.is_string()) return found->second.get<std::string>();
  if (!nestsAtMost(found->second, 64)) throw std::runtime_error(std::string("The member '") + key + "' nests too deeply");
  return found->second.dump();
}

runtime::BindingProperties parseJsonProperties(const Json::object_t& object) {
  runtime::BindingProperties properties;
  for (const auto& [key, value] : object) {
    if (value.is_null()) throw std::runtime_error("properties values cannot be null (key '" + key + "')");
    if (value.is_object() || value.is_array()) {
      throw std::runtime_error("properties values must be primitive (string/number/boolean) (key '" + key + "')");
    }
    if (value.is_string()) {
      properties.emplace(key, value.get<std::string>());
    } else if (value.is_boolean()) {
      properties.emplace(key, value.get<bool>());
    } else if (value.is_number_float()) {
      properties.emplace(key, model::Number::fromDouble(value.get<double>()));
    } else {
      properties.emplace(key, model::Number::parse(std::string_view(value.dump())));  // exact, any size
    }
  }
  return properties;
}

std::int64_t parseStreamHandle(const std::string& text, const std::string& input) {
  std::int64_t handle = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, handle);
  if (text.empty() || error != std::errc() || stop != end) {
    throw std::runtime_error(memberOf(input, "streamHandle") + " must be a whole number, not \"" + text + "\"");
  }
  return handle;
}

// A malloc'd text that grows as the output comes. Past its first small room it moves once into a
// block larger than any the allocator keeps in its heap (glibc maps every block beyond 32 MiB,
// and its freeing leaves the allocator's thresholds as they are), whose pages are taken only as
// they are written and which grows further by remapping: no copy of a large answer, nor heap
// pages left behind by its growth. Handed over, a large text is shrunk to its size in place.
class AnswerBuilder {
 public:
  AnswerBuilder() { reserve(kFirstRoom); }
  ~AnswerBuilder() { std::free(data_); }
  AnswerBuilder(const AnswerBuilder&) = delete;
  AnswerBuilder& operator=(const AnswerBuilder&) = delete;

  // Room for `count` more characters, taken with commit.
  char* room(std::size_t count) {
    reserve(size_ + count + 1);
    if (size_ + count + 1 > populated_) populate(size_ + count + 1);
    return data_ + size_;
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_); }
  void append(std::string_view text) { commit(std::copy(text.begin(), text.end(), room(text.size()))); }
  AnswerText finish() {
    *room(0) = '\0';
    if (capacity_ > kSmallRoom) {
      if (char* fitted = static_cast<char*>(std::realloc(data_, size_ + 1))) data_ = fitted;
    }
    return AnswerText(std::exchange(data_, nullptr));
  }

 private:
  // A small answer fits the first room; one past it takes the small room, then the large one.
  static constexpr std::size_t kFirstRoom = 512;
  static constexpr std::size_t kSmallRoom = 16384;
  static constexpr std::size_t kLargeRoom = (std::size_t{32} << 20) + 65536;

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    if (capacity_ == 0) {
      capacity = std::max(capacity, kFirstRoom);
    } else if (capacity_ < kSmallRoom) {
      capacity = std::max(capacity, kSmallRoom);
    } else if (capacity_ < kLargeRoom) {
      capacity = std::max(capacity, kLargeRoom);
    } else {
      capacity = std::max(capacity, capacity_ + capacity_ / 2);
    }
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }

  // The large block's pages are taken a stretch at a time ahead of the writing, in one call each
  // rather than a fault a page; where the system lacks the call they are taken as they are written.
  void populate(std::size_t end) {
    if (capacity_ < kLargeRoom) {
      populated_ = capacity_;
      return;
    }
    const std::size_t upTo = std::min(capacity_, std::max(end, populated_ + kStretch));
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    const auto from = (reinterpret_cast<std::uintptr_t>(data_ + populated_) + kPage - 1) & ~(kPage - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(data_ + upTo) & ~(kPage - 1);
    if (populating_ && to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) {
      populating_ = false;
    }
#endif
    populated_ = upTo;
  }

  static constexpr std::size_t kStretch = std::size_t{256} << 10;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t populated_ = 0;
  bool populating_ = true;
};

// The bytes still to come of a stream whose size is known, else 0.
std::size_t remainingSize(core::InputStream& stream) {
  // A cross cast: SeekableStream is an optional capability of an input stream.
  auto* seekable = dynamic_cast<core::SeekableStream*>(&stream);
  if (!seekable) return 0;
  const std::int64_t left = seekable->size() - seekable->position();
  return left > 0 ? static_cast<std::size_t>(left) : 0;
}

// The written output's Base64, encoded into the answer as the writer hands its bytes over: whole
// units of three bytes at once, the one or two left over held for the next write or the end.
// Writes after the end (or once the answer has gone) fail.
class Base64AnswerStream final : public core::OutputStream {
 public:
  explicit Base64AnswerStream(AnswerBuilder& answer) : answer_(&answer) {}

  void write(int byte) override {
    const auto b = static_cast<std::uint8_t>(byte);
    write(std::span<const std::uint8_t>(&b, 1));
  }
  void write(std::span<const std::uint8_t> bytes) override {
    if (!answer_) throw core::IOException("Stream closed");
    if (heldCount_ > 0) {
      while (heldCount_ < held_.size() && !bytes.empty()) {
        held_[heldCount_++] = bytes.front();
        bytes = bytes.subspan(1);
      }
      if (heldCount_ < held_.size()) return;
      encode(held_);
      heldCount_ = 0;
    }
    const std::size_t whole = bytes.size() / 3 * 3;
    encode(bytes.first(whole));
    heldCount_ = bytes.size() - whole;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), held_.begin());
  }
  void flush() override {}
  void close() override {}
  // Encodes what is held, padded.
  void finish() {
    if (!answer_) throw core::IOException("Stream closed");
    encode(std::span<const std::uint8_t>(held_.data(), heldCount_));
    heldCount_ = 0;
    answer_ = nullptr;
  }
  void detach() noexcept { answer_ = nullptr; }

 private:
  void encode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    answer_->commit(core::BinaryHelper::encodeBase64(bytes, answer_->room((bytes.size() + 2) / 3 * 4)));
  }

  AnswerBuilder* answer_;  // not owned: null once finished or detached
  std::array<std::uint8_t, 3> held_{};
  std::size_t heldCount_ = 0;
};

// Encodes the rest of the stream as Base64 into the answer, three bytes to four characters.
void appendBase64(core::InputStream& stream, AnswerBuilder& answer) {
  std::vector<std::uint8_t> chunk(3 * 16384);
  std::size_t held = 0;
  const auto encode = [&](std::size_t count) {
    char* to = answer.room((count + 2) / 3 * 4);
    answer.commit(core::BinaryHelper::encodeBase64(std::span<const std::uint8_t>(chunk.data(), count), to));
  };
  for (;;) {
    const std::int64_t count = stream.read(std::span<std::uint8_t>(chunk.data() + held, chunk.size() - held));
    if (count < 1) break;
    held += static_cast<std::size_t>(count);
    const std::size_t whole = held / 3 * 3;
    encode(whole);
    std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(whole), chunk.begin() + static_cast<std::ptrdiff_t>(held),
              chunk.begin());
    held -= whole;
  }
  if (held > 0) encode(held);
}

const std::string& charsetName(const runtime::CorvaneResult& result) {
  return (result.charset ? *result.charset : platform::Charset::utf8()).name();
}

}  // namespace

std::shared_ptr<const ScriptRuntime> ScriptRuntime::create(sdk::ResolverRef hostResolver, runtime::EngineSettings settings,
                                                           std::optional<HostLogReceiver> receiver, bool failureKinds) {
  if (receiver && !settings.log) settings.log = makeRef<HostEngineLog>(*receiver);
  return std::make_shared<const ScriptRuntime>(runtime::makeScriptingEngine(std::move(hostResolver), settings), receiver,
                                               failureKinds);
}

void StreamSession::closeStream() noexcept {
  if (!stream) return;
  try {
    stream->close();
  } catch (...) {
  }
}

runtime::ScriptingBindings ScriptRuntime::parseJsonInputsToBindings(std::optional<std::string_view> inputs,
                                                                    const std::optional<PipedInput>& piped) {
  return parseJsonInputs(inputs, piped).bindings;
}

void ScriptRuntime::InPlaceTexts::release() noexcept {
  for (const std::shared_ptr<core::Base64Text>& text : texts_) text->release();
  texts_.clear();
}

// The whole body is tried: memory that runs out anywhere in it (the scan, a content's decoding) is
// named for the inputs.
ScriptRuntime::RunInputs ScriptRuntime::parseJsonInputs(std::optional<std::string_view> inputs,
                                                        const std::optional<PipedInput>& piped, Contents contents) try {
  RunInputs run;
  runtime::ScriptingBindings& bindings = run.bindings;
  const auto blank = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
  };
  const auto pipedBinding = [](const std::string& name, std::int64_t handle, const std::optional<std::string>& mimeType,
                               const std::optional<std::string>& charset) {
    std::shared_ptr<InputStreamSession> session = InputStreamSession::get(handle);
    if (!session) throw std::runtime_error("Invalid streamHandle " + std::to_string(handle) + " for input '" + name + "'");
    session->reader()->nameInput(name);
    return runtime::BindingValue(Ref<core::InputStream>(session->reader()), mimeType ? mimeType : session->mimeType(),
                                 {}, charsetNamed(charset.value_or(session->charset()), name));
  };
  if (inputs && !blank(*inputs)) {
    ScannedInputs scanned = scanInputs(*inputs);
    if (scanned.root) asKind<Json::object_t>(*scanned.root, "The inputs", "an object");
    for (const auto& [name, member] : scanned.members) {
      const Json& value = member.value;
      if (name == kTimeLimitMember && value.is_number()) {
        run.maxTime = timeLimitOf(value);
        continue;
      }
      if (piped && name == piped->name) continue;  // the piped input replaces it
      // Read in place: an entry may hold members nested to any depth, which a copy would recurse over.
      const Json::object_t& entry = asKind<Json::object_t>(value, "Input '" + name + "'", "an object");
      if (auto handleMember = entry.find("streamHandle"); handleMember != entry.end()) {
        const std::int64_t handle =
            parseStreamHandle(asKind<std::string>(handleMember->second, memberOf(name, "streamHandle"), "a string"), name);
        if (!piped || piped->handle != handle) {
          throw std::runtime_error("Invalid streamHandle " + std::to_string(handle) + " for input '" + name + "'");
        }
        bindings.addBinding(name, pipedBinding(name, handle, textMember(entry, "mimeType"), textMember(entry, "charset")));
        continue;
      }
      std::string_view text;
      // A plain "content" stands in the caller's text; any other is the parser's copy, which goes
      // with the scanned tree.
      const bool inCallersText = member.content.has_value();
      if (member.content) {
        text = *member.content;
      } else if (auto content = entry.find("content"); content != entry.end()) {
        text = asKind<std::string>(content->second, memberOf(name, "content"), "a string");
      } else {
        continue;
      }
      const std::optional<std::string> mimeType = textMember(entry, "mimeType");
      const std::string charset = textMember(entry, "charset").value_or("UTF-8");
      runtime::BindingProperties properties;
      if (auto found = entry.find("properties"); found != entry.end() && !found->second.is_null()) {
        properties = parseJsonProperties(asKind<Json::object_t>(found->second, memberOf(name, "properties"), "an object"));
      }
      const platform::Charset& set = charsetNamed(charset, name);
      if (contents == Contents::InPlace && inCallersText) {
        // Checked whole here, decoded where it is read; a text it does not take is decoded below,
        // which fails saying what is wrong and where.
        if (std::shared_ptr<core::Base64Text> viewed = core::Base64Text::over(text, member.contentAlphabetRun)) {
          run.texts.add(viewed);
          bindings.addBinding(name, runtime::BindingValue(runtime::BindingValue::Encoded(std::move(viewed)), mimeType,
                                                          std::move(properties), set));
          continue;
        }
      }
      auto bytes = std::make_shared<const std::vector<std::uint8_t>>(decodeContent(text, name));
      bindings.addBinding(name, runtime::BindingValue(std::move(bytes), mimeType, std::move(properties), set));
    }
  }
  if (piped) bindings.addBinding(piped->name, pipedBinding(piped->name, piped->handle, std::nullopt, std::nullopt));
  return run;
} catch (const std::bad_alloc&) {
  core::rethrowNamingMemory(core::outOfMemoryText("Memory ran out while reading the inputs.", nullptr));
}

runtime::CorvaneResult ScriptRuntime::execute(const std::string& script, const RunInputs& run, FailureKind& stage,
                                              const Ref<core::OutputStream>& target) const {
  if (receiver_ && !run.log) run.log = RunLogHold(makeRef<RunLog>(*receiver_, ThreadEntry::current()));
  stage = FailureKind::Compile;
  const std::shared_ptr<const runtime::CorvaneScript> compiled =
      engine_->compile(script, run.bindings.bindingNames(), run.maxTime, run.log.log());
  stage = FailureKind::Run;
  runtime::CorvaneResult result =
      target ? compiled->writeCVResultInto(run.bindings, target) : compiled->writeCVResult(run.bindings);
  if (!result.stream && !(target && result.otherContentKind.empty())) {
    if (!result.otherContentKind.empty()) {
      throw std::runtime_error("Result is not an InputStream: " + result.otherContentKind);
    }
    throw std::logic_error("");
  }
  return result;
}

AnswerText ScriptRuntime::answer(const std::string& script, std::optional<std::string_view> inputs) const {
  FailureKind stage = FailureKind::Call;
  try {
    // The inputs go after the answer is made: their contents are read from the caller's text.
    const RunInputs run = parseJsonInputs(inputs, std::nullopt, Contents::InPlace);
    stage = FailureKind::Run;
    AnswerBuilder answer;
    answer.append(kRunResultHead);
    const Ref<Base64AnswerStream> into = makeRef<Base64AnswerStream>(answer);
    struct Detach {
      Base64AnswerStream& stream;
      ~Detach() { stream.detach(); }  // whatever holds the stream on must not reach the answer
    } detach{*into};
    const runtime::CorvaneResult result = execute(script, run, stage, into);
    // The script's own values say where they ran out; the answer's room says the output.
    try {
      if (result.stream) {
        // A deferred write hands its output over as a stream: encoded as it is read.
        StreamSession written{result.stream, {}, {}, std::nullopt, false};
        struct Closer {
          StreamSession& session;
          ~Closer() { session.closeStream(); }
        } closer{written};
        answer.room((remainingSize(*result.stream) + 2) / 3 * 4);
        try {
          appendBase64(*result.stream, answer);
        } catch (const core::IOException& e) {
          throw std::runtime_error(failureDescription(e));
        }
      }
      into->finish();
      answer.append(runResultTail(result.mimeType, charsetName(result), result.binary));
      return answer.finish();
    } catch (const std::bad_alloc&) {
      core::rethrowNamingMemory(core::outOfMemoryText("Memory ran out while writing the output.", nullptr));
    }
  } catch (...) {
    try {
      const std::string text = failed(failureMessage(std::current_exception()), stage);
      return AnswerText(strdup(text.c_str()));
    } catch (...) {
      return nullptr;
    }
  }
}

std::string ScriptRuntime::run(const std::string& script, std::optional<std::string_view> inputs) const {
  const AnswerText text = answer(script, inputs);
  return text ? std::string(text.get()) : std::string();
}

StreamSession ScriptRuntime::runStreaming(const std::string& script, std::optional<std::string_view> inputs) const {
  RunInputs run;
  try {
    run = parseJsonInputs(inputs);
  } catch (...) {
    StreamSession refused;
    refused.error = failureMessage(std::current_exception());
    refused.errorKind = FailureKind::Call;
    return refused;
  }
  return runStreaming(script, run);
}

StreamSession ScriptRuntime::runStreaming(const std::string& script, const RunInputs& run) const {
  FailureKind stage = FailureKind::Run;
  try {
    runtime::CorvaneResult result = execute(script, run, stage);
    return StreamSession{std::move(result.stream), result.mimeType, charsetName(result), std::nullopt, result.binary};
  } catch (...) {
    StreamSession failed;
    failed.error = failureMessage(std::current_exception());
    failed.errorKind = stage;
    return failed;
  }
}

}  // namespace corvane::lib
