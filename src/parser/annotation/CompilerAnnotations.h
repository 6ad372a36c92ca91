#pragma once

#include <mutex>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/Arena.h"
#include "parser/MessageCollector.h"
#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/location/ResourceIdentifier.h"
#include "versioncheck/SVersion.h"

// The compiler annotation kinds that carry no value type of their own. Access and data-format
// annotations have their own headers.

namespace corvane::parser {

// How a logical negation was written; two singletons compared by identity.
class NotType {
 public:
  static const NotType& Exclamation();
  static const NotType& Word();
  const std::string& toString() const noexcept { return name_; }
  std::size_t hashCode() const { return std::hash<std::string>()(name_); }
  NotType(const NotType&) = delete;
  NotType& operator=(const NotType&) = delete;

 private:
  explicit NotType(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// One place and diagnostic that requires (or prevents) something of a variable: a located
// message, as a collector holds it.
using Reason = MessageEntry;

// The reasons of a mark, made on their first read. A check records what they cite (the declared
// name and the nodes whose locations they list) and the function that makes them from it: nearly
// every mark's reasons are never read, and their locations and messages are then never made. The
// cited nodes are read where the check left them until keepPlacesIn() copies them into the tree's
// arena. A list that shares another's reads that one's. Reads are safe from several threads.
class LazyReasons {
 public:
  using Places = std::span<const AstNode* const>;
  using Make = std::vector<Reason> (*)(const AstNode& name, Places places);

  LazyReasons() = default;
  LazyReasons(std::vector<Reason> reasons) : made_(std::move(reasons)) {}  // NOLINT: made already
  LazyReasons(Make make, const AstNode& name, Places places) : make_(make), name_(&name), places_(places) {}
  // Moved while unread (a made list has at least one reason).
  LazyReasons(LazyReasons&& other) noexcept
      : make_(other.made_.empty() ? other.make_ : nullptr),
        name_(other.name_),
        places_(other.places_),
        shared_(other.shared_),
        made_(std::move(other.made_)) {}
  // Into an unread list, from one moved while unread.
  LazyReasons& operator=(LazyReasons&& other) noexcept {
    make_ = other.made_.empty() ? other.make_ : nullptr;
    name_ = other.name_;
    places_ = other.places_;
    shared_ = other.shared_;
    made_ = std::move(other.made_);
    return *this;
  }
  // Reads the other's reasons, which must outlive this list (both on one tree).
  static LazyReasons sharing(const LazyReasons& other) {
    LazyReasons reasons;
    reasons.shared_ = &other;
    return reasons;
  }
  // Copies the cited nodes (while unread) into the arena, before the storage they lie in is reused.
  void keepPlacesIn(core::Arena& arena) {
    if (!make_ || places_.empty()) return;
    auto* kept = static_cast<const AstNode**>(arena.allocate(places_.size_bytes(), alignof(const AstNode*)));
    std::copy(places_.begin(), places_.end(), kept);
    places_ = Places(kept, places_.size());
  }

  const std::vector<Reason>& get() const {
    if (shared_) return shared_->get();
    if (make_) std::call_once(once_, [this] { made_ = make_(*name_, places_); });
    return made_;
  }
  // Whether there is no reason (answered without making them).
  bool empty() const noexcept { return shared_ ? shared_->empty() : !make_ && made_.empty(); }
  bool operator==(const LazyReasons& other) const { return get() == other.get(); }
  std::size_t hashCode() const { return hashValue(get()); }
  std::string toString() const {
    std::string out;
    appendValueText(out, get());
    return out;
  }

 private:
  Make make_ = nullptr;
  const AstNode* name_ = nullptr;
  Places places_;
  const LazyReasons* shared_ = nullptr;
  mutable std::once_flag once_;
  mutable std::vector<Reason> made_;
};

// The key and the value node that a source annotation contributes as metadata.
struct MetadataKeyValue {
  std::string metadataKey;
  AstNode* metadataValue = nullptr;

  bool operator==(const MetadataKeyValue& other) const {
    return metadataKey == other.metadataKey &&
           (metadataValue == other.metadataValue ||
            (metadataValue && other.metadataValue && metadataValue->equals(*other.metadataValue)));
  }
  std::size_t hashCode() const {
    return mixHash(std::hash<std::string>()(metadataKey), metadataValue ? metadataValue->hashCode() : 0);
  }
  std::string toString() const {
    return "MetadataKeyValue(" + metadataKey + "," + (metadataValue ? metadataValue->toString() : "null") + ")";
  }
};

class BooleanNotTypeAnnotation final : public AnnotationImpl<BooleanNotTypeAnnotation>,
                                       public WithValueAstNodeAnnotation<const NotType*>,
                                       public EphemeralAstNodeAnnotation {
 public:
  explicit BooleanNotTypeAnnotation(const NotType& notType) : notType_(&notType) {}
  const NotType& notType() const noexcept { return *notType_; }
  const NotType* value() const override { return notType_; }
  static constexpr auto fields() { return std::tuple{field("notType", &BooleanNotTypeAnnotation::notType_)}; }

 private:
  const NotType* notType_;
};

class BracketSelectorAnnotation final : public AnnotationImpl<BracketSelectorAnnotation>,
                                        public EphemeralAstNodeAnnotation {};

// On a call: the positions of its arguments that the type check took only by coercing what a
// function among them answers (the function given for a function parameter, or one held in an
// array or a union there). The call coerces each answer of such a function to the result its
// parameter declares. Made by the type check, so only in trees parsed from source.
class CoercedResultsAnnotation final : public AnnotationImpl<CoercedResultsAnnotation>,
                                       public WithValueAstNodeAnnotation<std::vector<std::int32_t>>,
                                       public EphemeralAstNodeAnnotation {
 public:
  explicit CoercedResultsAnnotation(std::vector<std::int32_t> positions) : positions_(std::move(positions)) {}
  // Increasing.
  const std::vector<std::int32_t>& positions() const noexcept { return positions_; }
  std::vector<std::int32_t> value() const override { return positions_; }
  static constexpr auto fields() { return std::tuple{field("positions", &CoercedResultsAnnotation::positions_)}; }

 private:
  std::vector<std::int32_t> positions_;
};

class CustomInterpolationAnnotation final : public AnnotationImpl<CustomInterpolationAnnotation>,
                                            public EphemeralAstNodeAnnotation {};

// A parameter that names a cryptographic algorithm (cv::Crypto::CryptographicSink).
class CryptographicSinkAnnotation final : public AnnotationImpl<CryptographicSinkAnnotation> {};

class DeprecatedAnnotation final : public AnnotationImpl<DeprecatedAnnotation>,
                                   public WithValueAstNodeAnnotation<std::string>,
                                   public EphemeralAstNodeAnnotation {
 public:
  explicit DeprecatedAnnotation(std::string since) : since_(std::move(since)) {}
  const std::string& since() const noexcept { return since_; }
  std::string value() const override { return since_; }
  static constexpr auto fields() { return std::tuple{field("since", &DeprecatedAnnotation::since_)}; }

 private:
  std::string since_;
};

class DescendantsIncludeThisAnnotation final : public AnnotationImpl<DescendantsIncludeThisAnnotation> {};

class InfixNotationFunctionCallAnnotation final : public AnnotationImpl<InfixNotationFunctionCallAnnotation>,
                                                  public EphemeralAstNodeAnnotation {};

// A node that no source text produced.
class InjectedNodeAnnotation final : public AnnotationImpl<InjectedNodeAnnotation> {};

class InternalAstNodeAnnotation final : public AnnotationImpl<InternalAstNodeAnnotation>,
                                        public EphemeralAstNodeAnnotation {};

class InterpolationExpressionAnnotation final : public AnnotationImpl<InterpolationExpressionAnnotation>,
                                                public WithValueAstNodeAnnotation<bool>,
                                                public EphemeralAstNodeAnnotation {
 public:
  explicit InterpolationExpressionAnnotation(bool enclosedExpression = true) : enclosedExpression_(enclosedExpression) {}
  bool enclosedExpression() const noexcept { return enclosedExpression_; }
  bool value() const override { return enclosedExpression_; }
  static constexpr auto fields() {
    return std::tuple{field("enclosedExpression", &InterpolationExpressionAnnotation::enclosedExpression_)};
  }

 private:
  bool enclosedExpression_;
};

class LabelsAstNodeAnnotation final : public AnnotationImpl<LabelsAstNodeAnnotation>,
                                      public EphemeralAstNodeAnnotation {
 public:
  explicit LabelsAstNodeAnnotation(std::vector<std::string> labels) : labels_(std::move(labels)) {}
  const std::vector<std::string>& labels() const noexcept { return labels_; }
  static constexpr auto fields() { return std::tuple{field("labels", &LabelsAstNodeAnnotation::labels_)}; }

 private:
  std::vector<std::string> labels_;
};

class MaterializeTypeAnnotation final : public AnnotationImpl<MaterializeTypeAnnotation>,
                                        public WithValueAstNodeAnnotation<bool> {
 public:
  explicit MaterializeTypeAnnotation(bool needMaterialize) : needMaterialize_(needMaterialize) {}
  bool needMaterialize() const noexcept { return needMaterialize_; }
  bool value() const override { return needMaterialize_; }
  static constexpr auto fields() {
    return std::tuple{field("needMaterialize", &MaterializeTypeAnnotation::needMaterialize_)};
  }

 private:
  bool needMaterialize_;
};

class MaterializeVariableAnnotation final : public AnnotationImpl<MaterializeVariableAnnotation>,
                                            public WithValueAstNodeAnnotation<bool> {
 public:
  explicit MaterializeVariableAnnotation(bool needMaterialize, LazyReasons reasons = {})
      : needMaterialize_(needMaterialize), reasons_(std::move(reasons)) {}
  bool needMaterialize() const noexcept { return needMaterialize_; }
  const std::vector<Reason>& reasons() const { return reasons_.get(); }
  const LazyReasons& lazyReasons() const noexcept { return reasons_; }
  bool value() const override { return needMaterialize_; }
  static constexpr auto fields() {
    return std::tuple{field("needMaterialize", &MaterializeVariableAnnotation::needMaterialize_),
                      field("reasons", &MaterializeVariableAnnotation::reasons_)};
  }

 private:
  bool needMaterialize_;
  LazyReasons reasons_;
};

class MetadataAnnotationSchemaAnnotation final : public AnnotationImpl<MetadataAnnotationSchemaAnnotation> {};

class MetadataKeyAstNodeAnnotation final : public AnnotationImpl<MetadataKeyAstNodeAnnotation>,
                                           public WithValueAstNodeAnnotation<std::string> {
 public:
  explicit MetadataKeyAstNodeAnnotation(std::string metadataKeyName) : metadataKeyName_(std::move(metadataKeyName)) {}
  const std::string& metadataKeyName() const noexcept { return metadataKeyName_; }
  std::string value() const override { return metadataKeyName_; }
  static constexpr auto fields() {
    return std::tuple{field("metadataKeyName", &MetadataKeyAstNodeAnnotation::metadataKeyName_)};
  }

 private:
  std::string metadataKeyName_;
};

class MetadataKeyValueAstNodeAnnotation final : public AnnotationImpl<MetadataKeyValueAstNodeAnnotation>,
                                                public WithValueAstNodeAnnotation<MetadataKeyValue>,
                                                public EphemeralAstNodeAnnotation {
 public:
  explicit MetadataKeyValueAstNodeAnnotation(MetadataKeyValue metadataKeyValue)
      : metadataKeyValue_(std::move(metadataKeyValue)) {}
  const MetadataKeyValue& metadataKeyValue() const noexcept { return metadataKeyValue_; }
  MetadataKeyValue value() const override { return metadataKeyValue_; }
  static constexpr auto fields() {
    return std::tuple{field("metadataKeyValue", &MetadataKeyValueAstNodeAnnotation::metadataKeyValue_)};
  }

 private:
  MetadataKeyValue metadataKeyValue_;
};

// Marks a decoded module. The decoder also lists the names its annotations end in, its imports'
// aliases and the modules its references' marks name (each once), so that a check for
// annotations of given names, or the search for the modules a tree uses, needs no walk or a
// short one; a mark made without them lists nothing known.
class PreCompiledTypeAnnotation final : public AnnotationImpl<PreCompiledTypeAnnotation>,
                                        public EphemeralAstNodeAnnotation {
 public:
  struct Names {
    std::vector<std::string> annotations;
    std::vector<std::string> aliases;
    std::vector<ResourceIdentifier> modules;
  };
  PreCompiledTypeAnnotation() = default;
  explicit PreCompiledTypeAnnotation(Names names) : names_(std::move(names)) {}
  const std::optional<Names>& names() const noexcept { return names_; }

 private:
  std::optional<Names> names_;
};

// The quote a string or key name was written with: 0x27, 0x22 or 0x60.
class QuotedStringAnnotation final : public AnnotationImpl<QuotedStringAnnotation>,
                                     public WithValueAstNodeAnnotation<char16_t> {
 public:
  explicit QuotedStringAnnotation(char16_t quoteChar) : quoteChar_(quoteChar) {}
  char16_t quoteChar() const noexcept { return quoteChar_; }
  char16_t value() const override { return quoteChar_; }
  static constexpr auto fields() { return std::tuple{field("quoteChar", &QuotedStringAnnotation::quoteChar_)}; }

 private:
  char16_t quoteChar_;
};

// The version since which a function or an overload group exists; both fields can be replaced.
class SinceAstNodeAnnotation final : public AnnotationImpl<SinceAstNodeAnnotation>,
                                     public WithValueAstNodeAnnotation<versioncheck::SVersion> {
 public:
  explicit SinceAstNodeAnnotation(versioncheck::SVersion version, std::optional<std::string> componentName = std::nullopt)
      : version_(version), componentName_(std::move(componentName)) {}
  const versioncheck::SVersion& version() const noexcept { return version_; }
  void version(versioncheck::SVersion version) noexcept { version_ = version; }
  const std::optional<std::string>& componentName() const noexcept { return componentName_; }
  void componentName(std::optional<std::string> componentName) { componentName_ = std::move(componentName); }
  versioncheck::SVersion value() const override { return version_; }
  static constexpr auto fields() {
    return std::tuple{field("version", &SinceAstNodeAnnotation::version_),
                      field("componentName", &SinceAstNodeAnnotation::componentName_)};
  }

 private:
  versioncheck::SVersion version_;
  std::optional<std::string> componentName_;
};

class SingleKeyValuePairNodeAnnotation final : public AnnotationImpl<SingleKeyValuePairNodeAnnotation>,
                                               public EphemeralAstNodeAnnotation {};

class StreamingCapableVariableAnnotation final : public AnnotationImpl<StreamingCapableVariableAnnotation>,
                                                 public WithValueAstNodeAnnotation<bool> {
 public:
  explicit StreamingCapableVariableAnnotation(bool canStream, LazyReasons reasons = {})
      : canStream_(canStream), reasons_(std::move(reasons)) {}
  bool canStream() const noexcept { return canStream_; }
  const std::vector<Reason>& reasons() const { return reasons_.get(); }
  bool value() const override { return canStream_; }
  static constexpr auto fields() {
    return std::tuple{field("canStream", &StreamingCapableVariableAnnotation::canStream_),
                      field("reasons", &StreamingCapableVariableAnnotation::reasons_)};
  }

 private:
  bool canStream_;
  LazyReasons reasons_;
};

class TailRecFunctionAnnotation final : public AnnotationImpl<TailRecFunctionAnnotation> {};

class TailRecFunctionCallAnnotation final : public AnnotationImpl<TailRecFunctionCallAnnotation> {};

// An array or object literal written with a comma after its last element; the location is that
// element's.
class TrailingCommaAnnotation final : public LocatedAnnotationImpl<TrailingCommaAnnotation>,
                                      public EphemeralAstNodeAnnotation {
 public:
  using LocatedAnnotationImpl::LocatedAnnotationImpl;

  // Attaches a new mark with the location of the node's last child and returns the node. A node
  // without children is refused with CorvRuntimeException.
  static AstNode* annotate(AstNode* node, core::Arena& arena);
};

class UntrustedCodeAstNodeAnnotation final : public AnnotationImpl<UntrustedCodeAstNodeAnnotation>,
                                             public WithValueAstNodeAnnotation<std::vector<std::string>> {
 public:
  explicit UntrustedCodeAstNodeAnnotation(std::vector<std::string> privileges) : privileges_(std::move(privileges)) {}
  const std::vector<std::string>& privileges() const noexcept { return privileges_; }
  std::vector<std::string> value() const override { return privileges_; }
  static constexpr auto fields() {
    return std::tuple{field("privileges", &UntrustedCodeAstNodeAnnotation::privileges_)};
  }

 private:
  std::vector<std::string> privileges_;
};

class VisibleToAstNodeAnnotation final : public AnnotationImpl<VisibleToAstNodeAnnotation>,
                                         public EphemeralAstNodeAnnotation {
 public:
  explicit VisibleToAstNodeAnnotation(std::vector<std::string> allowedComponents)
      : allowedComponents_(std::move(allowedComponents)) {}
  const std::vector<std::string>& allowedComponents() const noexcept { return allowedComponents_; }
  static constexpr auto fields() {
    return std::tuple{field("allowedComponents", &VisibleToAstNodeAnnotation::allowedComponents_)};
  }

 private:
  std::vector<std::string> allowedComponents_;
};

}  // namespace corvane::parser
