#pragma once

// Executable node trees built by hand for the constructor, literal, type and header nodes: a run
// over a slot table, literal and member builders, and a compact rendering of values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "interpreted/InterpreterFixtures.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"

namespace corvane::interpreted::nodetesting {

// {a: 1, b: [true, "x"]}, with attributes and namespaces written as name@(...) and ns#name;
// other kinds by their text.
inline std::string render(const model::ValueRef& value, model::EvaluationContext& ctx);

inline std::string renderKey(const model::ValueRef& key, model::EvaluationContext& ctx) {
  std::string text = key->evaluate(ctx).as<model::QualifiedName>().toString();
  if (const auto* keyValue = dynamic_cast<const model::KeyValue*>(key.get()); keyValue && keyValue->attributes()) {
    text += " @" + render(keyValue->attributes(), ctx);
  }
  return text;
}

inline std::string render(const model::ValueRef& value, model::EvaluationContext& ctx) {
  using model::TypeKind;
  auto is = [&](TypeKind kind) { return model::RuntimeTypes::get(kind).accepts(*value, ctx); };
  if (is(TypeKind::Null)) return "null";
  if (is(TypeKind::String)) return "\"" + core::toUtf8(value->evaluate(ctx).as<model::TextRef>()->toString()) + "\"";
  if (is(TypeKind::Array)) {
    std::string text = "[";
    model::IteratorRef<model::ValueRef> it = value->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
    for (bool first = true; it->hasNext(); first = false) text += (first ? "" : ", ") + render(it->next(), ctx);
    return text + "]";
  }
  if (is(TypeKind::Object)) {
    std::string text = "{";
    model::IteratorRef<model::KeyValuePair> it = value->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
    for (bool first = true; it->hasNext(); first = false) {
      const model::KeyValuePair pair = it->next();
      text += (first ? "" : ", ") + renderKey(pair.key(), ctx) + ": " + render(pair.value(), ctx);
    }
    return text + "}";
  }
  if (is(TypeKind::Attributes)) {
    std::string text = "(";
    model::IteratorRef<model::NameValuePair> it = value->evaluate(ctx).as<model::NameSeqRef>()->toIterator();
    for (bool first = true; it->hasNext(); first = false) {
      const model::NameValuePair pair = it->next();
      text += (first ? "" : ", ") + pair.name()->evaluate(ctx).as<model::QualifiedName>().toString() +
              ": " + render(pair.value(), ctx);
    }
    return text + ")";
  }
  if (is(TypeKind::Key)) return renderKey(value, ctx);
  if (is(TypeKind::Number)) return value->evaluate(ctx).as<model::Number>().toString();
  return value->toString();
}

// A hand-built unit with its slot table and a run over it; nodes are made in the unit's arena.
class NodeTest : public testing::ValueTest {
 public:
  // A run whose root frame has a slot per name of the table.
  Ref<ExecutionContext> newRun(const VariableTable* table = nullptr) {
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = context.context.get();
    parameters.variableTable = table ? table : &variables;
    return ExecutionContext::create(std::move(parameters));
  }
  // Runs for threads, each under an evaluation context of its own.
  fixtures::ThreadRuns threadRuns(std::size_t count) {
    return fixtures::ThreadRuns(count, [this](model::EvaluationContext& evaluation) {
      ExecutionContext::Parameters parameters;
      parameters.evaluationContext = &evaluation;
      parameters.variableTable = &variables;
      return ExecutionContext::create(std::move(parameters));
    });
  }
  ExecutionContext& run() {
    if (!run_) run_ = newRun();
    return *run_;
  }
  model::ValueRef exec(const ValueNode& node) { return node.execute(run()); }
  std::string show(const ValueNode& node) { return render(exec(node), run()); }
  std::string show(const model::ValueRef& value) { return render(value, run()); }

  template <class T, class... Args>
  T& make(Args&&... args) {
    return unit.make<T>(std::forward<Args>(args)...);
  }
  const StringNode& text(const char* utf8) { return make<StringNode>(std::string_view(utf8)); }
  const NumberNode& number(std::int64_t n) { return make<NumberNode>(model::Number(n)); }
  const BooleanNode& truth(bool b) { return make<BooleanNode>(b); }
  // A node that counts its executions and answers the value.
  fixtures::LambdaNode& counted(model::ValueRef value, int& count) {
    return unit.lambda([value, &count](ExecutionContext&) {
      ++count;
      return value;
    });
  }
  // A node that fails when executed.
  fixtures::LambdaNode& failing(std::string message = "must not run") {
    return unit.lambda([message](ExecutionContext&) -> model::ValueRef { throw std::runtime_error(message); });
  }
  // name: value, with a literal name key; literal marks a member the compiler found literal.
  const KeyValuePairNode& member(const char* name, const ValueNode& value, const ValueNode* condition = nullptr,
                                 bool literal = false) {
    return make<KeyValuePairNode>(KeyNode::literalKeyNode(*unit.nodes, text(name), nullptr, nullptr), value, condition,
                                  literal);
  }
  // A node reading a slot of the active frame.
  fixtures::LambdaNode& read(const NameSlot& slot) {
    return unit.lambda([slot](ExecutionContext& ctx) { return ctx.executionStack().getVariable(slot.slot); });
  }

  // What a recursion over head-tail constructors saw: the deepest frame stack and the span of the
  // native stack addresses at which its heads ran.
  struct RecursionDepth {
    int frames = 0;
    std::uintptr_t lowest = UINTPTR_MAX;
    std::uintptr_t highest = 0;
  };
  // count(n) = if (n < levels) constructor(head, next) else end, n in a slot set to 0 in the run:
  // head answers n, next runs count(n + 1) in a frame of its own (a call), as a recursive
  // takeWhile builds its result.
  template <class Constructor>
  const ValueNode& recursiveCount(std::int64_t levels, Constructor&& constructor, model::ValueRef end,
                                  RecursionDepth& depth) {
    const NameSlot n = variables.createVariable("n");
    auto countNode = std::make_shared<const ValueNode*>(nullptr);
    auto& head = unit.lambda([&depth, n](ExecutionContext& ctx) {
      depth.frames = std::max(depth.frames, ctx.executionStack().depth());
      const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
      depth.lowest = std::min(depth.lowest, here);
      depth.highest = std::max(depth.highest, here);
      return ctx.executionStack().getVariable(n.slot);
    });
    auto& next = unit.lambda([this, countNode, n](ExecutionContext& ctx) {
      const std::int64_t i = ctx.executionStack().getVariable(n.slot)->evaluate(ctx).as<model::Number>().longValue();
      return ctx.runInNewFrame(unit.constant(null()), std::string("count"), [&] {
        ctx.executionStack().setVariable(n.slot, num(i + 1));
        return (*countNode)->execute(ctx);
      });
    });
    const ValueNode& body = constructor(static_cast<const ValueNode&>(head), static_cast<const ValueNode&>(next));
    auto& count = unit.lambda([&body, levels, end, n](ExecutionContext& ctx) -> model::ValueRef {
      const std::int64_t i = ctx.executionStack().getVariable(n.slot)->evaluate(ctx).as<model::Number>().longValue();
      return i < levels ? body.execute(ctx) : end;
    });
    *countNode = &count;
    run().executionStack().setVariable(n.slot, num(0));
    return count;
  }

  fixtures::HandUnit unit;
  VariableTable variables;

 private:
  Ref<ExecutionContext> run_;
};

}  // namespace corvane::interpreted::nodetesting
