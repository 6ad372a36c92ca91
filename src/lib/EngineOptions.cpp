/*
 * Reads a host's JSON text into engine settings, starting from the defaults and overwriting one
 * member at a time. Each known name has its own check, and the first member that fails ends the
 * reading with an exception, so the caller never gets half-read options.
 */
#include "lib/EngineOptions.h"

#include <arpa/inet.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "lib/CallTextFlaws.h"

namespace corvane::lib {
namespace {

using Json = nlohmann::json;

// A scalar is shown as it stands; an array or an object by its kind alone, since writing it out
// would recurse as deep as the host nested it.
[[noreturn]] void refuse(const std::string& name, const char* what, const Json& value) {
  // "an" fits both kinds, array and object. A string is shown with its quotes, so a port given as
  // "80" is told apart from the number 80.
  const std::string shown = value.is_structured() ? std::string("an ") + value.type_name()
                                                  : value.dump(-1, ' ', false, Json::error_handler_t::replace);
  throw std::runtime_error("Engine option '" + name + "' must be " + what + ", not " + shown);
}

bool flag(const std::string& name, const Json& value) {
  if (!value.is_boolean()) refuse(name, "true or false", value);
  return value.get<bool>();
}

}  // namespace

EngineOptions readEngineOptions(std::optional<std::string_view> text) {
  EngineOptions read;
  runtime::EngineSettings& settings = read.settings;
  if (!text) return read;
  Json options;
  try {
    options = Json::parse(text->begin(), text->end());
  } catch (const Json::exception&) {
    // Parses the text a second time to find the place of the flaw, a cost that only refused texts
    // bear.
    const JsonTextFlaw flaw = jsonTextFlaw(*text);
    throw std::runtime_error((flaw.syntax ? "The engine options are not well-formed JSON: "
                                          : "The engine options hold a number beyond the range of a double: ") +
                             flaw.what);
  }
  if (!options.is_object()) throw std::runtime_error("The engine options must be a JSON object, not " + std::string(options.type_name()));
  for (const auto& [name, value] : options.items()) {
    if (name == "debugEnabled") {
      settings.debugEnabled = flag(name, value);
    } else if (name == "debugPort") {
      // An unsigned number above the int64 range turns negative when converted and fails the lower
      // bound: 18446744073709551615 reads as -1. A port of 80.0 is a float to the parser and is
      // refused too.
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 65535) {
        refuse(name, "a whole number from 0 to 65535", value);
      }
      settings.debugPort = static_cast<std::int32_t>(value.get<std::int64_t>());
    } else if (name == "debugAddress") {
      in_addr address{};
      // The type is tested first because get would throw its own error for a non-string. inet_pton
      // looks up no names, so "localhost" is refused.
      if (!value.is_string() || ::inet_pton(AF_INET, value.get<std::string>().c_str(), &address) != 1) {
        refuse(name, "a numeric IPv4 address", value);
      }
      settings.debugAddress = value.get<std::string>();
    } else if (name == "commonSubexpressionReductionEnabled") {
      settings.commonSubexpressionReductionEnabled = flag(name, value);
    } else if (name == "parsingMetricsEnabled") {
      settings.parsingMetricsEnabled = flag(name, value);
    } else if (name == "failureKinds") {
      read.failureKinds = flag(name, value);
    } else {
      throw std::runtime_error("Unknown engine option '" + name + "'");
    }
  }
  return read;
}

}  // namespace corvane::lib
