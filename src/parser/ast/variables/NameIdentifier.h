#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::parser {

// The node of a name: variables, functions, parameters, types, namespace prefixes, annotations
// and modules. A leaf; its value is a ResourceIdentifier (elements joined by "::", an optional
// loader), which is also what locations carry as their resource name. Equality and hash cover the
// name and the loader; the text form is the name alone. The error-recovery names derive from it.
class NameIdentifier : public NodeImpl<NameIdentifier> {
 public:
  explicit NameIdentifier(std::string_view name) : id_(name) {}
  NameIdentifier(std::string_view name, std::optional<std::string> loader) : id_(name, std::move(loader)) {}
  explicit NameIdentifier(ResourceIdentifier id) : id_(std::move(id)) {}

  const ResourceIdentifier& identifier() const noexcept { return id_; }
  const std::string& name() const noexcept { return id_.name(); }
  const std::optional<std::string>& loader() const noexcept { return id_.loader(); }
  std::string fullQualifiedName() const { return id_.fullQualifiedName(); }
  std::vector<std::string> nameElements() const { return id_.nameElements(); }
  std::vector<std::string> nameElementsSeq() const { return id_.nameElements(); }
  bool isLocalReference() const noexcept { return id_.isLocalReference(); }

  // The last element, without loader and location; a name without elements fails with
  // CorvRuntimeException.
  NameIdentifier* localName(core::Arena& arena) const;
  // All elements but the last, with the same loader and a location derived from this one's;
  // null for fewer than two elements.
  NameIdentifier* parent(core::Arena& arena) const;
  // name + "::" + element, without loader (the child operation "::").
  NameIdentifier* child(core::Arena& arena, std::string_view element) const;

  // Companion factories.
  static NameIdentifier* fromFQN(core::Arena& arena, std::string_view text);
  static NameIdentifier* fromElements(core::Arena& arena, const std::vector<std::string>& elements,
                                      std::optional<std::string> loader = std::nullopt);
  // "$" and "$$", each carrying an InjectedNodeAnnotation; "*" without annotation.
  static NameIdentifier* dollar(core::Arena& arena);
  static NameIdentifier* dollarDollar(core::Arena& arena);
  static NameIdentifier* star(core::Arena& arena);
  static NameIdentifier* INSERTED_FAKE_VARIABLE(core::Arena& arena);
  static bool isCorvaneSdkFile(const ResourceIdentifier& id);
  static bool isStarImport(const ResourceIdentifier& id) { return id.name() == "*"; }

  // Companion constants.
  static constexpr std::string_view SEPARATOR = ResourceIdentifier::SEPARATOR;
  static constexpr std::string_view CV_MODULE_PREFIX = "cv::";
  static constexpr std::string_view META_INF_PREFIX = "META-INF::";
  static constexpr std::string_view INSERTED_FAKE_VARIABLE_NAME = "inserted_Corv_Fake_Variable_______";
  static const ResourceIdentifier& ANONYMOUS_NAME() { return ResourceIdentifier::anonymous(); }
  static const ResourceIdentifier& SINCE_ANNOTATION();
  static const ResourceIdentifier& CORE_MODULE();
  static const ResourceIdentifier& OBJECTS_MODULE();
  static const ResourceIdentifier& ARRAYS_MODULE();
  static const ResourceIdentifier& CRYPTO_MODULE();
  static const ResourceIdentifier& RUNTIME_MODULE();
  static const ResourceIdentifier& SYSTEM_MODULE();
  static const ResourceIdentifier& DATA_FORMAT_MODULE();
  static const ResourceIdentifier& STREAM_CAPABLE();
  static const ResourceIdentifier& TAIL_REC();
  static const ResourceIdentifier& LABELS();
  static const ResourceIdentifier& LAZY();
  static const ResourceIdentifier& SINCE();
  static const ResourceIdentifier& INTERNAL_ANNOTATION();
  static const ResourceIdentifier& VISIBLE_TO_ANNOTATION();
  static const ResourceIdentifier& EXPERIMENTAL_ANNOTATION();
  static const ResourceIdentifier& DEPRECATED_ANNOTATION();
  static const ResourceIdentifier& INTERCEPTOR_ANNOTATION();
  static const ResourceIdentifier& UNTRUSTED_CODE_ANNOTATION();
  static const ResourceIdentifier& RUNTIME_PRIVILEGE_ANNOTATION();
  static const ResourceIdentifier& ANNOTATION_TARGET_ANNOTATION();
  static const ResourceIdentifier& METADATA_ANNOTATION();
  static const ResourceIdentifier& DATA_FORMAT_MODULE_ANNOTATION();
  static const ResourceIdentifier& CRYPTOGRAPHIC_SINK_ANNOTATION();

  static constexpr auto fields() { return std::tuple{field("name", &NameIdentifier::id_)}; }
  std::string productPrefix() const override { return "NameIdentifier"; }
  std::size_t productArity() const override { return 2; }

 protected:
  void describe(detail::TextSink& sink) const override { sink.text(name()); }

 private:
  ResourceIdentifier id_;
};

}  // namespace corvane::parser
