#pragma once

// Every node class the source printer reads.

#include "parser/ast/AstNode.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/TwoOperandNode.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/annotation/AnnotationCapableNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/ErrorDirectiveNode.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/PairNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/ErrorAstNode.h"
#include "parser/ExpressionErrorNodes.h"
#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "grammar/OpIdentifier.h"
#include "core/Casting.h"

namespace corvane::codegen {

// A node of the class its kind names.
template <class T>
const T& as(const parser::AstNode& node) {
  return static_cast<const T&>(node);
}

}  // namespace corvane::codegen
