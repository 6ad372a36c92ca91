// The printer's entry, the wrapper every child goes through, documents, headers, directives and
// the expression and structure forms. Patterns and types: TypePrinting.cpp; operators, selectors
// and literals: OperatorPrinting.cpp.
#include "codegen/CodeGenerator.h"

#include <algorithm>

#include "codegen/NodeClasses.h"
#include "codegen/OperandLevels.h"
#include "core/NativeStack.h"

namespace corvane::codegen {

using namespace parser;
namespace lv = levels;

namespace {

// Ends the printing of a tree that has no source form. Being noreturn, it lets a switch case end
// in this call without a return or a fall-through.
[[noreturn]] void unprintable(const AstNode& node) {
  throw UnprintableNodeError("The source printer has no form for a node of class " +
                             std::string(astKindName(node.kind())) + ": " + node.productPrefix());
}


// Ranks directives for the stable sort in generateHeader, low values first. Variables and
// functions share 40, so they keep their written order among themselves; a kind not listed lands
// at 33, after types and before variables. A header written as var, import, fun prints as import,
// var, fun.
int sortKey(const AstNode& directive) {
  switch (directive.kind()) {
    case AstKind::VersionDirective: return 0;
    case AstKind::ImportDirective: return 10;
    case AstKind::AnnotationDirectiveNode: return 15;
    case AstKind::InputDirective: return 17;
    case AstKind::NamespaceDirective: return 20;
    case AstKind::TypeDirective: return 30;
    case AstKind::VarDirective:
    case AstKind::FunctionDirectiveNode: return 40;
    case AstKind::OutputDirective: return 60;
    default: return 33;
  }
}

bool isErrorNode(const AstNode& node) { return core::dynCast<const ErrorAstNode>(&node) != nullptr; }

// Narrows the view from both ends and copies once at the end; text made only of blanks gives an
// empty string.
std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool isMetadataAddition(const AstNode& node) {
  // Operator ids are compared by address, so only the one shared MetadataAdditionOpId object
  // matches, not an equal copy.
  return node.kind() == AstKind::BinaryOpNode && &as<BinaryOpNode>(node).opId() == &grammar::MetadataAdditionOpId;
}

// An overload group a phase made out of written function directives.
const OverloadedFunctionNode* overloadGroup(const AstNode& directive) {
  // A directive of another kind, one without a value and one with an ordinary function all give
  // nullptr, which the callers read as false.
  if (directive.kind() != AstKind::FunctionDirectiveNode) return nullptr;
  const AstNode* value = as<FunctionDirectiveNode>(directive).literal();
  return value && value->kind() == AstKind::OverloadedFunctionNode ? &as<OverloadedFunctionNode>(*value) : nullptr;
}

}  // namespace

std::string CodeGenerator::generate(const AstNode& node) { return generate(node, utils::CodeGeneratorSettings{}); }

std::string CodeGenerator::generate(const AstNode& node, const utils::CodeGeneratorSettings& settings) {
  utils::StringCodeWriter writer(2);
  // The generator is a temporary that is gone after this statement, while the writer, with any
  // comment still queued on it, lives on until its content is read.
  CodeGenerator(writer, settings).generate(&node);
  return writer.codeContent();
}

// True for names made of dollar signs alone, such as $ and $$; $a is false. The empty check is
// needed because all_of is true for an empty range.
bool CodeGenerator::isImplicitParameter(const NameIdentifier& name) {
  const std::string& text = name.name();
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '$'; });
}

// An empty list is not implicit, so a function without parameters still prints its parentheses and
// arrow. One parameter with an ordinary name, or with no name at all, makes the whole list
// explicit.
bool CodeGenerator::isImplicitParameters(const FunctionParameters& params) {
  const auto& list = params.paramList();
  return !list.empty() && std::all_of(list.begin(), list.end(), [](const FunctionParameter* p) {
    return p->variable() && isImplicitParameter(*p->variable());
  });
}

// Recognises a call of the bare name native; the same name with a loader in front does not count.
// printFunctionDirective uses the answer to keep such a body on the line of the equals sign.
bool CodeGenerator::isNativeFunctionCall(const AstNode* node) {
  if (!node || node->kind() != AstKind::FunctionCallNode) return false;
  const AstNode* function = as<FunctionCallNode>(*node).function();
  if (!function || function->kind() != AstKind::VariableReferenceNode) return false;
  const NameIdentifier* name = as<VariableReferenceNode>(*function).variable();
  return name && name->name() == "native" && !name->loader();
}

// Prints the comments that end at or before the start of the node. generate calls it twice, before
// and after the opening parentheses, and a comment goes out in just one of the two passes. While
// leadingPrinted_ names this node, its comments count as printed and both passes do nothing.
void CodeGenerator::printLeadingComments(const AstNode& node, bool beforeParentheses) {
  if (node.comments().empty() || leadingPrinted_ == &node) return;
  std::vector<CommentNode*> leading;
  const std::int32_t start = node.locationStartIndex();
  for (CommentNode* comment : node.comments())
    if (comment->locationEndIndex() <= start) leading.push_back(comment);
  std::stable_sort(leading.begin(), leading.end(), [](const CommentNode* a, const CommentNode* b) {
    return a->locationStartIndex() < b->locationStartIndex();
  });
  const std::int32_t semanticStart = node.semanticStartPosition()->index();
  for (CommentNode* comment : leading) {
    // With a semantic start of 4 and a node start of 12, a comment from 0 to 3 goes out in the
    // first pass, ahead of the parentheses, and one from 6 to 11 in the second, inside them.
    if ((comment->locationStartIndex() <= semanticStart) != beforeParentheses) continue;
    // A trailing comment of an earlier node may still wait for its line end. Breaking the line now
    // prints it before this one, which keeps the two in source order and on separate lines.
    if (writer_.hasNewLineListener()) writer_.println();
    printComment(*comment);
    // A block comment ends itself: the node follows on its line.
    if (comment->commentType() == CommentType::BlockComment) {
      writer_.print(" ");
    } else {
      // A line comment runs to the end of its line, so the node has to start on a new one or it
      // would become part of the comment.
      writer_.println();
    }
  }
}

// Prints a child in a fixed order: leading comments, opening parentheses, the node's own form,
// closing parentheses, with trailing comments queued for the next line end. A null node prints
// nothing, so callers pass optional children without a check.
void CodeGenerator::generate(const AstNode* node) {
  if (!node) return;
  // Trees nest deeper than text does (operator chains fold into left-deep trees): a part beyond
  // the stack's room prints as an ellipsis rather than overflow the stack.
  if (!core::nativeStackHasRoom()) {
    writer_.print("...");
    return;
  }
  std::vector<CommentNode*> trailing;
  if (!node->comments().empty()) {
    const std::int32_t start = node->locationStartIndex();
    for (CommentNode* comment : node->comments())
      if (comment->locationEndIndex() > start) trailing.push_back(comment);
    // The trailing set is the exact complement of the leading one: for a node starting at 10, a
    // comment ending at 8 leads and one ending at 20 trails, even if it stands inside the node.
    // Sorting here fixes the order in which the listeners are queued.
    std::stable_sort(trailing.begin(), trailing.end(), [](const CommentNode* a, const CommentNode* b) {
      return a->locationStartIndex() < b->locationStartIndex();
    });
  }
  const auto printLeading = [&](bool beforeParentheses) { printLeadingComments(*node, beforeParentheses); };
  printLeading(true);
  // A type prints its own parentheses: its type schema may stand inside or outside them.
  const std::size_t parentheses = core::isa<CorvTypeNode>(node) ? 0 : node->annotationsBy<EnclosedMarkAnnotation>().size();
  // One pair for each mark, so parentheses doubled in the source come out doubled again.
  for (std::size_t i = 0; i < parentheses; ++i) writer_.print("(");
  printLeading(false);
  // The mark covers a single visit. Clearing it lets the node print its comments if it is
  // generated again later.
  if (leadingPrinted_ == node) leadingPrinted_ = nullptr;
  for (CommentNode* comment : trailing) {
    // Runs on the writer alone: the writer may outlive this generator.
    writer_.onNewLine([comment](utils::StringCodeWriter& writer) {
      if (writer.nonEmpty()) writer.print(" ");
      writeComment(writer, *comment);
    });
  }
  // Nodes added by a phase are skipped unless the settings ask for them. An injected function
  // still goes through, because generateFunction then prints its body alone; skipping it here
  // would lose the source text inside. An injected metadata addition is passed on as well.
  if (AstNodeHelper::notInjectedNode(*node) || settings_.printInjectedNodes || node->kind() == AstKind::FunctionNode ||
      isMetadataAddition(*node)) {
    doGenerateCode(*node);
  } else if (const OverloadedFunctionNode* group = overloadGroup(*node)) {
    // The group a phase made stands for the function directives written in the source.
    for (FunctionDirectiveNode* overload : group->functionDirectives()) generate(overload);
  }
  for (std::size_t i = 0; i < parentheses; ++i) writer_.print(")");
}

// Prints an operand whose place demands a minimum binding level. needsParentheses decides from
// that level and from what follows the operand; an added pair stands outside everything generate
// prints for the node, its comments and marked parentheses included.
void CodeGenerator::generateOperand(const AstNode* node, int minimum, int followedBy) {
  if (node && lv::needsParentheses(*node, minimum, followedBy, settings_)) {
    writer_.print("(");
    generate(node);
    writer_.print(")");
  } else {
    generate(node);
  }
}

// Gives parentheses without doubling them: a node marked as enclosed gets its pair from generate,
// so (a) does not turn into ((a)). A null node prints nothing, not an empty pair.
void CodeGenerator::generateEnclosed(const AstNode* node) {
  if (node && !node->isAnnotatedWith<EnclosedMarkAnnotation>()) {
    writer_.print("(");
    generate(node);
    writer_.print(")");
  } else {
    generate(node);
  }
}

// Pairs and conditional members have a form of their own and stay bare, as in a: 1, while another
// expression used as a member prints as (x). Null and error nodes print nothing, so wrapping them
// would leave an empty pair of parentheses behind.
void CodeGenerator::generateMember(const AstNode* node) {
  const AstKind kind = node ? node->kind() : AstKind::Other;
  if (kind == AstKind::KeyValuePairNode || kind == AstKind::NameValuePairNode || kind == AstKind::ConditionalNode ||
      !node || isErrorNode(*node)) {
    generate(node);
  } else {
    generateEnclosed(node);
  }
}

// Dispatches on exact kinds first and on base classes afterwards, so a kind with its own case does
// not reach the printer of its family. Call generate instead of this for a child: comments, marked
// parentheses and the skipping of injected nodes happen only there. A node that matches nothing
// ends in unprintable.
void CodeGenerator::doGenerateCode(const AstNode& node) {
  // The right side is held to one level more than the left. That tells a chain nested on the
  // right, a and (b and c), from the left-nested one that the plain text a and b and c stands for.
  const auto logicalForm = [this](const auto& two, int level, std::string_view word) {
    printAnnotations(two.codeAnnotations(), "\n");
    generateOperand(two.lhs(), level, level);
    writer_.print(word);
    generateOperand(two.rhs(), level + 1, lv::kNothingFollows);
  };
  // A member of an object (its key ends in ": " itself) or an attribute.
  const auto pairForm = [this](const auto& pair, bool attribute) {
    // A condition applies to the pair as a whole: (a: 1) if (c). The parenthesis opened here is
    // closed under the same test further down, so the two tests must stay in step.
    if (pair.cond()) writer_.print("(");
    generate(pair.key());
    if (attribute) writer_.printSpace(":");
    const AstNode* value = pair.value();
    // A conditional as the value of an object member starts on an indented line of its own;
    // attributes stay on the line of their list.
    if (!attribute && value && (value->kind() == AstKind::IfNode || value->kind() == AstKind::UnlessNode)) {
      writer_.indent();
      writer_.println();
      generate(value);
      writer_.dedent();
    } else {
      generate(value);
    }
    if (pair.cond()) {
      writer_.printSpace(")");
      writer_.printSpace("if");
      writer_.print("(");
      generate(pair.cond());
      writer_.print(")");
    }
  };
  switch (node.kind()) {
    case AstKind::UndefinedExpressionNode: writer_.print("???"); return;
    case AstKind::ModuleNode: generateModule(node); return;
    case AstKind::AndNode: logicalForm(as<AndNode>(node), lv::kAnd, " and "); return;
    case AstKind::OrNode: logicalForm(as<OrNode>(node), lv::kOr, " or "); return;
    default: break;
  }
  // Error nodes print as nothing. Without this test they would go on through the dispatch below
  // and could end in unprintable.
  if (isErrorNode(node)) return;
  if (core::isa<PatternExpressionNode>(&node)) {
    generatePattern(node);
    return;
  }
  switch (node.kind()) {
    case AstKind::PatternMatcherNode: {
      const auto& match = as<PatternMatcherNode>(node);
      printAnnotations(match.codeAnnotations(), "\n");
      // The word match follows the operand directly, so the postfix level is passed both as the
      // minimum and as what comes next; update does the same.
      generateOperand(match.lhs(), lv::kPostfix, lv::kPostfix);
      writer_.printSpace(" match");
      generate(match.patterns());
      return;
    }
    case AstKind::UpdateNode: {
      const auto& update = as<UpdateNode>(node);
      printAnnotations(update.codeAnnotations(), "\n");
      generateOperand(update.expression(), lv::kPostfix, lv::kPostfix);
      writer_.printSpace(" update");
      generate(update.matchers());
      return;
    }
    case AstKind::UpdateExpressionsNode:
      writer_.println("{");
      writer_.indent();
      for (UpdateExpressionNode* expression : as<UpdateExpressionsNode>(node).expressions()) {
        writer_.printIndent();
        generate(expression);
        writer_.println();
      }
      writer_.dedent();
      writer_.printIndent();
      writer_.println("}");
      return;
    case AstKind::UpdateExpressionNode: generateUpdateCase(node); return;
    case AstKind::FieldNameUpdateSelectorNode:
    case AstKind::AttributeNameUpdateSelectorNode:
    case AstKind::MultiFieldNameUpdateSelectorNode:
    case AstKind::ArrayIndexUpdateSelectorNode: {
      // A selector prints its own step and then its child, so a path is a chain of nodes: field a
      // with an index child 0 gives .a[0]. The closing bracket has to come before the child for
      // that reason.
      const auto& step = as<UpdateSelectorNode>(node);
      const bool index = node.kind() == AstKind::ArrayIndexUpdateSelectorNode;
      writer_.print(node.kind() == AstKind::FieldNameUpdateSelectorNode       ? "."
                    : node.kind() == AstKind::AttributeNameUpdateSelectorNode ? ".@"
                    : node.kind() == AstKind::MultiFieldNameUpdateSelectorNode ? ".*"
                                                                                : "[");
      generate(step.selector());
      if (index) writer_.print("]");
      generate(step.child());
      return;
    }
    case AstKind::PatternExpressionsNode:
      writer_.print("{");
      writer_.indent();
      for (PatternExpressionNode* pattern : as<PatternExpressionsNode>(node).patterns()) {
        writer_.println();
        // The default pattern takes no case word; its text comes wholly from generatePattern.
        if (pattern->kind() != AstKind::DefaultPatternNode) writer_.printSpace("case");
        generate(pattern);
      }
      writer_.dedent();
      writer_.println();
      writer_.print("}");
      return;
    case AstKind::DirectiveOptionName: writer_.print(as<DirectiveOptionName>(node).name()); return;
    case AstKind::FunctionParameter: {
      const auto& parameter = as<FunctionParameter>(node);
      // Annotations of a parameter end in a space rather than a line break, which keeps the
      // parameter list on one line.
      printAnnotations(parameter.codeAnnotations(), " ");
      generate(parameter.variable());
      generateTypeDeclaration(parameter.wtype(), false);
      if (parameter.defaultValue()) {
        writer_.printSpace(" =");
        generate(parameter.defaultValue());
      }
      return;
    }
    case AstKind::VariableReferenceNode: {
      const auto& reference = as<VariableReferenceNode>(node);
      printAnnotations(reference.codeAnnotations(), "\n");
      generate(reference.variable());
      return;
    }
    case AstKind::StringInterpolationNode: {
      const auto& string = as<StringInterpolationNode>(node);
      // A double quote stands in when the node does not record its quote. The cast narrows the
      // character to one char, so the quote must be an ASCII one. Both ends use the same string
      // and cannot differ.
      const std::string quote(1, static_cast<char>(string.quotedBy().value_or(u'"')));
      writer_.print(quote);
      stringInterpolation(std::vector<const AstNode*>(string.elements().begin(), string.elements().end()));
      writer_.print(quote);
      return;
    }
    case AstKind::NameIdentifier: {
      const auto& name = as<NameIdentifier>(node);
      if (name.loader()) {
        writer_.print(*name.loader());
        writer_.print("!");
      }
      writer_.print(name.name());
      return;
    }
    case AstKind::ConditionalNode: {
      const auto& conditional = as<ConditionalNode>(node);
      // The form (value) if (cond) brings its own parentheses, which is why generateMember does
      // not add a pair around it.
      writer_.print("(");
      generate(conditional.value());
      writer_.printSpace(")");
      writer_.printSpace("if");
      writer_.print("(");
      generate(conditional.cond());
      writer_.print(")");
      return;
    }
    case AstKind::DynamicKeyNode: {
      const auto& key = as<DynamicKeyNode>(node);
      // The parentheses tell a computed key from a written one, which KeyNode prints bare: (k):
      // against k:. Attributes stand between the name and the colon.
      generateEnclosed(key.keyName());
      generate(key.attr());
      writer_.printSpace(":");
      return;
    }
    case AstKind::NullSafeNode: {
      // The null-safe form has no sign of its own: it prints as its selector, while the opposite
      // node below adds an exclamation mark.
      const auto& safe = as<NullSafeNode>(node);
      printAnnotations(safe.codeAnnotations(), "\n");
      generate(safe.selector());
      return;
    }
    case AstKind::NullUnSafeNode: {
      const auto& unsafe = as<NullUnSafeNode>(node);
      printAnnotations(unsafe.codeAnnotations(), "\n");
      generateOperand(unsafe.selector(), lv::kValue, lv::kValue);
      writer_.print("!");
      return;
    }
    case AstKind::ArrayNode: generateArray(node); return;
    case AstKind::ExistsSelectorNode:
      generateOperand(as<ExistsSelectorNode>(node).selectable(), lv::kValue, lv::kValue);
      writer_.print("?");
      return;
    case AstKind::AttributesNode: {
      // The leading space parts the list from the key printed just before it, as in a @(x: 1):
      // with the key's colon coming last.
      writer_.print(" @(");
      bool first = true;
      for (AstNode* attribute : as<AttributesNode>(node).attrs()) {
        if (!first) writer_.print(", ");
        first = false;
        generateMember(attribute);
      }
      writer_.print(")");
      return;
    }
    case AstKind::ObjectNode: generateObject(node); return;
    // A name prints no colon of its own, so pairForm adds it for attributes. KeyNode and
    // DynamicKeyNode end in one already, and asking for it again would double it.
    case AstKind::NameValuePairNode: pairForm(as<NameValuePairNode>(node), true); return;
    case AstKind::KeyValuePairNode: pairForm(as<KeyValuePairNode>(node), false); return;
    case AstKind::NamespaceNode: writer_.print(as<NamespaceNode>(node).prefix()->name()); return;
    case AstKind::NameNode: {
      const auto& name = as<NameNode>(node);
      printAnnotations(name.codeAnnotations(), "\n");
      if (name.ns()) {
        generate(name.ns());
        writer_.print("#");
      }
      generate(name.keyName());
      return;
    }
    case AstKind::DynamicNameNode: generateEnclosed(as<DynamicNameNode>(node).keyName()); return;
    case AstKind::KeyNode: {
      const auto& key = as<KeyNode>(node);
      printAnnotations(key.codeAnnotations(), "\n");
      if (key.ns()) {
        generate(key.ns());
        writer_.print("#");
      }
      generate(key.keyName());
      generate(key.attr());
      writer_.printSpace(":");
      return;
    }
    case AstKind::UnlessNode: generateConditional(as<UnlessNode>(node), true); return;
    case AstKind::IfNode: generateConditional(as<IfNode>(node), false); return;
    case AstKind::DefaultNode: {
      const auto& fallback = as<DefaultNode>(node);
      printAnnotations(fallback.codeAnnotations(), "\n");
      // The sides differ: the left operand is held to the postfix level, the right one only to the
      // level of or, with nothing following it. The infix call in generateFunctionCall uses the
      // same pair of levels.
      generateOperand(fallback.lhs(), lv::kPostfix, lv::kPostfix);
      writer_.printSpace(" default");
      generateOperand(fallback.rhs(), lv::kOr, lv::kNothingFollows);
      return;
    }
    case AstKind::FunctionCallNode: generateFunctionCall(node); return;
    case AstKind::DocumentNode: {
      const auto& document = as<DocumentNode>(node);
      // The --- line belongs to generateHeader, so a document with no header, or with one that
      // prints nothing, starts directly with its body.
      generate(document.header());
      generate(document.root());
      return;
    }
    case AstKind::HeaderNode: generateHeader(node); return;
    case AstKind::DoBlockNode: {
      const auto& block = as<DoBlockNode>(node);
      printAnnotations(block.codeAnnotations(), "\n");
      writer_.print("do {");
      writer_.println();
      writer_.indent();
      // As in a document, the header writes its own --- line; a block without directives is just
      // the braces and the body.
      generate(block.header());
      generate(block.body());
      writer_.dedent();
      writer_.println();
      writer_.print("}");
      return;
    }
    case AstKind::FunctionNode: generateFunction(as<FunctionNode>(node)); return;
    case AstKind::TypeParametersApplicationListNode:
      generateBracketedTypeList(as<TypeParametersApplicationListNode>(node).typeParameters());
      return;
    case AstKind::DirectiveOption: {
      const auto& option = as<DirectiveOption>(node);
      writer_.print(option.name()->name());
      writer_.print("=");
      generate(option.value());
      return;
    }
    case AstKind::SchemaNode: {
      writer_.print("{");
      bool first = true;
      for (SchemaPropertyNode* property : as<SchemaNode>(node).properties()) {
        if (!first) writer_.print(", ");
        first = false;
        generate(property);
      }
      writer_.print("}");
      return;
    }
    case AstKind::SchemaPropertyNode: {
      const auto& property = as<SchemaPropertyNode>(node);
      if (property.condition()) writer_.print("(");
      generate(property.name());
      writer_.printSpace(":");
      generate(property.value());
      if (property.condition()) {
        writer_.print(") if ");
        // A condition already marked as enclosed brings its own pair, so generateEnclosed avoids
        // printing if ((c)).
        generateEnclosed(property.condition());
      }
      return;
    }
    case AstKind::VersionMajor: writer_.print(as<VersionMajor>(node).v()); return;
    case AstKind::VersionMinor: writer_.print(as<VersionMinor>(node).v()); return;
    default: break;
  }
  // From here on, whole families go to printers of their own. These tests match subclasses too, so
  // a new kind that needs a special form must get its case above them.
  if (core::isa<OpNode>(&node)) {
    generateOpNode(node);
    return;
  }
  if (core::isa<DirectiveNode>(&node)) {
    generateDirectiveNode(node);
    return;
  }
  if (core::isa<ContainerAstNode>(&node)) {
    generateContainers(node);
    return;
  }
  if (core::isa<LiteralExpressionValueAstNode>(&node) || core::isa<LiteralValueAstNode>(&node)) {
    generateLiterals(node);
    return;
  }
  switch (node.kind()) {
    case AstKind::UsingVariableAssignments: {
      writer_.print("(");
      bool first = true;
      for (UsingVariableAssignment* assignment : as<UsingVariableAssignments>(node).assignmentSeq()) {
        if (!first) writer_.print(", ");
        first = false;
        generate(assignment->name());
        writer_.printSpace(" =");
        generate(assignment->value());
      }
      writer_.print(")");
      return;
    }
    case AstKind::UsingNode: {
      const auto& block = as<UsingNode>(node);
      printAnnotations(block.codeAnnotations(), "\n");
      writer_.printSpace("using");
      generate(block.assignments());
      writer_.indent();
      writer_.println();
      generate(block.expr());
      writer_.dedent();
      return;
    }
    default: break;
  }
  if (core::isa<CorvTypeNode>(&node)) {
    generateType(as<CorvTypeNode>(node));
    return;
  }
  switch (node.kind()) {
    case AstKind::HeadTailArrayNode: {
      const auto& array = as<HeadTailArrayNode>(node);
      printAnnotations(array.codeAnnotations(), "\n");
      writer_.print("[");
      generate(array.head());
      writer_.print(" ~ ");
      generate(array.tail());
      writer_.print("]");
      return;
    }
    case AstKind::HeadTailObjectNode: {
      const auto& object = as<HeadTailObjectNode>(node);
      printAnnotations(object.codeAnnotations(), "\n");
      writer_.print("{");
      // The key ends in its own colon and space, so the value can follow directly: {k: v ~ rest}.
      generate(object.headKey());
      generate(object.headValue());
      writer_.print(" ~ ");
      generate(object.tail());
      writer_.print("}");
      return;
    }
    default: unprintable(node);
  }
}

// ---------------------------------------------------------------------------------------------
// Documents, headers and directives

void CodeGenerator::generateHeader(const AstNode& node) {
  // This is a copy of the list, so the sorting and erasing below change what is printed and leave
  // the tree as it is.
  std::vector<DirectiveNode*> directives = as<HeaderNode>(node).directives();
  if (settings_.orderDirectives) {
    std::stable_sort(directives.begin(), directives.end(),
                     [](const DirectiveNode* a, const DirectiveNode* b) { return sortKey(*a) < sortKey(*b); });
  }
  // A header that is empty from the start prints nothing at all, even when addVersionDirective is
  // set.
  if (directives.empty()) return;
  if (writer_.hasNewLineListener()) writer_.println();
  if (!settings_.printInjectedNodes) {
    // An overload group a phase made stays: it prints as the directives it groups.
    std::erase_if(directives,
                  [](const DirectiveNode* d) { return !AstNodeHelper::notInjectedNode(*d) && !overloadGroup(*d); });
  }
  // Looked up after the erasure: an injected version directive that was just dropped counts as
  // absent, and %cv 2.0 takes its place if the setting asks for it.
  const bool hasVersion = std::any_of(directives.begin(), directives.end(),
                                      [](const DirectiveNode* d) { return d->kind() == AstKind::VersionDirective; });
  if (settings_.addVersionDirective && !hasVersion) {
    writer_.print("%cv 2.0");
    writer_.println();
  }
  // The erasure can leave nothing to print. The --- line is then left out too, unless the version
  // line was just written and needs its separator.
  if (directives.empty() && !(settings_.addVersionDirective && !hasVersion)) return;
  for (DirectiveNode* directive : directives) {
    // The directive before has already ended its line, so this line break shows as a blank line
    // ahead of the documented directive or function.
    if (directive->hasCorvDoc() ||
        (settings_.newLineBeforeFunctions && directive->kind() == AstKind::FunctionDirectiveNode))
      writer_.println();
    generate(directive);
  }
  writer_.printIndent();
  writer_.println("---");
}

// A module has no --- line and no body. Its directives end their own lines, so the extra line
// break leaves a blank line after each of them.
void CodeGenerator::generateModule(const AstNode& node) {
  if (writer_.hasNewLineListener()) writer_.println();
  for (DirectiveNode* directive : as<ModuleNode>(node).elements()) {
    generate(directive);
    writer_.println();
  }
}

// Only private and internal have a keyword here. A missing scope and a scope of another kind print
// nothing.
void CodeGenerator::printScopeNode(const ScopeNode* scope) {
  if (!scope) return;
  if (scope->kind() == AstKind::PrivateScopeNode) writer_.printSpace("private");
  if (scope->kind() == AstKind::InternalScopeNode) writer_.printSpace("internal");
}

// Each form ends its own line, which generateHeader and generateModule count on. Annotations come
// first, on the lines above, then the scope where the kind has one, then the keyword.
void CodeGenerator::generateDirectiveNode(const AstNode& node) {
  const auto& directive = as<DirectiveNode>(node);
  switch (node.kind()) {
    case AstKind::VersionDirective: {
      const auto& version = as<VersionDirective>(node);
      printAnnotations(directive.codeAnnotations(), "\n");
      writer_.printSpace("%cv");
      generate(version.major());
      writer_.print(".");
      generate(version.minor());
      writer_.println();
      return;
    }
    case AstKind::InputDirective: {
      const auto& input = as<InputDirective>(node);
      printAnnotations(directive.codeAnnotations(), "\n");
      writer_.printSpace("input");
      generate(input.variable());
      generateTypeDeclaration(input.wtype(), false);
      writer_.print(" ");
      // For an input the format id wins and the MIME type is only the fallback. An output treats
      // them the other way round and can print both.
      if (input.dataFormat()) {
        writer_.printSpace(input.dataFormat()->id());
      } else if (input.mime()) {
        writer_.printSpace(input.mime()->mime());
      }
      writer_.print(" ");
      if (input.options()) {
        bool first = true;
        for (DirectiveOption* option : *input.options()) {
          if (!first) writer_.printSpace(",");
          first = false;
          generate(option);
        }
      }
      writer_.println();
      return;
    }
    case AstKind::OutputDirective: {
      const auto& output = as<OutputDirective>(node);
      printAnnotations(directive.codeAnnotations(), "\n");
      writer_.printSpace("output");
      generateTypeDeclaration(output.wtype(), true);
      if (output.mime()) {
        writer_.printSpace(output.mime()->mime());
        // With both given the line reads output application/json with json; a format without a
        // MIME type is printed alone, without the word with.
        if (output.dataFormat()) {
          writer_.printSpace("with");
          writer_.print(output.dataFormat()->id());
        }
      } else if (output.dataFormat()) {
        writer_.print(output.dataFormat()->id());
      }
      writer_.print(" ");
      if (output.options()) {
        bool first = true;
        for (DirectiveOption* option : *output.options()) {
          if (!first) writer_.printSpace(",");
          first = false;
          generate(option);
        }
      }
      writer_.println();
      return;
    }
    case AstKind::NamespaceDirective: {
      const auto& ns = as<NamespaceDirective>(node);
      printAnnotations(directive.codeAnnotations(), "\n");
      printScopeNode(ns.scope());
      writer_.printSpace("ns");
      writer_.printSpace(ns.prefix()->name());
      generate(ns.uri());
      writer_.println();
      return;
    }
    case AstKind::TypeDirective: {
      const auto& type = as<TypeDirective>(node);
      printAnnotations(directive.codeAnnotations(), "\n");
      printScopeNode(type.scope());
      writer_.printSpace("type");
      generate(type.variable());
      if (type.typeParametersListNode()) generateTypeParameters(*type.typeParametersListNode());
      writer_.print(" = ");
      if (type.typeExpression() && type.typeExpression()->kind() == AstKind::NativeTypeNode) {
        writer_.print("???");
      } else if (type.typeExpression()) {
        generateType(*type.typeExpression());
      }
      writer_.println();
      return;
    }
    case AstKind::VarDirective: {
      const auto& var = as<VarDirective>(node);
      printAnnotations(directive.codeAnnotations(), "\n");
      printScopeNode(var.scope());
      writer_.printSpace("var");
      generate(var.variable());
      generateTypeDeclaration(var.wtype(), false);
      writer_.print(" = ");
      generate(var.value());
      writer_.println();
      return;
    }
    case AstKind::FunctionDirectiveNode: {
      const auto& function = as<FunctionDirectiveNode>(node);
      const AstNode* value = function.literal();
      if (value && value->kind() == AstKind::FunctionNode) {
        printAnnotations(directive.codeAnnotations(), "\n");
        printFunctionDirective(function.scope(), *function.variable(), as<FunctionNode>(*value));
        return;
      }
      if (value && value->kind() == AstKind::OverloadedFunctionNode) {
        // The overloads are function directives of their own, with their annotations and
        // visibility.
        for (FunctionDirectiveNode* overload : as<OverloadedFunctionNode>(*value).functionDirectives()) generate(overload);
        return;
      }
      // Only a function or an overload group can be the value of a function directive; another
      // value, or none, throws.
      unprintable(node);
    }
    case AstKind::AnnotationDirectiveNode: {
      const auto& annotation = as<AnnotationDirectiveNode>(node);
      printAnnotations(directive.codeAnnotations(), "\n");
      printScopeNode(annotation.scope());
      writer_.printSpace("annotation");
      writer_.print(annotation.nameIdentifier()->name());
      writer_.print("(");
      bool first = true;
      // params() may be null. The loop then runs over an empty list, and the directive still
      // prints its empty parentheses.
      const std::vector<AnnotationParameterNode*> parameters =
          annotation.params() ? annotation.params()->paramList() : std::vector<AnnotationParameterNode*>{};
      for (AnnotationParameterNode* parameter : parameters) {
        if (!first) writer_.print(", ");
        first = false;
        writer_.print(parameter->nameIdentifier()->name());
        writer_.printSpace(":");
        if (parameter->corvType()) generateType(*parameter->corvType());
        if (parameter->defaultValue()) {
          writer_.printSpace(" =");
          generate(parameter->defaultValue());
        }
      }
      writer_.print(")");
      writer_.println();
      return;
    }
    case AstKind::ImportDirective: {
      const auto& import = as<ImportDirective>(node);
      printAnnotations(directive.codeAnnotations(), "\n");
      writer_.printSpace("import");
      // Without imported elements the list stays empty and the from part is left out: import M as
      // n, against import a as b from x!M.
      const std::vector<ImportedElement*> elements =
          import.subElements() ? import.subElements()->elements() : std::vector<ImportedElement*>{};
      bool first = true;
      for (ImportedElement* element : elements) {
        if (!first) writer_.print(", ");
        first = false;
        // Blanks around the element names and aliases are dropped, so the separators written here
        // are the only spacing between them.
        writer_.print(trimmed(element->elementName()->name()));
        if (element->alias()) {
          writer_.print(" as ");
          writer_.print(trimmed(element->alias()->name()));
        }
      }
      if (!elements.empty()) writer_.print(" from ");
      const ImportedElement* module = import.importedModule();
      if (module->elementName()->loader()) {
        writer_.print(*module->elementName()->loader());
        writer_.print("!");
      }
      writer_.print(module->elementName()->name());
      if (module->alias()) {
        writer_.print(" as ");
        writer_.print(module->alias()->name());
      }
      writer_.println();
      return;
    }
    default: unprintable(node);
  }
}

// Writes one function from its scope to its body. The caller prints the annotations first, since
// they stand on lines above it; overloads arrive here one at a time as directives of their own.
void CodeGenerator::printFunctionDirective(const ScopeNode* scope, const NameIdentifier& name,
                                           const FunctionNode& function) {
  printScopeNode(scope);
  writer_.printSpace("fun");
  generate(&name);
  if (function.typeParameterList()) generateTypeParameters(*function.typeParameterList());
  generate(function.params());
  generateTypeDeclaration(function.returnType(), false);
  const AstNode* body = function.body();
  // A do block brings its own braces and indentation, so it opens on the line of the equals sign,
  // and a native call stays there too. Another body starts on an indented line below.
  if (isNativeFunctionCall(body) || (body && body->kind() == AstKind::DoBlockNode)) {
    writer_.printSpace(" =");
    generate(body);
    writer_.println();
  } else {
    writer_.print(" =");
    writer_.indent();
    writer_.println();
    generate(body);
    writer_.dedent();
    writer_.println();
  }
}

// Writes annotations in the form @A(x = 1), with the separator after the last one as well, so that
// it also parts the annotations from the node. An empty list prints nothing.
void CodeGenerator::printAnnotations(const AnnotationNodes& annotations, std::string_view separator) {
  for (AnnotationNode* annotation : annotations) {
    writer_.print("@");
    generate(annotation->name());
    if (annotation->args()) {
      writer_.print("(");
      bool first = true;
      for (AnnotationArgumentNode* argument : annotation->args()->args()) {
        // Injected arguments are left out whatever printInjectedNodes says. The first flag is
        // cleared only by a printed argument, so a skipped one leaves no stray comma.
        if (!AstNodeHelper::notInjectedNode(*argument)) continue;
        if (!first) writer_.print(", ");
        first = false;
        writer_.printSpace(argument->name()->name());
        writer_.printSpace("=");
        generate(argument->value());
      }
      writer_.print(")");
    }
    writer_.print(separator);
  }
}

void CodeGenerator::printComment(const CommentNode& comment) { writeComment(writer_, comment); }

// Works on the writer it is given and on no generator state, because a listener may call it after
// the generator is gone. No form ends its last line; that is up to the caller.
void CodeGenerator::writeComment(utils::StringCodeWriter& writer, const CommentNode& comment) {
  const std::string text = trimmed(comment.literalValue());
  switch (comment.commentType()) {
    case CommentType::LineComment:
      writer.printSpace("//");
      writer.print(text);
      return;
    case CommentType::BlockComment:
      writer.printSpace("/*");
      writer.printSpace(text);
      writer.print("*/");
      return;
    case CommentType::DocComment: {
      writer.println("/**");
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find_first_of("\n\f", start);
        // Lines end at a line feed or form feed, and the carriage return of a CRLF pair is
        // dropped, so a CRLF b gives the two lines a and b. An empty line keeps its star, and an
        // empty text leaves only the opening and closing lines.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        writer.printSpace("*");
        writer.println(line);
        start = end + 1;
      }
      writer.print("**/");
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Expressions and structures

void CodeGenerator::generateArray(const AstNode& node) {
  const auto& array = as<ArrayNode>(node);
  printAnnotations(array.codeAnnotations(), "\n");
  writer_.print("[");
  writer_.indent();
  const auto& elements = array.elements();
  const AstNode* first = elements.empty() ? nullptr : elements.front();
  // The first element alone decides the layout: [1, 2] stays on one line, while an array that
  // starts with a function call puts every element on its own line. An empty array has no first
  // element and prints as [].
  const bool multiLine = first && !core::isa<LiteralExpressionValueAstNode>(first) &&
                         !core::isa<LiteralValueAstNode>(first) && !isErrorNode(*first);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // The multi-line form breaks the line right after the comma, so a space there would be left
    // hanging at the line end.
    if (i > 0) writer_.print(multiLine ? "," : ", ");
    if (multiLine) writer_.println();
    generate(elements[i]);
  }
  if (array.isAnnotatedWith<TrailingCommaAnnotation>()) writer_.print(",");
  // The indentation goes back before the line break, so the closing bracket lines up with the
  // start of the array and not with its elements.
  writer_.dedent();
  if (multiLine) writer_.println();
  writer_.print("]");
}

void CodeGenerator::generateObject(const AstNode& node) {
  const auto& object = as<ObjectNode>(node);
  printAnnotations(object.codeAnnotations(), "\n");
  // Tested before the braces are decided, so an empty object prints as {} even if it is marked as
  // a single pair.
  if (object.elements().empty()) {
    writer_.print("{}");
    return;
  }
  // A single pair marked as written without braces, such as a: 1, keeps that form. Only the braces
  // go; the line breaks and the indentation stay.
  const bool braces = !object.isAnnotatedWith<SingleKeyValuePairNodeAnnotation>();
  if (braces) writer_.print("{");
  writer_.indent();
  bool first = true;
  for (AstNode* element : object.elements()) {
    if (first) {
      writer_.println();
    } else {
      // The comma closes the line of the element before it. The first element only breaks the
      // line, so no comma follows the opening brace.
      writer_.println(",");
    }
    first = false;
    generateMember(element);
  }
  if (object.isAnnotatedWith<TrailingCommaAnnotation>()) writer_.print(",");
  writer_.dedent();
  writer_.println();
  if (braces) writer_.print("}");
}

// A template because IfNode and UnlessNode arrive as their own types; it needs only that both
// offer the same accessors. The flag picks the keyword.
template <class Conditional>
void CodeGenerator::generateConditional(const Conditional& conditional, bool unless) {
  printAnnotations(conditional.codeAnnotations(), "\n");
  writer_.print(unless ? "unless (" : "if (");
  generate(conditional.condition());
  if (unless) {
    writer_.println(")");
  } else {
    writer_.print(")");
  }
  const AstNode* otherwise = conditional.elseExpr();
  const auto kindOf = [](const AstNode* n) { return n ? n->kind() : AstKind::Other; };
  if (kindOf(otherwise) == AstKind::DoBlockNode) {
    writer_.print(" ");
    generate(conditional.ifExpr());
    writer_.print(" ");
  } else {
    writer_.indent();
    writer_.println();
    generate(conditional.ifExpr());
    writer_.dedent();
    writer_.println();
  }
  writer_.print("else");
  const AstKind elseKind = kindOf(otherwise);
  // A nested conditional or a do block follows else on the same line, so a chain of else if stays
  // at one indentation instead of moving right with each step.
  if (elseKind == AstKind::UnlessNode || elseKind == AstKind::IfNode || elseKind == AstKind::DoBlockNode) {
    writer_.print(" ");
    generate(otherwise);
  } else {
    writer_.indent();
    writer_.println();
    generate(otherwise);
    writer_.dedent();
  }
}

namespace {

// The shape the grammar gives a template call `name`...``: the pieces and the interpolated
// expressions as two inserted arrays, one piece more than expressions. Decoded from binary, such a
// call keeps the shape but not its mark.
bool isTemplateCall(const FunctionCallNode& call) {
  // A call without arguments gets an empty list, which the size test below rejects. The reference
  // keeps the temporary list alive until the function returns.
  const AstNodes& args = call.args() ? call.args()->args() : AstNodes{};
  // Both arrays must be injected: a call with two arrays written out by hand can have the same
  // sizes and has to stay an ordinary call.
  if (args.size() != 2 || !args[0] || !args[1] || args[0]->kind() != AstKind::ArrayNode ||
      args[1]->kind() != AstKind::ArrayNode || AstNodeHelper::notInjectedNode(*args[0]) ||
      AstNodeHelper::notInjectedNode(*args[1]))
    return false;
  const auto& pieces = as<ArrayNode>(*args[0]).elements();
  // The text a$(x)b has the pieces a and b around one value: 2 pieces equal 1 value plus 1.
  // Requiring string nodes as pieces rules out other injected arrays.
  return pieces.size() == as<ArrayNode>(*args[1]).elements().size() + 1 &&
         std::all_of(pieces.begin(), pieces.end(), [](const AstNode* p) { return p && p->kind() == AstKind::StringNode; });
}

}  // namespace

// Tries the infix form first, then the template call, then the plain call. A template call must be
// caught before the plain form: generate normally skips injected arrays, so only a comma would be
// left between the parentheses.
void CodeGenerator::generateFunctionCall(const AstNode& node) {
  const auto& call = as<FunctionCallNode>(node);
  printAnnotations(call.codeAnnotations(), "\n");
  if (lv::printsInfix(node, settings_)) {
    // args() is used without a null check, and front and back need at least one element. This
    // relies on printsInfix being true only for calls that have their arguments.
    const AstNodes& args = call.args()->args();
    generateOperand(args.front(), lv::kPostfix, lv::kPostfix);
    writer_.print(" ");
    generate(call.function());
    generate(call.typeParameters());
    writer_.print(" ");
    generateOperand(args.back(), lv::kOr, lv::kNothingFollows);
    return;
  }
  if (call.isAnnotatedWith<CustomInterpolationAnnotation>() || isTemplateCall(call)) {
    const AstNodes& args = call.args()->args();
    // The annotation does not prove the shape, so the shape is tested before the arrays are read.
    // A marked call with other arguments throws instead of printing something wrong.
    if (args.size() < 2 || !args[0] || !args[1] || args[0]->kind() != AstKind::ArrayNode ||
        args[1]->kind() != AstKind::ArrayNode)
      unprintable(node);
    const auto& texts = as<ArrayNode>(*args[0]).elements();
    const auto& values = as<ArrayNode>(*args[1]).elements();
    generate(call.function());
    generate(call.typeParameters());
    writer_.print(" `");
    std::vector<const AstNode*> parts;
    // Interleaves the two arrays, starting with text: the pieces a and b with the value x become
    // a, x, b. The last piece has no value behind it, hence the bounds test.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      parts.push_back(texts[i]);
      if (i < values.size()) parts.push_back(values[i]);
    }
    stringInterpolation(parts);
    writer_.print("`");
    return;
  }
  // The function is held to the value level, so that an expression called on the spot, such as a
  // lambda, is not mistaken for one whose body ends in the call. Missing type parameters print
  // nothing.
  generateOperand(call.function(), lv::kValue, lv::kValue);
  generate(call.typeParameters());
  generate(call.args());
}

void CodeGenerator::generateFunction(const FunctionNode& function) {
  // With injected nodes left out, an injected function shows only its body, without parameters or
  // arrow. generate lets such functions through for this purpose.
  if (!AstNodeHelper::notInjectedNode(function) && !settings_.printInjectedNodes) {
    generate(function.body());
    return;
  }
  if (function.typeParameterList()) generateTypeParameters(*function.typeParameterList());
  // With implicit parameters the list, the return type and the arrow are all left out: $ > 1
  // prints as it stands and not as ($) -> $ > 1.
  if (!function.params() || !isImplicitParameters(*function.params())) {
    generate(function.params());
    generateTypeDeclaration(function.returnType(), false);
    writer_.print(" -> ");
  }
  const AstNode* body = function.body();
  const AstKind kind = body ? body->kind() : AstKind::Other;
  // Arrays and objects indent their own contents. A nested function or a using block starts on a
  // new indented line, while another body stays on this line and has only its later lines
  // indented.
  if (kind == AstKind::ArrayNode || kind == AstKind::ObjectNode) {
    generate(body);
  } else if (kind == AstKind::FunctionNode || kind == AstKind::UsingNode) {
    writer_.indent();
    writer_.println();
    generate(body);
    writer_.dedent();
  } else {
    writer_.indent();
    generate(body);
    writer_.dedent();
  }
}

void CodeGenerator::generateContainers(const AstNode& node) {
  switch (node.kind()) {
    case AstKind::FunctionCallParametersNode: {
      writer_.print("(");
      bool first = true;
      for (AstNode* argument : as<FunctionCallParametersNode>(node).args()) {
        if (!first) writer_.printSpace(",");
        first = false;
        generate(argument);
      }
      writer_.print(")");
      return;
    }
    case AstKind::FunctionParameters: {
      const auto& params = as<FunctionParameters>(node);
      // Saved and restored rather than set to false at the end: a default value can hold a
      // function with parameters of its own, and after that inner list the outer one is still
      // being printed.
      const bool wasInside = insideParameterList_;
      insideParameterList_ = true;
      // A wholly implicit list prints nothing, not even parentheses. In a mixed one, such as x and
      // $, only x appears between them.
      if (!isImplicitParameters(params)) {
        writer_.print("(");
        // Implicit parameters are left out; the separators stand between the printed ones.
        bool first = true;
        for (FunctionParameter* parameter : params.paramList()) {
          if (parameter->variable() && isImplicitParameter(*parameter->variable())) continue;
          if (!first) writer_.printSpace(",");
          first = false;
          generate(parameter);
        }
        writer_.print(")");
      }
      insideParameterList_ = wasInside;
      return;
    }
    default: return;  // overload groups and imported elements print through their directives
  }
}

// Writes one case of an update block, for example case (v, i) at .a! if(c) -> e. The surrounding
// UpdateExpressionsNode supplies the indentation and the line break.
void CodeGenerator::generateUpdateCase(const AstNode& node) {
  const auto& update = as<UpdateExpressionNode>(node);
  writer_.printSpace("case");
  // The shape follows from which names are ordinary ones: an implicit value gives case .a, a value
  // named v with an implicit index gives case v at .a, and two ordinary names give case (v, i) at
  // .a.
  if (update.name() && !isImplicitParameter(*update.name())) {
    if (update.indexId() && isImplicitParameter(*update.indexId())) {
      generate(update.name());
      writer_.printSpace(" at");
    } else {
      writer_.print("(");
      generate(update.name());
      writer_.printSpace(",");
      generate(update.indexId());
      writer_.print(")");
      writer_.printSpace(" at");
    }
  }
  generate(update.selector());
  // The selector prints its whole chain of children, so the mark lands after the complete path, as
  // in .a.b! and not .a!.b.
  if (update.forceCreate()) writer_.print("!");
  if (update.condition()) {
    writer_.print(" ");
    writer_.print("if");
    writer_.print("(");
    generate(update.condition());
    writer_.print(")");
  }
  writer_.printSpace(" ->");
  generate(update.updateExpression());
}

}  // namespace corvane::codegen
