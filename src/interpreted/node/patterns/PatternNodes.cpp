/*
 * Runs a pattern match: the matched value is evaluated once, the patterns are tested in order, and
 * the first that accepts it supplies the result by calling its function. Testing and calling are
 * separate steps that share no state, so a pattern that takes the value apart does that work in
 * its call, after its test has succeeded. A pattern's function expression is executed only once
 * that pattern is chosen. When no pattern accepts the value, the match raises an exception.
 */
#include "interpreted/node/patterns/PatternNodes.h"

#include <memory>
#include <vector>

#include "model/ServiceManager.h"
#include "model/service/PatternService.h"
#include "model/structure/CharSequence.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/ArrayValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/Pattern.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/StructureCoercers.h"
#include "runtime/core/functions/strings/RegexFunctionValues.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

// The text is obtained by coercion to String, so a value of another type can be tested against a
// regex too; the pattern node's place is passed along for the coercion.
model::TextRef textOfMatched(const model::ValueRef& value, const ValueNode& node, ExecutionContext& ctx) {
  return model::RuntimeTypes::get(model::TypeKind::String).coerce(value, node.place(), ctx)->evaluate(ctx).asText();
}

// A matcher of the run's pattern service (under its CPU limit), as the regex built-ins use.
std::unique_ptr<model::PatternMatcher> patternCaseMatcher(const ValueNode& regexNode, const model::TextRef& text,
                                                          const ValueNode& node, ExecutionContext& ctx) {
  // The regex expression is executed for each matcher, so a regex pattern that is chosen executes
  // it twice, once to test and once to call.
  const platform::RegexRef regex = regexNode.execute(ctx)->evaluate(ctx).as<platform::RegexRef>();
  return ctx.serviceManager().patternService()->matcher(*regex, text->text(), node.place(), ctx);
}

}  // namespace

// Answers the pattern's function as a value and tests nothing; a match goes through matches and
// call instead.
model::ValueRef PatternNode::doExecute(ExecutionContext& ctx) const { return function_->execute(ctx); }

// When the value is itself a function, the answer refers into it, so callers keep the function's
// ValueRef in a local until the call has ended.
const model::FunctionValue& PatternNode::functionValue(const model::ValueRef& value, ExecutionContext& ctx) const {
  if (const model::FunctionValue* function = value ? value->asFunction() : nullptr) return *function;
  const model::ValueRef coerced = model::RuntimeTypes::get(model::TypeKind::Function).coerce(value, place(), ctx);
  return model::coercedFunction(*coerced);
}

// Passes the whole matched value as the one argument. Patterns whose function takes parts of the
// value, or no argument, override this.
model::ValueRef PatternNode::call(const model::ValueRef& value, ExecutionContext& ctx) const {
  const model::ValueRef function = function_->execute(ctx);
  return functionValue(function, ctx).call(value, ctx);
}

PatternMatcherNode::PatternMatcherNode(const ValueNode& lhs, std::vector<const PatternNode*> patterns)
    : lhs_(&lhs), patterns_(std::move(patterns)), requiresMaterialize_(false) {
  // One pattern that needs a materialised value is enough to have it materialised for all of them.
  for (const PatternNode* pattern : patterns_) requiresMaterialize_ = requiresMaterialize_ || pattern->requiresMaterialize();
}

model::ValueRef PatternMatcherNode::doExecute(ExecutionContext& ctx) const {
  model::ValueRef value = lhs_->execute(ctx);
  // Replaces the value before the first test, because the same value is read again by each further
  // test and then by the chosen call.
  if (requiresMaterialize_) value = value->materialize(ctx);
  for (const PatternNode* pattern : patterns_) {
    // Order decides: when two patterns would accept the value, the earlier one wins and the later
    // one is not tested. A failure raised by a test ends the match rather than moving on to the
    // next pattern.
    if (pattern->matches(value, ctx)) return pattern->call(value, ctx);
  }
  // Also reached when there are no patterns at all. The failure is located at the matched
  // expression, not at a pattern.
  throw runtime::NoMatchFoundException(lhs_->location(), value, ctx);
}

// The literal's node is executed anew for each test, and the pattern object made from it lives
// only for that test.
bool LiteralPatternNode::matches(const model::ValueRef& value, ExecutionContext& ctx) const {
  return model::LiteralPattern(literal_->execute(ctx)).matches(value, ctx);
}

bool ExpressionPatternNode::matches(const model::ValueRef& value, ExecutionContext& ctx) const {
  return model::ExpressionPattern(condition_->execute(ctx)).matches(value, ctx);
}

bool RegexPatternNode::matches(const model::ValueRef& value, ExecutionContext& ctx) const {
  const model::TextRef text = textOfMatched(value, *this, ctx);
  return patternCaseMatcher(*regex_, text, *this, ctx)->matches();
}

// The matcher used by matches is gone by now, so the text is coerced and matched again to obtain
// the groups. The function receives the array of groups, not the matched text.
model::ValueRef RegexPatternNode::call(const model::ValueRef& value, ExecutionContext& ctx) const {
  const model::TextRef text = textOfMatched(value, *this, ctx);
  const std::unique_ptr<model::PatternMatcher> matcher = patternCaseMatcher(*regex_, text, *this, ctx);
  // The groups are read only after matches() has succeeded on this matcher; otherwise the function
  // gets an empty array.
  model::ValueRef groups =
      matcher->matches() ? runtime::matchGroups(*matcher, {}) : model::ArrayValues::of(std::vector<model::ValueRef>{});
  const model::ValueRef function = function_->execute(ctx);
  return functionValue(function, ctx).call(groups, ctx);
}

bool TypePatternNode::matches(const model::ValueRef& value, ExecutionContext& ctx) const {
  return model::TypePattern(typeNode_->execute(ctx)).matches(value, ctx);
}

bool EmptyArrayPatternNode::matches(const model::ValueRef& value, ExecutionContext& ctx) const {
  return model::EmptyArrayPattern::instance().matches(value, ctx);
}

// An empty array has no parts to hand over, so the value is ignored and the function is called
// without arguments.
model::ValueRef EmptyArrayPatternNode::call(const model::ValueRef&, ExecutionContext& ctx) const {
  const model::ValueRef function = function_->execute(ctx);
  return functionValue(function, ctx).callInline(ctx);
}

bool EmptyObjectPatternNode::matches(const model::ValueRef& value, ExecutionContext& ctx) const {
  return model::EmptyObjectPattern::instance().matches(value, ctx);
}

model::ValueRef EmptyObjectPatternNode::call(const model::ValueRef&, ExecutionContext& ctx) const {
  const model::ValueRef function = function_->execute(ctx);
  return functionValue(function, ctx).callInline(ctx);
}

bool DeconstructArrayPatternNode::matches(const model::ValueRef& value, ExecutionContext& ctx) const {
  return model::ArrayPattern::instance().matches(value, ctx);
}

// Calls the function with the first element and an array of the others: [1, 2, 3] gives 1 and [2,
// 3], and [7] gives 7 and an empty array. The value is split before the function expression is
// executed, so a failure in coercing it comes first.
model::ValueRef DeconstructArrayPatternNode::call(const model::ValueRef& value, ExecutionContext& ctx) const {
  auto [head, tail] = model::ArrayCoercer::coerceToArraySeq(value, place(), ctx)->headTail(ctx);
  const model::ValueRef function = function_->execute(ctx);
  // The rest reports the matched value's location, read now: delegating to the matched value would
  // make a recursion over the rest (takeWhile) keep every earlier rest and walk them all for a location.
  model::ValueRef rest = makeRef<const model::DefaultArrayValue>(std::move(tail), model::LocationProvider::fixed(value->location()));
  return functionValue(function, ctx).call(head, rest, ctx);
}

bool DeconstructObjectPatternNode::matches(const model::ValueRef& value, ExecutionContext& ctx) const {
  return model::ObjectPattern::instance().matches(value, ctx);
}

// Calls the function with three arguments, the first pair's key, its value and an object of the
// remaining pairs: {a: 1, b: 2} gives a, 1 and {b: 2}.
model::ValueRef DeconstructObjectPatternNode::call(const model::ValueRef& value, ExecutionContext& ctx) const {
  const model::ValueRef object = model::RuntimeTypes::get(model::TypeKind::Object).coerce(value, place(), ctx);
  auto [first, others] = object->evaluate(ctx).as<model::ObjectSeqRef>()->headTail(ctx);
  const model::ValueRef function = function_->execute(ctx);
  // Unlike the array's rest, this one is given no location of the matched value.
  model::ValueRef rest = makeRef<const model::ObjectSeqObjectValue>(std::move(others));
  return functionValue(function, ctx).call(first.key(), first.value(), rest, ctx);
}

}  // namespace corvane::interpreted
