#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ts/Metadata.h"
#include "utils/StringCodeWriter.h"

namespace corvane::ts {

class CorvType;
class ReferenceType;

// The options of the type printer.
struct CorvTypeEmitterConfig {
  bool prettyPrint = false;              // properties on lines of their own, indented
  bool nameOnly = false;                 // a labelled type prints as its label
  bool skipMetadataConstraints = false;  // no " {...}" constraints suffix
  bool emptyObjectWithText = false;      // an empty object prints "Object" even when closed or ordered
  bool useLiteralType = true;            // literal String, Number and Boolean types print their literal
  bool skipRecursive = false;            // a followed reference prints a placeholder of its target's base
  bool simplifyTypes = false;            // union members deduplicated by text
  bool printTypeBounds = false;          // " <: top" or " :> bottom" after a type parameter
  bool printFunctionConstrains = false;  // a function's type parameters in angle brackets
  bool printTypeParamInstanceId = false; // "@id" after a concrete type parameter
  bool printVariableConstrains = false;  // a Boolean type's narrowing facts as a match block
  std::vector<std::string> corvTypeMetadataToIgnore;
  bool skipCorvTypeMetadata = false;     // no " <~ {...}" metadata suffix
  bool followReference = true;           // a reference prints its target (under the recursion guard)
  std::optional<std::int32_t> maxDepth;  // deeper parts print "..."

  friend bool operator==(const CorvTypeEmitterConfig&, const CorvTypeEmitterConfig&) = default;
};

// A mutable holder of the builder's options; build() leaves the instance id, the narrowing facts
// and the depth limit off.
class CorvTypeEmitterConfigBuilder {
 public:
  CorvTypeEmitterConfigBuilder& withNameOnly(bool on) { return set(config_.nameOnly, on); }
  CorvTypeEmitterConfigBuilder& withSkipMetadataConstraints(bool on) { return set(config_.skipMetadataConstraints, on); }
  CorvTypeEmitterConfigBuilder& withEmptyObjectWithText(bool on) { return set(config_.emptyObjectWithText, on); }
  CorvTypeEmitterConfigBuilder& withPrintFunctionConstrains(bool on) { return set(config_.printFunctionConstrains, on); }
  CorvTypeEmitterConfigBuilder& withSkipCorvTypeMetadata(bool on) { return set(config_.skipCorvTypeMetadata, on); }
  CorvTypeEmitterConfig build() const {
    CorvTypeEmitterConfig built = config_;
    built.printTypeParamInstanceId = false;
    built.printVariableConstrains = false;
    built.maxDepth.reset();
    return built;
  }

 private:
  CorvTypeEmitterConfigBuilder& set(bool& option, bool on) {
    option = on;
    return *this;
  }
  CorvTypeEmitterConfig config_;
};

// Prints static types in the language's type syntax. A printer keeps the namespace prefixes it
// generated (ns0, ns1, ... in order of first use) across calls; one printing job, one thread.
class CorvTypeEmitter {
 public:
  explicit CorvTypeEmitter(CorvTypeEmitterConfig config = {}) : config_(std::move(config)) {}

  const CorvTypeEmitterConfig& config() const noexcept { return config_; }

  // The text of the type, followed by " \n" and a "ns prefix uri" line per namespace the printer
  // has named so far.
  std::string toString(const CorvType& type, bool keyPosition = false);
  std::string getPrefixFor(const std::string& uri);
  void mergeEmitterMetadata(const CorvTypeEmitter& other);
  const std::vector<std::pair<std::string, std::string>>& namespacePrefixes() const noexcept { return prefixes_; }
  std::vector<Metadata> filterCorvTypeMetadata(const CorvType& type) const;

  // The text of a type under a configuration made of the three flags (printTypeBounds on, no
  // depth limit).
  static std::string toString(const CorvType& type, bool prettyPrint, bool nameOnly, bool skipCorvTypeMetadata);
  // The one-line text for messages, shortened to maxLength (function types and type parameters
  // whole), between prefix and suffix.
  static std::string toPresentableString(const CorvType& type, std::string_view prefix = "`",
                                         std::string_view suffix = "`", int maxLength = 40);
  static const CorvTypeEmitterConfig& presentableConfig();
  // The label of a reference without one of its own (Pair<String, Number>, Person.name): its
  // arguments print names only, pretty, with their bounds, 10 levels deep in all.
  static std::string labelOf(const ReferenceType& reference);
  static const CorvTypeEmitterConfig& labelConfig();
  // Whether the tree of the type holds no object with two or more properties.
  static bool isSimpleType(const CorvType& type);

  class Generation;

 private:
  CorvTypeEmitterConfig config_;
  std::vector<std::pair<std::string, std::string>> prefixes_;  // uri, prefix; in order of creation
};

// Prints one metadata entry or value in the literal notation.
class CorvTypeMetadataEmitter {
 public:
  explicit CorvTypeMetadataEmitter(bool prettyPrint = false) : prettyPrint_(prettyPrint) {}
  std::string toString(const Metadata& entry) const;
  void printMetadataValue(utils::StringCodeWriter& writer, const MetadataValue& value) const;

 private:
  bool prettyPrint_;
};

// The engine's default text encoding.
struct CorvConstants {
  static constexpr std::string_view default_encoding = "UTF-8";
};

}  // namespace corvane::ts
