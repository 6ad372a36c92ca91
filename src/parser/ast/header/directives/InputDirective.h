#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// The two directives that declare an input or the output of a script.
class InputOutputDirective {
 public:
  virtual ~InputOutputDirective() = default;
};

// `input name: Type format options`: one named input with its optional type, format (a media type
// in `mime` or a data-format id in `dataFormat`) and reader options (absent when none was
// written). Its children put the media type first, before the name.
class InputDirective final : public NodeImpl<InputDirective, DirectiveNode>,
                             public InputOutputDirective,
                             public NamedAstNode {
 public:
  InputDirective(NameIdentifier* variable, DataFormatId* dataFormat, ContentType* mime,
                 std::optional<DirectiveOptions> options, CorvTypeNode* wtype, AnnotationNodes codeAnnotations = {})
      : variable_(variable),
        dataFormat_(dataFormat),
        mime_(mime),
        options_(std::move(options)),
        wtype_(wtype),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  NameIdentifier* variable() const noexcept { return variable_; }
  DataFormatId* dataFormat() const noexcept { return dataFormat_; }
  ContentType* mime() const noexcept { return mime_; }
  const std::optional<DirectiveOptions>& options() const noexcept { return options_; }
  CorvTypeNode* wtype() const noexcept { return wtype_; }
  std::string_view name() const override { return "input"; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  void forEachChild(FunctionRef<void(AstNode*)> visit) const override;

  static constexpr auto fields() {
    return std::tuple{
        field("variable", &InputDirective::variable_), field("dataFormat", &InputDirective::dataFormat_),
        field("mime", &InputDirective::mime_),         field("options", &InputDirective::options_),
        field("wtype", &InputDirective::wtype_),       field("codeAnnotations", &InputDirective::codeAnnotations_)};
  }

 private:
  NameIdentifier* variable_;
  DataFormatId* dataFormat_;
  ContentType* mime_;
  std::optional<DirectiveOptions> options_;
  CorvTypeNode* wtype_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// `output: Type format options`: how the result is written. A media type goes to `mime`, a
// data-format id (alone, or after "with") to `dataFormat`.
class OutputDirective final : public NodeImpl<OutputDirective, DirectiveNode>, public InputOutputDirective {
 public:
  OutputDirective(DataFormatId* dataFormat, ContentType* mime, std::optional<DirectiveOptions> options,
                  CorvTypeNode* wtype, AnnotationNodes codeAnnotations = {})
      : dataFormat_(dataFormat),
        mime_(mime),
        options_(std::move(options)),
        wtype_(wtype),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  DataFormatId* dataFormat() const noexcept { return dataFormat_; }
  ContentType* mime() const noexcept { return mime_; }
  const std::optional<DirectiveOptions>& options() const noexcept { return options_; }
  CorvTypeNode* wtype() const noexcept { return wtype_; }
  std::string_view name() const override { return "output"; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  void forEachChild(FunctionRef<void(AstNode*)> visit) const override;

  static constexpr auto fields() {
    return std::tuple{field("dataFormat", &OutputDirective::dataFormat_), field("mime", &OutputDirective::mime_),
                      field("options", &OutputDirective::options_), field("wtype", &OutputDirective::wtype_),
                      field("codeAnnotations", &OutputDirective::codeAnnotations_)};
  }

 private:
  DataFormatId* dataFormat_;
  ContentType* mime_;
  std::optional<DirectiveOptions> options_;
  CorvTypeNode* wtype_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
