#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/NodeImpl.h"

namespace corvane::parser {

// The name of a reader or writer option, as written ("header").
class DirectiveOptionName final : public NodeImpl<DirectiveOptionName> {
 public:
  explicit DirectiveOptionName(std::string name) : name_(std::move(name)) {}
  const std::string& name() const noexcept { return name_; }
  static constexpr auto fields() { return std::tuple{field("name", &DirectiveOptionName::name_)}; }

 private:
  std::string name_;
};

// One option of an input or output directive, `name=value`; the value is a literal node (or the
// placeholder of a missing expression).
class DirectiveOption final : public NodeImpl<DirectiveOption> {
 public:
  DirectiveOption(DirectiveOptionName* name, AstNode* value) : name_(name), value_(value) {}
  DirectiveOptionName* name() const noexcept { return name_; }
  AstNode* value() const noexcept { return value_; }
  static constexpr auto fields() {
    return std::tuple{field("name", &DirectiveOption::name_), field("value", &DirectiveOption::value_)};
  }

 private:
  DirectiveOptionName* name_;
  AstNode* value_;
};

using DirectiveOptions = std::vector<DirectiveOption*>;

}  // namespace corvane::parser
