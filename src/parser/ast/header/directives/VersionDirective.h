#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "parser/ErrorAstNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"

namespace corvane::parser {

// The major number of a version directive, as written ("2" and "02" differ).
class VersionMajor : public NodeImpl<VersionMajor> {
 public:
  explicit VersionMajor(std::string v) : v_(std::move(v)) {}
  const std::string& v() const noexcept { return v_; }
  static constexpr auto fields() { return std::tuple{field("v", &VersionMajor::v_)}; }

 private:
  std::string v_;
};

// The minor number of a version directive, as written; never equal to a VersionMajor.
class VersionMinor : public NodeImpl<VersionMinor> {
 public:
  explicit VersionMinor(std::string v) : v_(std::move(v)) {}
  const std::string& v() const noexcept { return v_; }
  static constexpr auto fields() { return std::tuple{field("v", &VersionMinor::v_)}; }

 private:
  std::string v_;
};

// Placeholders of a missing version number: the number "-1" and a fixed diagnostic.
class MissingVersionMajor final : public VersionMajor, public ErrorAstNode {
 public:
  MissingVersionMajor() : VersionMajor("-1") { setKind(detail::kAstKindOf<MissingVersionMajor>); }
  std::string_view literalValue() const override;
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override { return {arena.make<MissingVersionMajor>(), true}; }
};

class MissingVersionMinor final : public VersionMinor, public ErrorAstNode {
 public:
  MissingVersionMinor() : VersionMinor("-1") { setKind(detail::kAstKindOf<MissingVersionMinor>); }
  std::string_view literalValue() const override;
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override { return {arena.make<MissingVersionMinor>(), true}; }
};

// The language version of a script, "%cv major.minor".
class VersionDirective final : public NodeImpl<VersionDirective, DirectiveNode> {
 public:
  VersionDirective(VersionMajor* major, VersionMinor* minor, AnnotationNodes codeAnnotations = {})
      : major_(major), minor_(minor), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  // The directive for version 2.0, without annotations.
  static VersionDirective* defaultVersion(core::Arena& arena);

  VersionMajor* major() const noexcept { return major_; }
  VersionMinor* minor() const noexcept { return minor_; }
  std::string_view name() const override { return "%cv"; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("major", &VersionDirective::major_), field("minor", &VersionDirective::minor_),
                      field("codeAnnotations", &VersionDirective::codeAnnotations_)};
  }

 private:
  VersionMajor* major_;
  VersionMinor* minor_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
