#pragma once

// The named inputs of a run and the written output a run answers with.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/Ref.h"
#include "core/io/InputStream.h"
#include "model/values/Value.h"
#include "module/option/ModuleOption.h"

namespace corvane::core {
class Base64Text;
}

namespace corvane::platform {
class Charset;
}

namespace corvane::runtime {

// The reader options of one input, by name.
using BindingProperties = std::map<std::string, module::OptionValue>;

// One input of a run as a data format reads it: its bytes (held, streamed, or held by the caller
// as Base64 text), media type, reader options and character set.
class BindingValue final {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  using Encoded = std::shared_ptr<const core::Base64Text>;
  using Content = std::variant<Bytes, Ref<core::InputStream>, Encoded>;

  BindingValue(Content content, std::optional<std::string> mimeType, BindingProperties properties,
               const platform::Charset& charset)
      : content_(std::move(content)), mimeType_(std::move(mimeType)), properties_(std::move(properties)),
        charset_(&charset) {}

  const Content& content() const noexcept { return content_; }
  const std::optional<std::string>& getMimeType() const noexcept { return mimeType_; }
  const BindingProperties& getProperties() const noexcept { return properties_; }
  const platform::Charset& charset() const noexcept { return *charset_; }

 private:
  Content content_;
  std::optional<std::string> mimeType_;
  BindingProperties properties_;
  const platform::Charset* charset_;
};

// The view of the inputs a run reads.
class BaseScriptingBindings {
 public:
  virtual ~BaseScriptingBindings() = default;
  virtual const std::unordered_map<std::string, BindingValue>& bindings() const = 0;
  virtual const std::unordered_map<std::string, model::ValueRef>& literalValues() const = 0;
};

// The inputs a caller fills: binding values read by a format, and literal values bound unchanged.
// Adding a name again replaces that map's entry; a name may be in both maps.
class ScriptingBindings final : public BaseScriptingBindings {
 public:
  ScriptingBindings& addBinding(const std::string& name, BindingValue value) {
    bindings_.insert_or_assign(name, std::move(value));
    return *this;
  }
  ScriptingBindings& addBinding(const std::string& name, model::ValueRef value) {
    literalValues_.insert_or_assign(name, std::move(value));
    return *this;
  }
  const std::unordered_map<std::string, BindingValue>& bindings() const override { return bindings_; }
  const std::unordered_map<std::string, model::ValueRef>& literalValues() const override { return literalValues_; }

  // The names of both maps, each once.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& [name, value] : bindings_) names.insert(name);
    for (const auto& [name, value] : literalValues_) names.insert(name);
    return names;
  }
  std::vector<std::string> bindingNames() const {
    const std::set<std::string> names = entries();
    return {names.begin(), names.end()};
  }

 private:
  std::unordered_map<std::string, BindingValue> bindings_;
  std::unordered_map<std::string, model::ValueRef> literalValues_;
};

// The written output of a run: the bytes as a stream (or the name of the kind of another content),
// the character set and media type they were written with, the format's extension and whether it
// is a binary format.
struct CorvaneResult {
  Ref<core::InputStream> stream;
  std::string otherContentKind;  // set when the writer produced something other than bytes
  const platform::Charset* charset = nullptr;
  std::string mimeType;
  std::string extension;
  bool binary = false;
};

// A request or a run that cannot be set up; carries only its message.
class ScriptingEngineSetupException final : public std::runtime_error {
 public:
  explicit ScriptingEngineSetupException(const std::string& message) : std::runtime_error(message), message_(message) {}
  // The whole text, with any NUL it holds (what() ends at the first).
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace corvane::runtime
