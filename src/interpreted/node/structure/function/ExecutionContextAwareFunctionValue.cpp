/*
 * Runs script functions called as values and answers questions about them, such as the return
 * type, purity or a frameless result. A call first tries the declaration's direct body, then its
 * direct call, and otherwise binds the arguments into a child of the defining frame and executes
 * the body there. Those call frames are recycled through one atomic spare slot per value: a call
 * takes the spare out before it runs and offers its frame back afterwards, so nested calls find
 * the slot empty. The direct answers share the conditions under which a call would take the direct
 * body. A factory picks the value class from the parameter count, and a lookup finds the
 * frame-bound interface of a value by its exact type before it tries a cast.
 */
#include "interpreted/node/structure/function/ExecutionContextAwareFunctionValue.h"

#include <typeinfo>

#include "core/ObjectBlocks.h"
#include "core/exception/FunctionCallExceptions.h"
#include "interpreted/node/structure/function/DirectBody.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "model/types/Type.h"
#include "model/types/Types.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

// A null value, content that is not a type and a type that is itself null all end in the
// exception, so callers receive a non-null type.
TypeRef typeOfTypeValue(const ValueRef& value, const parser::CorvLocationCapable& node, EvaluationContext& ctx) {
  if (value) {
    const model::Content content = value->evaluate(ctx);
    if (content.is<TypeRef>() && content.as<TypeRef>()) return content.as<TypeRef>();
  }
  throw runtime::InternalErrorException(node.location(), "A parameter or return type did not evaluate to a type");
}

// Each request makes its own copy of the frame, so what one evaluation of the default writes is
// not seen by the next.
ValueRef FrameValueProvider::value(EvaluationContext& ctx) const {
  Ref<Frame> copy = frame_->child(*node_);
  if (ExecutionContext* run = asExecutionContext(ctx)) {
    return run->runInFrame(copy, [&] { return node_->execute(*run); });
  }
  // Here the copy can be moved, as the branch above, which also uses it, has returned.
  Ref<ExecutionContext> own = ExecutionContext::create(std::move(copy), ctx);
  return node_->execute(*own);
}

std::vector<FunctionParameter> calculateParams(const std::vector<const FunctionParameterNode*>& nodes,
                                               ExecutionContext& ctx, DefaultValues defaults) {
  // One counted reference to the active frame, shared by the providers made below. With
  // AsConstants no provider takes it, and it is let go when the function returns.
  const Ref<Frame> frame(&ctx.executionStack().activeFrame());
  std::vector<FunctionParameter> parameters;
  parameters.reserve(nodes.size());
  for (const FunctionParameterNode* node : nodes) {
    // An untyped parameter's node answers one type value: its type is read without running it.
    TypeRef type = node->untyped() ? FunctionParameterNode::untypedType()
                                   : typeOfTypeValue(node->typeNode().execute(ctx), node->typeNode(), ctx);
    // Stays null for a parameter without a default value.
    Ref<const model::ValueProvider> provider;
    if (const ValueNode* fallback = node->defaultValue()) {
      // AsConstants executes the default here, once. Otherwise the node and the frame are only
      // stored, and the node runs when the value is asked for.
      provider = defaults == DefaultValues::AsConstants ? model::ValueProvider::constant(fallback->execute(ctx))
                                                        : Ref<const model::ValueProvider>(makeRef<FrameValueProvider>(*fallback, frame));
    }
    parameters.push_back(FunctionParameter{node->variable().name, std::move(type), std::move(provider),
                                           node->typeRequiresMaterialize()});
  }
  return parameters;
}

// The type node runs in the defining frame itself, not in a copy as a default value does. An
// untyped function answers null, while a declared type that yields no type raises the exception of
// typeOfTypeValue.
template <class Shape>
TypeRef ContextAwareFunction<Shape>::returnType(EvaluationContext& ctx) const {
  const ValueNode* node = definition_.returnTypeNode;
  if (!node) return nullptr;
  if (ExecutionContext* run = asExecutionContext(ctx)) {
    return run->runInFrame(frame_, [&] { return typeOfTypeValue(node->execute(*run), *node, ctx); });
  }
  // Without the interpreter's context there is no stack to push on, so a new context is made over
  // the defining frame.
  Ref<ExecutionContext> own = ExecutionContext::create(frame_, ctx);
  return typeOfTypeValue(node->execute(*own), *node, ctx);
}

template <class Shape>
const DirectBody* ContextAwareFunction<Shape>::direct() const {
  return definition_.declaration ? definition_.declaration->directBody() : nullptr;
}

template <class Shape>
const DirectCall* ContextAwareFunction<Shape>::directCall() const {
  return definition_.declaration ? definition_.declaration->directCall() : nullptr;
}

// False also stands for "not known": a value without a declaration, another kind of context or a
// run with listeners answers false without asking the body.
template <class Shape>
bool ContextAwareFunction<Shape>::isPure(EvaluationContext& ctx) const {
  const ExecutionContext* run = asExecutionContext(ctx);
  return run && !run->notificationManager().nonEmpty() && definition_.declaration &&
         definition_.declaration->bodyIsPure(ctx);
}

template <class Shape>
bool ContextAwareFunction<Shape>::wholeNumberAnswer(const ValueRef& argument, std::int64_t& result,
                                                    EvaluationContext& ctx) const {
  const DirectBody* direct = this->direct();
  // The context is looked up only when there is a direct body, so the one null test of run below
  // covers both.
  ExecutionContext* run = direct ? asExecutionContext(ctx) : nullptr;
  // Where invoke runs the direct body over a bound argument.
  if (!run || run->notificationManager().nonEmpty() || !argument || !run->executionStack().canPush()) return false;
  return direct->wholeNumber(argument, result, *run);
}

template <class Shape>
bool ContextAwareFunction<Shape>::heldTextAnswer(const model::HeldValues& holder, std::uint32_t position,
                                                 std::string_view& text, EvaluationContext& ctx) const {
  // Same conditions as wholeNumberAnswer, less the null test of an argument: the holder and
  // position stand in its place.
  const DirectBody* direct = this->direct();
  ExecutionContext* run = direct ? asExecutionContext(ctx) : nullptr;
  // Where invoke runs the direct body over a bound argument.
  if (!run || run->notificationManager().nonEmpty() || !run->executionStack().canPush()) return false;
  return direct->heldText(holder, position, text, *run);
}

// The returned bool says whether the body was asked, and result carries its answer. A body that
// answers false gives a return of true with result set to false; a return of false leaves result
// untouched.
template <class Shape>
bool ContextAwareFunction<Shape>::truthAnswer(const ValueRef& argument, bool& result, EvaluationContext& ctx) const {
  const DirectBody* direct = this->direct();
  ExecutionContext* run = direct && direct->answersTruth() ? asExecutionContext(ctx) : nullptr;
  // Where invoke runs the direct body over the bound arguments.
  if (!run || run->notificationManager().nonEmpty() || !argument || !run->executionStack().canPush()) return false;
  result = direct->truth(argument, *run);
  return true;
}

// As with truthAnswer, true means that the direct body ran. On false neither the sink nor made has
// been touched, so the caller can still make the ordinary call.
template <class Shape>
bool ContextAwareFunction<Shape>::writtenAnswer(const ValueRef& argument, model::MemberSink& sink, ValueRef& made,
                                                EvaluationContext& ctx) const {
  const DirectBody* direct = this->direct();
  ExecutionContext* run = direct && direct->writesObject() ? asExecutionContext(ctx) : nullptr;
  // Where invoke runs the direct body over the bound arguments.
  if (!run || run->notificationManager().nonEmpty() || !argument || !run->executionStack().canPush()) return false;
  made = direct->written(argument, sink, *run);
  return true;
}

template <class Shape>
const model::FramelessAnswers* ContextAwareFunction<Shape>::framelessAnswers() const noexcept {
  // A first question that fails to make the forms (out of memory) answers none: the caller takes
  // the calls, which ask again and fail there.
  try {
    // The catch is needed because the function is noexcept: an exception leaving it would end the
    // program.
    return direct();
  } catch (...) {
    return nullptr;
  }
}

// Stops at the shorter of the two lists. With two parameters and three arguments the third is
// ignored; with two parameters and one argument the second slot keeps what the frame already held.
template <class Shape>
void ContextAwareFunction<Shape>::bind(Frame& frame, std::span<const ValueRef* const> arguments,
                                       EvaluationContext& ctx) const {
  const std::vector<const FunctionParameterNode*>& nodes = *definition_.paramNodes;
  const std::size_t slots = frame.content().size();
  for (std::size_t i = 0; i < nodes.size() && i < arguments.size(); ++i) {
    const FunctionParameterNode& node = *nodes[i];
    const std::int32_t slot = node.variable().slot;
    // The sign is tested first, as a negative slot cast to size_t would turn into a huge index.
    // The check comes before the write, so a bad slot never reaches updateVariable.
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots) {
      throw runtime::InternalErrorException(node.location(), "The parameter `" + node.variable().name +
                                                                 "` has no slot in the function's frame");
    }
    const ValueRef& argument = *arguments[i];
    frame.updateVariable(slot, node.materialize() ? argument->materialize(ctx) : argument);
  }
}

template <class Shape>
ContextAwareFunction<Shape>::~ContextAwareFunction() {
  // The exchange moves the spare's count out of the slot, and adopt takes it over without adding
  // one. This must come before returnHome, since the spare may be handed to the defining frame.
  if (Frame* kept = spare_.exchange(nullptr, std::memory_order_acquire)) {
    // For the next value the node makes in the defining frame (a lambda made at each of its calls).
    if (reusesChildFrames() && frame_) frame_->keepChildFrame(Ref<Frame>::adopt(kept));
    else (void)Ref<Frame>::adopt(kept);
  }
  // A call frame that this value was the last to hold goes back to the function that made it.
  Frame::returnHome(frame_);
}

// With a layout the child has the layout's slots, without one it copies the defining frame. The
// name comes from the label for the general class and from the definition for the fixed shapes.
template <class Shape>
Ref<Frame> ContextAwareFunction<Shape>::newFrame() const {
  std::optional<std::string> name = frameNamedByLabel_ ? std::optional<std::string>(this->label()) : *definition_.name;
  if (definition_.layout) return frame_->child(*definition_.layout, *definition_.definingNode, std::move(name));
  return frame_->child(*definition_.definingNode, std::move(name));
}

template <class Shape>
Ref<Frame> ContextAwareFunction<Shape>::reusedFrame(ExecutionContext& run) const {
  Ref<Frame> frame;
  // Taking the spare leaves null behind, so a recursive call or another thread cannot get the same
  // frame while this call uses it.
  if (Frame* kept = spare_.exchange(nullptr, std::memory_order_acquire)) {
    frame = Ref<Frame>::adopt(kept);
  } else if (reusesChildFrames()) {
    frame = frame_->takeChildFrame(*definition_.definingNode, *definition_.name);
  }
  if (!frame) return nullptr;
  // A new child joins the defining frame's run, or the running one when pushed.
  const RunFrames* joins = frame_->belongsToRun() ? frame_->runFrames() : run.executionStack().joinedRunFrames();
  // A frame kept from an earlier run fails the comparison. It has already left the slot, so
  // returning null lets it go and invoke makes a new one.
  if (!joins || frame->runFrames() != joins || !frame->resetFrom(*frame_, definition_.layout)) return nullptr;
  return frame;
}

template <class Shape>
void ContextAwareFunction<Shape>::keepForReuse(Ref<Frame> frame) const {
  if (!frame->belongsToRun()) return;
  // The frame was moved in, so a count of 1 is this parameter's own. A higher count means that
  // something made in the call still uses the slots, and reusing them would change what it sees.
  if (frame->refCount() != 1) {
    // When the defining frame belongs to a run, no home is set: this reference is dropped and the
    // frame lives as long as its other holders.
    if (!frame_->belongsToRun()) frame->setHome(this->self(), *this);
    return;
  }
  keepAsSpare(std::move(frame));
}

template <class Shape>
void ContextAwareFunction<Shape>::takeBackFrame(Ref<Frame> frame) const noexcept {
  // Kept by an atomic step alone, its slots untouched (the next call resets them, the arguments
  // too): the thread letting go may not be the run's, whose close empties the slots of its frames.
  if (frame->belongsToRun() && !spare_.load(std::memory_order_relaxed)) putSpare(std::move(frame));
}

// On success the slot owns the count, so detach gives it up without releasing it. When another
// frame is already there, the Ref still owns its count and releases it on return. The release
// order pairs with the acquire of the exchanges that take the spare, so the next user sees the
// slots as they were left.
template <class Shape>
void ContextAwareFunction<Shape>::putSpare(Ref<Frame> frame) const noexcept {
  Frame* empty = nullptr;
  if (spare_.compare_exchange_strong(empty, frame.get(), std::memory_order_release, std::memory_order_relaxed)) {
    (void)frame.detach();
  }
}

template <class Shape>
void ContextAwareFunction<Shape>::keepAsSpare(Ref<Frame> frame) const noexcept {
  // An early exit that saves the slot writes; putSpare still decides, as another thread may fill
  // the place in between.
  if (spare_.load(std::memory_order_relaxed)) return;
  // The arguments go now, as they did when the frame was dropped; the next call resets the rest.
  for (const FunctionParameterNode* node : *definition_.paramNodes) {
    const std::int32_t slot = node->variable().slot;
    // A layout numbers its slots apart from the defining frame, so sources translates. If sources
    // is {4, 7}, a parameter in slot 1 is set back to the defining frame's slot 7; without a
    // layout the numbers are equal.
    const std::int32_t source = definition_.layout ? definition_.layout->sources[static_cast<std::size_t>(slot)] : slot;
    frame->updateVariable(slot, frame_->variableAt(source));
  }
  putSpare(std::move(frame));
}

// Tries the cheapest way first: direct body, direct call, reused frame, new frame. If binding or
// the body throws, keepForReuse is not reached and the frame is not kept as the spare.
template <class Shape>
ValueRef ContextAwareFunction<Shape>::invoke(std::span<const ValueRef* const> arguments, EvaluationContext& ctx) const {
  const ValueNode& body = *definition_.body;
  if (ExecutionContext* run = asExecutionContext(ctx)) {
    // A body that reads nothing of a frame but its arguments runs over them (without listeners,
    // which hear every node; and only where a frame could be pushed, which fails the call).
    if (const DirectBody* direct = this->direct();
        direct && !run->notificationManager().nonEmpty() && direct->takes(arguments) && run->executionStack().canPush()) {
      return direct->run(arguments, *run);
    }
    if (const DirectCall* call = directCall();
        call && !run->notificationManager().nonEmpty() && run->executionStack().canPush()) {
      // A null answer means that the direct call did not apply to these arguments, and the
      // ordinary path follows.
      if (ValueRef value = call->answer(arguments, *frame_)) return value;
    }
    Ref<Frame> frame = reusedFrame(*run);
    if (!frame) frame = newFrame();
    bind(*frame, arguments, ctx);
    ValueRef result = run->runInFrame(frame, [&] { return body.execute(*run); });
    // Comes after the result is made and while it is still held, so a returned lambda or lazy
    // value that captured the frame shows in its count.
    keepForReuse(std::move(frame));
    return result;
  }
  // A context of another kind has no run to share frames with, so the spare is neither taken nor
  // filled here.
  Ref<Frame> frame = newFrame();
  bind(*frame, arguments, ctx);
  Ref<ExecutionContext> own = ExecutionContext::create(std::move(frame), ctx);
  return body.execute(*own);
}

// Nothing is pushed, so the arguments and the body's writes stay in the active frame after the
// call.
template <class Shape>
ValueRef ContextAwareFunction<Shape>::invokeInline(std::span<const ValueRef* const> arguments,
                                                   EvaluationContext& ctx) const {
  ExecutionContext* run = asExecutionContext(ctx);
  if (!run || definition_.layout) return invoke(arguments, ctx);
  // The parameter slots are numbers in the defining frame here, which is why the active frame must
  // be made from that one.
  bind(run->executionStack().activeFrame(), arguments, ctx);
  return definition_.body->execute(*run);
}

// The members are defined in this source file, so each shape that the header's classes derive from
// has to be instantiated here; a new shape needs a line of its own to link.
template class ContextAwareFunction<core::EmptyFunctionValue>;
template class ContextAwareFunction<core::BaseUnaryFunctionValue>;
template class ContextAwareFunction<core::BaseBinaryFunctionValue>;
template class ContextAwareFunction<core::BaseTernaryFunctionValue>;
template class ContextAwareFunction<core::BaseQuaternaryFunctionValue>;
template class ContextAwareFunction<model::BaseFunctionValue>;

ValueRef TernaryFunctionExecutionContextAwareFunction::callInline(const Arguments& arguments,
                                                                  EvaluationContext& ctx) const {
  // Checked before the three elements are read. Two arguments raise the exception with a count of
  // 2 and all three names; a fourth is ignored.
  if (arguments.size() < 3) {
    throw core::NotEnoughArgumentsException(location(), static_cast<std::int32_t>(arguments.size()),
                                            {param(0).name, param(1).name, param(2).name});
  }
  return doExecuteInline(arguments[0], arguments[1], arguments[2], ctx);
}

namespace {

// The values of an argument array as the call forms take them; NotEnoughArgumentsException at the
// function when it is shorter than the parameters.
std::vector<const ValueRef*> argumentsFor(const model::FunctionValue& function, const Arguments& arguments) {
  const std::vector<FunctionParameter>& parameters = function.parameters();
  if (arguments.size() < parameters.size()) {
    std::vector<std::string> names;
    for (const FunctionParameter& p : parameters) names.push_back(p.name);
    throw core::NotEnoughArgumentsException(function.location(), static_cast<std::int32_t>(arguments.size()),
                                            std::move(names));
  }
  std::vector<const ValueRef*> values;
  values.reserve(arguments.size());
  // Pointers into the caller's array, without copying values: the array must outlive the call that
  // uses them.
  for (const ValueRef& argument : arguments) values.push_back(&argument);
  return values;
}

}  // namespace

ValueRef DefaultExecutionContextAwareFunction::doCall(const Arguments& arguments, EvaluationContext& ctx) const {
  // The temporary vector lives until the end of this statement, so the span that invoke receives
  // stays valid for the whole call.
  return invoke(argumentsFor(*this, arguments), ctx);
}

ValueRef DefaultExecutionContextAwareFunction::doCallInline(const Arguments& arguments, EvaluationContext& ctx) const {
  // Tested before the arguments are collected, as call takes the array itself.
  if (!asExecutionContext(ctx)) return call(arguments, ctx);
  return invokeInline(argumentsFor(*this, arguments), ctx);
}

model::FunctionValueRef makeExecutionContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame,
                                                          core::ObjectBlocks* blocks) {
  // Moves the definition and the frame into the value, so it can be used once; each case below
  // returns straight away.
  const auto make = [&]<class Value>(auto&&... args) -> model::FunctionValueRef {
    if (blocks) return blocks->make<const Value>(std::move(definition), std::move(frame), args...);
    return makeRef<const Value>(std::move(definition), std::move(frame), args...);
  };
  // Read before make moves the definition, and with it the parameter list, away.
  const std::size_t count = definition.parameters->size();
  switch (count) {
    case 0: return make.operator()<EmptyFunctionExecutionContextAwareFunction>();
    case 1: return make.operator()<UnaryFunctionExecutionContextAwareFunction>();
    case 2: return make.operator()<BinaryFunctionExecutionContextAwareFunction>();
    case 3: return make.operator()<TernaryFunctionExecutionContextAwareFunction>();
    case 4: return make.operator()<QuaternaryFunctionExecutionContextAwareFunction>();
    // Five or more parameters. The count is passed on as the value's maxParams.
    default: return make.operator()<DefaultExecutionContextAwareFunction>(static_cast<std::int32_t>(count));
  }
}

namespace {

// Walks the class list at compile time, one address comparison per class, so the classes named
// first are found soonest.
template <class Class, class... Others>
const FrameBoundValue* ofClass(const model::Value& value, const std::type_info& type) {
  // The type info is that of the object's exact class, so the static cast down from Value is
  // valid.
  if (&type == &typeid(Class)) return static_cast<const Class*>(&value);
  if constexpr (sizeof...(Others) > 0) {
    return ofClass<Others...>(value, type);
  } else {
    return nullptr;
  }
}

}  // namespace

const FrameBoundValue* frameBoundOf(const model::Value* value) {
  // Must come first: typeid of a dereferenced null pointer to a polymorphic class throws.
  if (!value) return nullptr;
  // The type infos compared by address: a class of this library has one (another address falls
  // back to the cast, which answers alike).
  if (const FrameBoundValue* bound =
          ofClass<BinaryFunctionExecutionContextAwareFunction, UnaryFunctionExecutionContextAwareFunction,
                  EmptyFunctionExecutionContextAwareFunction, TernaryFunctionExecutionContextAwareFunction,
                  QuaternaryFunctionExecutionContextAwareFunction, DefaultExecutionContextAwareFunction>(
              *value, typeid(*value))) {
    return bound;
  }
  // A cross cast: FrameBoundValue is an optional interface beside the object's class.
  return dynamic_cast<const FrameBoundValue*>(value);
}

}  // namespace corvane::interpreted
