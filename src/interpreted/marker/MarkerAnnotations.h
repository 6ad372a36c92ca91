#pragma once

// The compiler annotations the pre-compiler markers leave on a checked tree for the translation:
// resolved references and their payload records, used inputs, interceptors, call-site facts,
// literal constructors, lazy variables, inline do blocks, materialisation and type parameters.
// Records compared by their fields; field-less kinds are all equal.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::interpreted {

// A resolved declaration by module and name: no module for a declaration of the unit itself.
// The location is where the use stands, without source text.
//
// A use in a parsed text keeps the span it stores over the grammar's input instead (that location
// and the two indices), and the location without source text is made when asked: most uses are
// never asked for it.
struct ReferenceValue {
  std::optional<parser::ResourceIdentifier> moduleName;
  std::string name;

  ReferenceValue(std::optional<parser::ResourceIdentifier> module, std::string_view declared,
                 parser::CorvLocationRef location)
      : moduleName(std::move(module)), name(declared), place_(std::move(location)) {}
  // The span from UTF-16 index `begin` to `end` of the input `over` is over.
  ReferenceValue(std::optional<parser::ResourceIdentifier> module, std::string_view declared,
                 parser::CorvLocationRef over, std::int32_t begin, std::int32_t end)
      : moduleName(std::move(module)), name(declared), place_(std::move(over)), begin_(begin), end_(end) {}

  // Where the use stands, without source text (null when it has no place).
  parser::CorvLocationRef location() const;

  bool operator==(const ReferenceValue& other) const {
    return moduleName == other.moduleName && name == other.name && parser::valueEquals(location(), other.location());
  }
  std::size_t hashCode() const {
    return parser::mixHash(parser::hashValue(moduleName),
                           parser::mixHash(parser::hashValue(name), parser::hashValue(location())));
  }
  std::string toString() const;

 private:
  // The location, or with begin_ >= 0 the location over the input the span is of.
  parser::CorvLocationRef place_;
  std::int32_t begin_ = -1;
  std::int32_t end_ = -1;
};

// An interceptor function written as a name that resolves to nothing; located at the Interceptor
// annotation of the annotation's declaration.
struct InvalidReferenceValue {
  parser::ResourceIdentifier name;
  parser::CorvLocationRef location;

  bool operator==(const InvalidReferenceValue& other) const {
    return name == other.name && parser::valueEquals(location, other.location);
  }
  std::size_t hashCode() const { return parser::mixHash(name.hashCode(), parser::hashValue(location)); }
  std::string toString() const;
};

// An interceptor that is a built-in, by native name (no loader).
struct InterceptorNativeFunctionValue {
  parser::ResourceIdentifier name;
  parser::CorvLocationRef location;  // null when the literal had none

  bool operator==(const InterceptorNativeFunctionValue& other) const {
    return name == other.name && parser::valueEquals(location, other.location);
  }
  std::size_t hashCode() const { return parser::mixHash(name.hashCode(), parser::hashValue(location)); }
  std::string toString() const;
};

// On the name identifier of a use.
class ReferenceAnnotation final : public parser::AnnotationImpl<ReferenceAnnotation> {
 public:
  explicit ReferenceAnnotation(ReferenceValue&& value) : value_(std::move(value)) {}
  explicit ReferenceAnnotation(const ReferenceValue& value) : value_(value) {}
  // The value made in place from its constructor's arguments.
  template <class... Args>
  explicit ReferenceAnnotation(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  const ReferenceValue& value() const noexcept { return value_; }
  static constexpr auto fields() { return std::tuple{parser::field("value", &ReferenceAnnotation::value_)}; }

 private:
  ReferenceValue value_;
};

// On an input directive that some expression refers to: the input's declared name.
class ExternalBindingAnnotation final : public parser::AnnotationImpl<ExternalBindingAnnotation> {
 public:
  explicit ExternalBindingAnnotation(std::string name) : name_(std::move(name)) {}
  const std::string& name() const noexcept { return name_; }
  static constexpr auto fields() { return std::tuple{parser::field("name", &ExternalBindingAnnotation::name_)}; }

 private:
  std::string name_;
};

// On a source annotation whose declaration names a script or module function as interceptor.
class InterceptorOnReferenceAnnotation final : public parser::AnnotationImpl<InterceptorOnReferenceAnnotation> {
 public:
  explicit InterceptorOnReferenceAnnotation(ReferenceValue value) : value_(std::move(value)) {}
  const ReferenceValue& value() const noexcept { return value_; }
  static constexpr auto fields() { return std::tuple{parser::field("value", &InterceptorOnReferenceAnnotation::value_)}; }

 private:
  ReferenceValue value_;
};

// On a source annotation whose declaration names a built-in as interceptor.
class InterceptorOnNativeFunctionAnnotation final : public parser::AnnotationImpl<InterceptorOnNativeFunctionAnnotation> {
 public:
  explicit InterceptorOnNativeFunctionAnnotation(InterceptorNativeFunctionValue value) : value_(std::move(value)) {}
  const InterceptorNativeFunctionValue& value() const noexcept { return value_; }
  static constexpr auto fields() {
    return std::tuple{parser::field("value", &InterceptorOnNativeFunctionAnnotation::value_)};
  }

 private:
  InterceptorNativeFunctionValue value_;
};

// On a source annotation whose declaration names an interceptor that resolves to nothing (or a
// native text without the "@native" prefix): the translation of an annotated function fails.
class InterceptorInvalidReferenceAnnotation final : public parser::AnnotationImpl<InterceptorInvalidReferenceAnnotation> {
 public:
  explicit InterceptorInvalidReferenceAnnotation(InvalidReferenceValue value) : value_(std::move(value)) {}
  const InvalidReferenceValue& value() const noexcept { return value_; }
  static constexpr auto fields() {
    return std::tuple{parser::field("value", &InterceptorInvalidReferenceAnnotation::value_)};
  }

 private:
  InvalidReferenceValue value_;
};

// On the callee of a call: the name the call is shown under in stack traces.
class FunctionCallNameAnnotation final : public parser::AnnotationImpl<FunctionCallNameAnnotation> {
 public:
  explicit FunctionCallNameAnnotation(std::string name) : name_(std::move(name)) {}
  const std::string& name() const noexcept { return name_; }
  static constexpr auto fields() { return std::tuple{parser::field("name", &FunctionCallNameAnnotation::name_)}; }

 private:
  std::string name_;
};

// On a call of a `fun` from directly inside its own body.
class StaticRecFunctionCallAnnotation final : public parser::AnnotationImpl<StaticRecFunctionCallAnnotation> {};

// The parameter counts of a function's declarations: one count in place (no list of its own),
// several in a list. Equal and hashed as the list of the counts.
class ParameterCounts {
 public:
  explicit ParameterCounts(std::int32_t count) : one_(count), single_(true) {}
  explicit ParameterCounts(std::vector<std::int32_t> counts) {
    if (counts.size() == 1) {
      one_ = counts.front();
      single_ = true;
    } else {
      many_ = std::move(counts);
    }
  }
  std::span<const std::int32_t> all() const noexcept {
    return single_ ? std::span<const std::int32_t>(&one_, 1) : std::span<const std::int32_t>(many_);
  }
  friend bool operator==(const ParameterCounts& a, const ParameterCounts& b) noexcept {
    return std::ranges::equal(a.all(), b.all());
  }
  std::size_t hashCode() const noexcept {
    std::size_t h = all().size();
    for (const std::int32_t count : all()) h = parser::mixHash(h, parser::hashValue(count));
    return h;
  }
  // "List(1, 2)".
  friend void appendValueText(std::string& out, const ParameterCounts& counts) {
    out += "List(";
    for (std::size_t i = 0; i < counts.all().size(); ++i) out += (i ? ", " : "") + std::to_string(counts.all()[i]);
    out += ")";
  }

 private:
  std::vector<std::int32_t> many_;
  std::int32_t one_ = 0;
  bool single_ = false;
};

// On a reference to a function declared by a `fun` of the same unit: one count per declaration.
class StaticFunctionCallAnnotation final : public parser::AnnotationImpl<StaticFunctionCallAnnotation> {
 public:
  explicit StaticFunctionCallAnnotation(std::int32_t parameterCount) : parameterCounts_(parameterCount) {}
  explicit StaticFunctionCallAnnotation(std::vector<std::int32_t> parameterCounts)
      : parameterCounts_(std::move(parameterCounts)) {}
  std::span<const std::int32_t> parameterCounts() const noexcept { return parameterCounts_.all(); }
  bool isOverloaded() const noexcept { return parameterCounts().size() >= 2; }
  static constexpr auto fields() {
    return std::tuple{parser::field("parameterCounts", &StaticFunctionCallAnnotation::parameterCounts_)};
  }
  // "StaticFunctionCallAnnotation([1,2])".
  std::string toString() const override;

 private:
  ParameterCounts parameterCounts_;
};

// On an argument of a self call that passes the enclosing function's parameter of the same
// position on (see ParameterReferenceFunctionCallArgumentMarker).
class ParameterReferenceFunctionCallArgumentAnnotation final
    : public parser::AnnotationImpl<ParameterReferenceFunctionCallArgumentAnnotation> {};

// On the body of a function literal that only calls `native`.
class NativeFunctionAnnotation final : public parser::AnnotationImpl<NativeFunctionAnnotation> {};

// On an argument or operand whose run-time type is known before evaluation.
class ConstantArgumentAnnotation final : public parser::AnnotationImpl<ConstantArgumentAnnotation> {};

// On an overload group whose dispatch choice must not be remembered.
class OverloadedFunctionNotCacheableAnnotation final
    : public parser::AnnotationImpl<OverloadedFunctionNotCacheableAnnotation> {};

// On an array, object, key or key namespace whose whole content is literal.
class LiteralNodeAnnotation final : public parser::AnnotationImpl<LiteralNodeAnnotation> {};

// On the declared name of a `var` annotated with cv::Core::Lazy.
class LazyVarDirectiveAnnotation final : public parser::AnnotationImpl<LazyVarDirectiveAnnotation> {};

// On a `do` block whose declarations shadow nothing: it may run in the enclosing frame.
class DoBlockNodeNonShadowedVariablesAnnotation final
    : public parser::AnnotationImpl<DoBlockNodeNonShadowedVariablesAnnotation> {};

// On the type of an `as`, of a type pattern, or on a function parameter, whose type needs a fully
// read value.
class RequiresMaterializationAnnotation final : public parser::AnnotationImpl<RequiresMaterializationAnnotation> {};

// On the name of a type reference to a type parameter of a function literal.
class TypeParameterNodeAnnotation final : public parser::AnnotationImpl<TypeParameterNodeAnnotation> {};

}  // namespace corvane::interpreted
