// References and updates: a resolved name becomes the slot of its unit, or (module slot, member
// slot) for a member of an imported module; updates become updater nodes.

#include "core/Casting.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/structure/TypeNodes.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/node/updates/UpdaterNodes.h"
#include "interpreted/node/variables/VariableReferenceNode.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/exception/ParseException.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

// A step is literal when it names a plain string (without a namespace prefix, or with one that an ns
// directive declares) or is a number literal (a leading minus belongs to the number). A prefix bound
// by a parameter or a variable may differ from one execution to the next.
bool isLiteralUpdateStep(const parser::UpdateSelectorNode& step) {
  const parser::AstNode* selector = step.selector();
  if (!selector) return false;
  if (const auto* name = core::dynCast<const parser::NameNode>(selector)) {
    // The mark on the prefix decides. With a marked prefix the name is tested below like one
    // without a prefix; with an unmarked one the step counts as dynamic, even if the name itself
    // is a plain string.
    if (name->ns() && !name->ns()->isAnnotatedWith<LiteralNodeAnnotation>()) return false;
    // A name built by interpolation is another node class and therefore not literal.
    return core::dynCast<const parser::StringNode>(name->keyName()) != nullptr;
  }
  return core::dynCast<const parser::NumberNode>(selector) != nullptr;
}

// The dispatch's translation of a node that must give a T.
template <class T>
const T& translatedUpdatePart(DefaultEngineGrammarTransformation& self, const parser::AstNode& node,
                              TransformationStack& stack) {
  // The part goes through transform and comes back as a general node; this cast restores the class
  // the caller needs, and the throw below names the written node whose translation did not fit.
  const auto* made = core::dynCast<const T>(self.transform(node, stack).node);
  if (!made) throw runtime::InternalErrorException(node.location(), "The translation of " + node.productPrefix() +
                                                                        " is no part of an update");
  return *made;
}

}  // namespace

// Gives the name a slot in the table of the current local layout, which must exist, since local_
// is read without a test.
NameSlot DefaultEngineGrammarTransformation::createLocalSlot(std::string_view name) {
  // The size must be read before createVariable, as it tells a new name from a known one. With
  // three names in the table, a new one gets slot 3, equal to known, while a repeated one gets 0,
  // 1 or 2.
  const std::int32_t known = local_->table.size();
  NameSlot slot = local_->table.createVariable(name);
  // Only a new name adds a source, so sources stays parallel to the local slots: entry i is the
  // slot in variableTable_ of local slot i. A push for a repeated name would shift all later
  // entries.
  if (slot.slot == known) local_->layout->sources.push_back(variableTable_.createVariable(name).slot);
  return slot;
}

// An empty answer means the name carries no resolved reference. Callers such as transformType then
// fall back to createNameSlot with the plain name.
std::optional<NameSlot> DefaultEngineGrammarTransformation::transformReference(const parser::NameIdentifier& name) {
  const auto* reference = name.annotation<ReferenceAnnotation>();
  if (!reference) return std::nullopt;
  return transformReferenceValue(reference->value());
}

NameSlot DefaultEngineGrammarTransformation::transformReferenceValue(const ReferenceValue& value) {
  if (!value.moduleName) return createNameSlot(value.name);
  NameSlot module = createModuleSlot(value.moduleName->name());
  // The cast also covers a negative slot, which turns into a huge index and fails the bound test
  // below.
  const auto index = static_cast<std::size_t>(module.slot);
  // The list may be shorter than the slot number or hold an empty entry, and both mean that no
  // table is known for the module. The size test must come first, as it guards the subscript.
  if (index >= moduleVariableTables_.size() || !moduleVariableTables_[index]) {
    throw parser::CorvRuntimeException("Module for " + value.name + " was not defined.", parser::UnknownLocation::ref());
  }
  // The module's table is shared by every importer: read, never extended.
  const std::int32_t member = moduleVariableTables_[index]->indexOf(value.name);
  if (member < 0) {
    throw parser::ParseException("Unable to resolve variable " + value.moduleName->name() + "::" + value.name,
                                 value.location() ? value.location() : parser::UnknownLocation::ref());
  }
  // The slot number is the member's place in the module's table, and fqn adds the module's own
  // slot. A member at 5 of a module in slot 2 gives slot 5 qualified by 2.
  return NameSlot{value.name, member, std::nullopt}.fqn(module.slot);
}

const ValueNode& DefaultEngineGrammarTransformation::transformVariableReference(
    const parser::VariableReferenceNode& reference) {
  const parser::NameIdentifier& name = *reference.variable();
  // The slot made straight into the node's argument: no optional to move it through.
  if (const auto* resolved = name.annotation<ReferenceAnnotation>())
    return make<VariableReferenceNode>(transformReferenceValue(resolved->value()));
  // A built-in type that no declaration binds (Function, Name...): its type value.
  if (!name.loader()) {
    // Tested after the annotation, so a resolved declaration wins over a built-in type of the same
    // name. A name that is no built-in type falls through to an ordinary slot.
    if (model::TypeRef builtin = nativeType(name.name())) return make<TypeNode>(std::move(builtin));
  }
  return make<VariableReferenceNode>(createNameSlot(name.name()));
}

const ValueNode& DefaultEngineGrammarTransformation::transformUpdate(const parser::UpdateNode& update,
                                                                    TransformationStack& stack) {
  const ValueNode& target = transformValue(*update.expression(), stack);
  // One non-literal step in any case is enough to make the whole update dynamic. With the steps .a
  // and [i], the first is literal, the second is not, and the node below is a
  // DynamicUpdaterValueNode.
  bool dynamic = false;
  for (const parser::UpdateSelectorNode* step :
       parser::AstNodeHelper::collectChildrenWith<parser::UpdateSelectorNode>(update.matchers())) {
    dynamic = dynamic || !isLiteralUpdateStep(*step);
  }
  const auto& cases = translatedUpdatePart<UpdaterCasesNode>(*this, *update.matchers(), stack);
  if (dynamic) return make<DynamicUpdaterValueNode>(target, cases);
  return make<StaticUpdaterValueNode>(target, cases);
}

const UpdaterCasesNode& DefaultEngineGrammarTransformation::transformUpdateExpressions(
    const parser::UpdateExpressionsNode& expressions, TransformationStack& stack) {
  std::vector<const UpdaterCaseNode*> cases;
  cases.reserve(expressions.expressions().size());
  // The cases keep their source order.
  for (const parser::UpdateExpressionNode* expression : expressions.expressions())
    cases.push_back(&translatedUpdatePart<UpdaterCaseNode>(*this, *expression, stack));
  return make<UpdaterCasesNode>(std::move(cases));
}

const UpdaterCaseNode& DefaultEngineGrammarTransformation::transformUpdateExpression(
    const parser::UpdateExpressionNode& expression, TransformationStack& stack) {
  // The index name takes its slot before the value name.
  NameSlot indexSlot = transformNameSlot(*expression.indexId(), stack);
  // The index parameter never asks for materialization; the value parameter below asks for it when
  // its name needs it.
  const auto& index = make<FunctionParameterNode>(FunctionParameterNode::apply(std::move(indexSlot), false));
  NameSlot valueSlot = transformNameSlot(*expression.name(), stack);
  const auto& value = make<FunctionParameterNode>(
      FunctionParameterNode::apply(std::move(valueSlot), needsMaterialization(*expression.name())));
  // Builds the function for the new value and, if there is one, for the condition. Both share the
  // same two parameter nodes, so they can be called with the same arguments.
  const auto caseFunction = [&](const parser::AstNode& written) -> const ValueNode& {
    const ValueNode& body = transformValue(written, stack);
    // Value comes first and index second, the reverse of the order in which their slots were
    // taken. Callers pass arguments by this order.
    auto& function = make<DynamicFunctionNode>(std::vector<const FunctionParameterNode*>{&value, &index}, body,
                                               nullptr, false, std::nullopt, true);
    function._location(written.location());
    return function;
  };
  const ValueNode& function = caseFunction(*expression.updateExpression());
  // Null stands for a case written without a condition.
  const ValueNode* condition = expression.condition() ? &caseFunction(*expression.condition()) : nullptr;
  const auto& path = translatedUpdatePart<UpdaterExpressionElementNode>(*this, *expression.selector(), stack);
  return make<UpdaterCaseNode>(path, function, condition, expression.forceCreate());
}

const UpdaterExpressionElementNode& DefaultEngineGrammarTransformation::transformUpdateSelector(
    const parser::UpdateSelectorNode& step, TransformationStack& stack) {
  // Index is the kind of every step that none of the tests below recognizes, so a new selector
  // class with another meaning needs its own branch here.
  UpdaterKind kind = UpdaterKind::IndexKind;
  if (core::dynCast<const parser::FieldNameUpdateSelectorNode>(&step)) {
    kind = UpdaterKind::FieldKind;
  } else if (core::dynCast<const parser::MultiFieldNameUpdateSelectorNode>(&step)) {
    kind = UpdaterKind::MultiFieldKind;
  } else if (core::dynCast<const parser::AttributeNameUpdateSelectorNode>(&step)) {
    kind = UpdaterKind::AttributeKind;
  }
  const ValueNode& selector = transformValue(*step.selector(), stack);
  // A path is a chain built from its end: the child must exist before the node that points to it.
  // For .a.b.c, c is made first with a null child, then b over c, then a over b, and the case
  // receives a.
  const UpdaterExpressionElementNode* child =
      step.child() ? &translatedUpdatePart<UpdaterExpressionElementNode>(*this, *step.child(), stack) : nullptr;
  return make<UpdaterExpressionElementNode>(selector, kind, child);
}

}  // namespace corvane::interpreted
