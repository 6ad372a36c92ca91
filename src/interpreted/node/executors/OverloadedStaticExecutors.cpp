/*
 * Chooses, at one call site, the overload that fits the runtime values, and calls it. An operator
 * site has a fixed overload list and no callee, while a function site evaluates its callee at
 * every call and takes the candidates from it. dispatch tries the cheap answers first (operand
 * classes, the remembered exact choice, the kept digit join) and leaves the rest to select, which
 * searches and records what it found. The memories are hints: each is checked against the current
 * candidates and values before use. Readers use atomics without a lock, while writers of the
 * lazily made state hold decisionsLock_.
 */
#include "interpreted/node/executors/OverloadedStaticExecutors.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "core/exception/FunctionCallExceptions.h"
#include "interpreted/node/FunctionDispatchingHelper.h"
#include "interpreted/transform/NativeBindingFunctionValue.h"
#include "model/structure/AppendedCharSequence.h"
#include "model/values/HandedOverValue.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"
#include "runtime/core/functions/collections/AppendFunctionValue.h"
#include "runtime/core/operator/OperatorTables.h"

namespace corvane::interpreted {

// What searches remember beyond the exact choice. It is allocated on the first need, so an
// operator site whose first overload settles its operands by class does not pay for it.
template <std::size_t N, class Interface>
struct OverloadedStaticExecutor<N, Interface>::SearchState {
  // The last choice that needed conversion. It can be replaced while another thread reads it, so
  // readers take shared ownership, unlike the decisions below, which stay until the executor goes.
  core::AtomicSharedPtr<const CoercedDispatch> coerced;
  // The class decisions made, filled in order (a site sees few combinations of classes; past these
  // the search runs). Each is kept until the executor goes, so a reader never sees one freed.
  static constexpr std::size_t kClassDecisions = 4;
  // Plain pointers to the entries that decisions owns, readable without the lock.
  std::array<std::atomic<const ClassDecidedDispatch<N>*>, kClassDecisions> classDecisions{};
  std::vector<std::unique_ptr<const ClassDecidedDispatch<N>>> decisions;
  // Set once (under decisionsLock_).
  std::atomic<const AppendedDigitsChoice*> digits{nullptr};
  // Owns what digits points to; writers look at this one under the lock to see whether a choice is
  // already kept.
  std::unique_ptr<const AppendedDigitsChoice> digitsKept;
  // Guards target, which operatorTarget makes after decisionsLock_ has been let go.
  std::once_flag targetMade;
  Ref<const runtime::OverloadedFunctionValue> target;
};

// The caller must hold decisionsLock_. All creation happens under it, so the relaxed load cannot
// miss a state made by another thread, and the release store serves readers that come without the
// lock.
template <std::size_t N, class Interface>
typename OverloadedStaticExecutor<N, Interface>::SearchState& OverloadedStaticExecutor<N, Interface>::searchStateHeld()
    const {
  SearchState* state = search_.load(std::memory_order_relaxed);
  if (state == nullptr) {
    state = new SearchState();
    search_.store(state, std::memory_order_release);
  }
  return *state;
}

// Takes decisionsLock_ only while no state exists yet. The mutex is not recursive, so code that
// already holds it must call searchStateHeld instead.
template <std::size_t N, class Interface>
typename OverloadedStaticExecutor<N, Interface>::SearchState& OverloadedStaticExecutor<N, Interface>::madeSearchState()
    const {
  if (SearchState* state = search_.load(std::memory_order_acquire)) return *state;
  const std::lock_guard<std::mutex> hold(decisionsLock_);
  return searchStateHeld();
}

// Null both when no state was ever made and when no conversion is kept; asking does not create the
// state.
template <std::size_t N, class Interface>
std::shared_ptr<const CachedCoercedFunctionDispatch<N>> OverloadedStaticExecutor<N, Interface>::coercedDispatchCache()
    const {
  const SearchState* state = searchState();
  return state ? state->coerced.load() : nullptr;
}

// The function form: function_ is set, which is how dispatch tells it from an operator. The
// overloads are not known here, because they come from the callee's value at each call.
template <std::size_t N, class Interface>
OverloadedStaticExecutor<N, Interface>::OverloadedStaticExecutor(const ValueNode& function, std::string name,
                                                                  std::array<bool, N> constantTypes,
                                                                  bool showInStacktrace,
                                                                  parser::CorvLocationRef location)
    : Interface(std::move(location)),
      function_(&function),
      name_(std::move(name)),
      constantTypes_(constantTypes),
      allConstant_(std::all_of(constantTypes.begin(), constantTypes.end(), [](bool constant) { return constant; })),
      showInStacktrace_(showInStacktrace) {
  functionLocation_.emplace(function);
}

// The operator form with a complete list. A null overload or one of another parameter count makes
// readClasses throw std::invalid_argument, so such an executor is not constructed.
template <std::size_t N, class Interface>
OverloadedStaticExecutor<N, Interface>::OverloadedStaticExecutor(std::vector<model::FunctionValueRef> overloads,
                                                                  std::string name, std::array<bool, N> constantTypes,
                                                                  parser::CorvLocationRef location)
    : Interface(std::move(location)),
      overloads_(std::move(overloads)),
      name_(std::move(name)),
      constantTypes_(constantTypes),
      allConstant_(std::all_of(constantTypes.begin(), constantTypes.end(), [](bool constant) { return constant; })),
      showInStacktrace_(false) {
  // A plain pointer into overloads_, which owns the value. Relaxed is enough because no other
  // thread can see the executor during construction.
  first_.store(overloads_.empty() ? nullptr : overloads_[0].get(), std::memory_order_relaxed);
  readClasses(overloads_);
}

// Three cases: with no first overload nothing is set up; with no locate function the first
// overload is the whole list; otherwise the first is held now, the rest are made by
// locateOverloads when needed, and the parameter types come from the table's shapes.
template <std::size_t N, class Interface>
OverloadedStaticExecutor<N, Interface>::OverloadedStaticExecutor(runtime::SiteOverloads&& overloads, std::string name,
                                                                  std::array<bool, N> constantTypes,
                                                                  parser::CorvLocationRef location)
    : Interface(std::move(location)),
      name_(std::move(name)),
      constantTypes_(constantTypes),
      allConstant_(std::all_of(constantTypes.begin(), constantTypes.end(), [](bool constant) { return constant; })),
      showInStacktrace_(false) {
  if (!overloads.first) return;
  first_.store(overloads.first.get(), std::memory_order_relaxed);
  if (!overloads.locate) {
    // Moving the handle leaves the function value where it is, so the pointer stored in first_
    // stays right.
    overloads_.push_back(std::move(overloads.first));
    readClasses(overloads_);
    return;
  }
  // Keeps alive the value that first_ points to until the full list exists and shares it.
  heldFirst_ = std::move(overloads.first);
  locate_ = overloads.locate;
  classes_ = overloads.shapes;
  readTableClasses(*overloads.shapes);
}

// Makes no overload at all: first_ is filled by locatedFirst on demand, and until then questions
// about classes are answered from the table's shapes. Both locate functions are required, else the
// executor is left without overloads.
template <std::size_t N, class Interface>
OverloadedStaticExecutor<N, Interface>::OverloadedStaticExecutor(runtime::SiteOverloads&& overloads,
                                                                  std::string_view name,
                                                                  std::array<bool, N> constantTypes,
                                                                  const parser::CorvLocationCapable& place)
    : Interface(place),
      name_(name),
      constantTypes_(constantTypes),
      allConstant_(std::all_of(constantTypes.begin(), constantTypes.end(), [](bool constant) { return constant; })),
      showInStacktrace_(false) {
  if (!overloads.locateFirst || !overloads.locate) return;
  locateFirst_ = overloads.locateFirst;
  locate_ = overloads.locate;
  classes_ = overloads.shapes;
  readTableClasses(*overloads.shapes);
}

// Makes the first overload at this site at most once. If locateFirst_ throws, first_ stays null
// and the next caller tries again.
template <std::size_t N, class Interface>
const model::FunctionValue* OverloadedStaticExecutor<N, Interface>::locatedFirst() const {
  const std::lock_guard<std::mutex> hold(decisionsLock_);
  if (const model::FunctionValue* made = first_.load(std::memory_order_relaxed)) return made;
  heldFirst_ = locateFirst_(this->callLocation());
  // Released after heldFirst_ is set, so a thread that loads the pointer with acquire sees a
  // complete function value.
  first_.store(heldFirst_.get(), std::memory_order_release);
  return heldFirst_.get();
}

// Looks in the slots without a lock, then in the map under the lock, and only then reads the list
// itself. That reading is done outside the lock, so two threads may do it at once; the map keeps
// the first result and both executors end up pointing to it.
template <std::size_t N, class Interface>
void OverloadedStaticExecutor<N, Interface>::readTableClasses(const std::vector<model::FunctionValueRef>& classes) {
  // What readClasses derives from a list, kept per list (the lists are never destroyed). The
  // table's symbols have a few lists: their reads are found without the lock in a small array of
  // slots filled in order under it (a slot's list is stored before its read is published); more go
  // to the map.
  struct Read {
    // Points at the parameter types inside the overloads themselves, which holds only because the
    // lists live as long as the process.
    std::vector<const std::vector<model::TypeRef>*> types;
    std::array<bool, N> materializeAt;
    bool readsNothingAhead;
    std::array<FirstTakes, N> firstTakes;
    bool firstDecidesByClass;
  };
  // read is the field that publishes a slot: a reader who sees it set may also trust list.
  struct Slot {
    std::atomic<const void*> list{nullptr};
    std::atomic<const Read*> read{nullptr};
  };
  // The statics belong to one instantiation of the template, so unary, binary and ternary
  // executors each have their own slots and map.
  static constexpr std::size_t kSlots = 32;
  static Slot slots[kSlots];
  static std::mutex lock;
  // Allocated and not freed, so overloadTypes_ can point into it even from executors that go
  // during process shutdown.
  static auto& reads = *new std::unordered_map<const void*, std::unique_ptr<const Read>>();
  auto take = [this](const Read& read) {
    overloadTypes_ = &read.types;
    materializeAt_ = read.materializeAt;
    readsNothingAhead_ = read.readsNothingAhead;
    firstTakes_ = read.firstTakes;
    firstDecidesByClass_ = read.firstDecidesByClass;
  };
  for (const Slot& slot : slots) {
    const Read* read = slot.read.load(std::memory_order_acquire);
    // Slots fill from the front without gaps, so the first empty one ends the scan.
    if (!read) break;
    // Relaxed is enough, because the acquire load of read above already makes the earlier store to
    // list visible.
    if (slot.list.load(std::memory_order_relaxed) == &classes) return take(*read);
  }
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (const auto found = reads.find(&classes); found != reads.end()) return take(*found->second);
  }
  // Fills this executor's own fields, from which the shared record is copied. It throws for a
  // wrong overload before anything reaches the map.
  readClasses(classes);
  auto made = std::make_unique<const Read>(
      Read{ownOverloadTypes_, materializeAt_, readsNothingAhead_, firstTakes_, firstDecidesByClass_});
  const std::lock_guard<std::mutex> hold(lock);
  // When another thread got there first, try_emplace keeps that entry and made is dropped; the
  // reference stays valid because the record sits behind a unique_ptr in a map that is not
  // destroyed.
  const Read& kept = *reads.try_emplace(&classes, std::move(made)).first->second;
  overloadTypes_ = &kept.types;
  // Swapping with an empty vector gives the memory back, which clear() need not do. The types are
  // now reached through the shared record.
  std::vector<const std::vector<model::TypeRef>*>().swap(ownOverloadTypes_);
  // Puts the record into the first free slot unless another thread has already placed it. With 32
  // slots taken, a 33rd list finds none free and is answered from the map each time.
  for (Slot& slot : slots) {
    const Read* held = slot.read.load(std::memory_order_relaxed);
    if (held == &kept) break;
    if (held) continue;
    slot.list.store(&classes, std::memory_order_relaxed);
    slot.read.store(&kept, std::memory_order_release);
    break;
  }
}

// Derives what the shortcuts need from the overloads' declarations: a pointer to each one's
// parameter types, the operands that must be read whole, and whether the first overload can be
// settled by class alone.
template <std::size_t N, class Interface>
void OverloadedStaticExecutor<N, Interface>::readClasses(const std::vector<model::FunctionValueRef>& classes) {
  ownOverloadTypes_.reserve(classes.size());
  for (const model::FunctionValueRef& overload : classes) {
    // A null entry is reported with the same error as a wrong count.
    if (!overload) throwOverloadCount();
    const std::vector<model::TypeRef>& types = overload->parameterTypes();
    if (types.size() != N) throwOverloadCount();
    ownOverloadTypes_.push_back(&types);
    // Whether some overload reads the operand at k whole.
    const std::vector<model::FunctionParameter>& parameters = overload->parameters();
    // One overload asking for a whole operand is enough to mark the position for all of them,
    // since the choice among them is made on the same values.
    for (std::size_t k = 0; k < N && k < parameters.size(); ++k) materializeAt_[k] |= parameters[k].materialize;
  }
  // When true, dispatch may test and call operators on the operands as they came, without the
  // reading step in select.
  readsNothingAhead_ = std::none_of(materializeAt_.begin(), materializeAt_.end(), [](bool whole) { return whole; });
  if (!classes.empty()) {
    const std::vector<model::TypeRef>& first = *ownOverloadTypes_[0];
    for (std::size_t k = 0; k < N; ++k) {
      const model::Type* type = first[k].get();
      // Compared by address with the shared runtime types, so a Number or Any type that is a
      // separate object does not count here.
      if (type == &model::RuntimeTypes::get(model::TypeKind::Number)) {
        firstTakes_[k] = FirstTakes::Number;
      } else if (type == &model::RuntimeTypes::get(model::TypeKind::Any) && !materializeAt_[k]) {
        firstTakes_[k] = FirstTakes::Any;
      }
    }
    // All positions must qualify. A first overload over (Number, Number) or (Number, Any) can
    // pass, while a String parameter at either position rules it out.
    firstDecidesByClass_ =
        std::none_of(firstTakes_.begin(), firstTakes_.end(), [](FirstTakes takes) { return takes == FirstTakes::Other; });
  }
}

template <std::size_t N, class Interface>
void OverloadedStaticExecutor<N, Interface>::locateOverloads() const {
  // Done before the lock is taken, because locatedFirst takes the same non-recursive mutex.
  firstOverload();
  const std::lock_guard<std::mutex> hold(decisionsLock_);
  // Another thread may have made the list between the caller's check and this lock.
  if (overloadsMade_.load(std::memory_order_relaxed)) return;
  std::vector<model::FunctionValueRef> located = locate_(this->location());
  // The first one is the one the executor has answered with all along.
  located[0] = heldFirst_;
  // Written before the flag is released, so whoever reads overloadsMade_ as true with acquire may
  // read overloads_ without the lock.
  overloads_ = std::move(located);
  overloadsMade_.store(true, std::memory_order_release);
}

// search_ is a plain owning pointer, so the state is deleted by hand; deleting null, when no
// search was ever made, does nothing.
template <std::size_t N, class Interface>
OverloadedStaticExecutor<N, Interface>::~OverloadedStaticExecutor() {
  delete search_.load(std::memory_order_acquire);
}

// For a '+' with two operands the text reads: Every overload of the operator '+' must take 2
// parameters.
template <std::size_t N, class Interface>
void OverloadedStaticExecutor<N, Interface>::throwOverloadCount() const {
  throw std::invalid_argument("Every overload of the operator '" + name_ + "' must take " + std::to_string(N) +
                              " parameters");
}

// The operator's overloads as one function value, which select and the conversion cache need as
// their target. If making it throws, call_once leaves the flag unset and the next call tries
// again.
template <std::size_t N, class Interface>
const Ref<const runtime::OverloadedFunctionValue>& OverloadedStaticExecutor<N, Interface>::operatorTarget() const {
  SearchState& state = madeSearchState();
  std::call_once(state.targetMade, [this, &state] {
    state.target = runtime::OverloadedFunctionValue::createValue(operatorOverloads(), name_, this->callLocation());
  });
  return state.target;
}

namespace {

// type.accepts(value), answered from the value's class where that decides it.
bool acceptsValue(const model::Type& type, const model::Value& value, model::EvaluationContext& ctx) {
  // An empty answer means that the class does not settle the question, so the value itself is
  // tested.
  if (const std::optional<bool> byClass = type.acceptsClass(value.valueKind())) return *byClass;
  return type.accepts(value, ctx);
}

// text ++ number's digits as the text overload makes it of the number's plain text (StringValue::concat
// over StringCoercer::wholeNumberText), the digits written straight after the text's units; a text
// value handed over by its only holder grows in place instead. Null for a value that is no plain
// text, and where the join would be a slice.
model::ValueRef joinedDigits(const model::Value& text, std::int64_t number) {
  const model::TextRef* held = nullptr;
  if (const auto* string = core::dynCast<model::StringValue>(&text)) {
    held = &string->text();
  } else if (const auto* sequence = core::dynCast<model::CharSequenceValue>(&text)) {
    // A value its caller hands over and alone holds: nothing else sees its text grow.
    if (model::HandedOverValue::is(text) && model::extendWithDigits(*sequence, number)) return text.self();
    held = &sequence->text();
  }
  if (held == nullptr) return nullptr;
  // For the text ab and the number 12 the result holds ab12, with no separate text made for the
  // number first.
  model::TextRef joined = model::AppendedCharSequence::appendDigits(*held, number);
  if (!joined) return nullptr;
  return makeRef<const model::CharSequenceValue>(std::move(joined));
}

// text ++ number by the text overload, the number a whole one converted to the plain String type:
// joinedDigits. Null for anything else.
model::ValueRef appendedWholeNumber(const model::FunctionValue& chosen, const model::Value& text,
                                    const model::Value& number, const model::Type& type) {
  // The chosen overload must be a binding to the one built-in append of two strings, recognised by
  // the address of its instance. Another overload with the same parameter types could do something
  // else with the number.
  const auto* binding = core::dynCast<NativeBindingFunctionValue>(&chosen);
  if (binding == nullptr || binding->builtin().get() != runtime::StringAppendStringFunctionValue::instance().get()) {
    return nullptr;
  }
  // Null when the value is no whole number or the parameter is not the plain String type, and then
  // the normal conversion has to run.
  const model::NumberValue* whole = wholeNumberToText(number, type);
  if (whole == nullptr) return nullptr;
  return joinedDigits(text, whole->number().longValue());
}

}  // namespace

// An operator goes from the class of its operands to the remembered choice and then to select. A
// function call records its call site, evaluates the callee, tries the kept digit join and then
// goes to select.
template <std::size_t N, class Interface>
model::ValueRef OverloadedStaticExecutor<N, Interface>::dispatch(const ArgumentRefs<N>& arguments,
                                                                  ExecutionContext& ctx) const {
  if (!function_) {
    // Operands the first overload takes by their class alone: the choice of every search.
    if (const model::FunctionValue* first = firstByClass(arguments)) return callWith<N>(*first, arguments, ctx);
    // An operator over values it takes as they are: its remembered choice is called at once.
    if (readsNothingAhead_) {
      if (const model::FunctionValue* chosen = rememberedOperator(arguments, ctx)) {
        return callWith<N>(*chosen, arguments, ctx);
      }
      // The last argument says that the remembered exact choice has just failed, so select does
      // not repeat the same tests.
      return select(*operatorTarget(), operatorOverloads(), arguments, ctx, true);
    }
    // Some overload reads an operand whole, so the remembered choice may only be tested after
    // select has read the values.
    return select(*operatorTarget(), operatorOverloads(), arguments, ctx);
  }
  CallSiteScope site(ctx, *function_);
  model::ValueRef held;
  // The callee stays in a local until the end, because target can refer into it.
  const model::ValueRef callee = function_->execute(ctx);
  const model::FunctionValue& target = calleeOf(callee, *functionLocation_, ctx, held);
  std::vector<model::FunctionValueRef> scratch;
  const std::vector<model::FunctionValueRef>& candidates = FunctionDispatchingHelper::allTargets(target, ctx, scratch);
  if constexpr (N == 2) {
    if (model::ValueRef joined = keptDigits(target, candidates, arguments)) return joined;
  }
  return select(target, candidates, arguments, ctx);
}

// Null means that dispatch would search, not that no overload fits. With a function callee it is
// null at once, since the candidates are unknown before the callee has been evaluated.
template <std::size_t N, class Interface>
const model::FunctionValue* OverloadedStaticExecutor<N, Interface>::choiceWithoutSearch(const ArgumentRefs<N>& arguments,
                                                                                       ExecutionContext& ctx) const {
  // As dispatch chooses before it searches.
  if (function_) return nullptr;
  if (const model::FunctionValue* first = firstByClass(arguments)) return first;
  if (!readsNothingAhead_) return nullptr;
  return rememberedOperator(arguments, ctx);
}

// Answers text ++ whole number from an earlier choice, with no type test and no conversion step.
// Null at any check simply sends the caller on to the normal search, so a new check here can cost
// time but not change an answer.
template <std::size_t N, class Interface>
model::ValueRef OverloadedStaticExecutor<N, Interface>::keptDigits(const model::FunctionValue& target,
                                                                    const std::vector<model::FunctionValueRef>& candidates,
                                                                    const Values& values) const {
  if constexpr (N == 2) {
    const SearchState* state = searchState();
    const AppendedDigitsChoice* kept = state ? state->digits.load(std::memory_order_acquire) : nullptr;
    const auto* set = kept ? core::dynCast<runtime::OverloadedFunctionValue>(&target) : nullptr;
    // The matching serial is also what makes kept->index valid for candidates below, where it is
    // used without a range check.
    if (set == nullptr || set->serial() != kept->set) return nullptr;
    const model::Value& text = **values[0];
    const model::Value& number = **values[1];
    // The kind tag is checked first, because the number is later reached with an unchecked
    // static_cast.
    if (number.valueKind() != model::ValueKind::NumberValue) return nullptr;
    if (text.valueKind() == model::ValueKind::CharSequenceValue) {
      // Only a text that materialize answers itself: the search hands the overload read values.
      const auto& sequence = static_cast<const model::CharSequenceValue&>(text);
      const model::CharSequence& units = *sequence.text();
      if (!sequence.isMaterialized() && !core::isa<model::AppendedCharSequence>(&units)) return nullptr;
    } else if (text.valueKind() != model::ValueKind::StringValue) {
      return nullptr;
    }
    // The set's own overloads (it has no filters): the position holds the same overload, the text
    // one binding whose second parameter is the plain String type (appendedWholeNumber answered
    // through it when the choice was kept).
    if (candidates[static_cast<std::size_t>(kept->index)].get() != kept->identity) return nullptr;
    const model::Number& whole = static_cast<const model::NumberValue&>(number).number();
    // Fractions and numbers not held as 64-bit integers take the full search, which converts them
    // in the ordinary way.
    if (!whole.isLong()) return nullptr;
    // No stack entry to add: the join raises no execution error.
    return joinedDigits(text, whole.longValue());
  } else {
    (void)target;
    (void)candidates;
    (void)values;
    return nullptr;
  }
}

// For a caller that has already evaluated the callee. It evaluates nothing and searches nothing;
// null means the call must go through the usual dispatch.
template <std::size_t N, class Interface>
model::ValueRef OverloadedStaticExecutor<N, Interface>::keptAnswer(const model::ValueRef& callee,
                                                                    const ArgumentRefs<N>& values) const {
  if (!callee) return nullptr;
  const model::FunctionValue* function = callee->asFunction();
  const auto* set = function ? core::dynCast<runtime::OverloadedFunctionValue>(function) : nullptr;
  if (set == nullptr) return nullptr;
  // A kept choice is for a set without filters: its candidates are its overloads.
  return keptDigits(*set, set->allOverloads(), values);
}

// Called by select once a join has worked, with the position of the chosen overload in candidates.
// One choice is kept per site, for good.
template <std::size_t N, class Interface>
void OverloadedStaticExecutor<N, Interface>::rememberDigits(const model::FunctionValue& target,
                                                            const std::vector<model::FunctionValueRef>& candidates,
                                                            std::int32_t index) const {
  if constexpr (N == 2) {
    // A cheap look without the lock; relaxed will do because the pointer is only compared with
    // null, and digitsKept is asked again under the lock.
    if (const SearchState* state = searchState(); state && state->digits.load(std::memory_order_relaxed)) return;
    const auto* found = core::dynCast<runtime::OverloadedFunctionValue>(&target);
    if (found == nullptr) return;
    const auto& set = *found;
    // Without filters the candidates are the set's overloads, the same at every call.
    if (!set.filters().empty()) return;
    for (const model::ValueKind text : {model::ValueKind::StringValue, model::ValueKind::CharSequenceValue}) {
      // keptDigits skips the exact tests, so no overload may accept (text, number) as it stands.
      // Only -1 proves that from the classes: an index means that some overload takes the pair,
      // and an empty answer means that the values could decide. A set with a (String, Number)
      // overload is therefore not kept.
      if (decideByClass(candidates, {text, model::ValueKind::NumberValue}) != -1) return;
    }
    const std::lock_guard<std::mutex> hold(decisionsLock_);
    SearchState& state = searchStateHeld();
    if (state.digitsKept) return;
    state.digitsKept = std::make_unique<const AppendedDigitsChoice>(
        AppendedDigitsChoice{set.serial(), index, candidates[static_cast<std::size_t>(index)].get()});
    // Published after the record is complete and owned by digitsKept.
    state.digits.store(state.digitsKept.get(), std::memory_order_release);
  } else {
    (void)target;
    (void)candidates;
    (void)index;
  }
}

template <std::size_t N, class Interface>
void OverloadedStaticExecutor<N, Interface>::rememberFirst() const {
  // The two stores are not one step. A reader that catches the new identity with an old index
  // finds a different function at that position and falls back to the normal search.
  exactIdentity_.store(firstOverload());
  exactIndex_.store(0);
}

// Gives the position of the first candidate that takes the values without conversion, or -1. Kept
// class decisions are asked first, and otherwise the candidates are tested in order.
template <std::size_t N, class Interface>
std::int32_t OverloadedStaticExecutor<N, Interface>::firstAccepting(const std::vector<model::FunctionValueRef>& candidates,
                                                                    const Values& values, ExecutionContext& ctx) const {
  std::array<model::ValueKind, N> kinds;
  for (std::size_t k = 0; k < N; ++k) kinds[k] = (*values[k])->valueKind();
  const SearchState* state = searchState();
  for (std::size_t at = 0; state != nullptr && at < SearchState::kClassDecisions; ++at) {
    const ClassDecidedDispatch<N>* kept = state->classDecisions[at].load(std::memory_order_acquire);
    if (kept == nullptr) break;
    // The whole list is compared by address, because a function site can meet another callee, with
    // other overloads, at the next call.
    if (kept->kinds == kinds && kept->candidates.size() == candidates.size() &&
        std::equal(candidates.begin(), candidates.end(), kept->candidates.begin(),
                   [](const model::FunctionValueRef& candidate, const model::FunctionValue* identity) {
                     return candidate.get() == identity;
                   })) {
      // This can be -1: that no candidate accepts these classes is remembered as well, and it
      // saves the tests before a conversion.
      return kept->index;
    }
  }
  const std::int32_t count = static_cast<std::int32_t>(candidates.size());
  std::int32_t found = -1;
  for (std::int32_t i = 0; i < count; ++i) {
    if (acceptsExactly(*candidates[i], values, ctx)) {
      found = i;
      break;
    }
  }
  // Kept only when the classes alone lead to the same answer. With candidates (String) and
  // (Number) and a number given, both ways yield 1 and the decision is stored; an empty answer
  // equals no index, so a choice that hangs on the value is not.
  if (decideByClass(candidates, kinds) == found) rememberDecision(candidates, kinds, found);
  return found;
}

// Three outcomes: a position, -1 when every candidate is refused, or empty when some type needs
// the value itself to decide.
template <std::size_t N, class Interface>
std::optional<std::int32_t> OverloadedStaticExecutor<N, Interface>::decideByClass(
    const std::vector<model::FunctionValueRef>& candidates, const std::array<model::ValueKind, N>& kinds) {
  const std::int32_t count = static_cast<std::int32_t>(candidates.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const std::vector<model::TypeRef>& types = candidates[i]->parameterTypes();
    // A candidate of another count cannot be chosen, just as acceptsExactly refuses it.
    if (types.size() != N) continue;
    bool accepted = true;
    for (std::size_t k = 0; k < N && accepted; ++k) {
      const std::optional<bool> takes = types[k]->acceptsClass(kinds[k]);
      // Stops even if a later candidate would clearly accept, because this earlier one might
      // accept too and would then win. A type after a refused position is not asked, so it cannot
      // make the result undecided.
      if (!takes) return std::nullopt;
      accepted = *takes;
    }
    if (accepted) return i;
  }
  return -1;
}

template <std::size_t N, class Interface>
void OverloadedStaticExecutor<N, Interface>::rememberDecision(const std::vector<model::FunctionValueRef>& candidates,
                                                              const std::array<model::ValueKind, N>& kinds,
                                                              std::int32_t index) const {
  const std::lock_guard<std::mutex> hold(decisionsLock_);
  SearchState& state = searchStateHeld();
  // After four decisions the site stops recording, and further class combinations are tested anew
  // at each call.
  if (state.decisions.size() >= SearchState::kClassDecisions) return;
  auto decision = std::make_unique<ClassDecidedDispatch<N>>();
  decision->kinds = kinds;
  decision->index = index;
  decision->candidates.reserve(candidates.size());
  for (const model::FunctionValueRef& candidate : candidates) decision->candidates.push_back(candidate.get());
  // The next slot is the number of decisions so far, which keeps the slots free of gaps as the
  // readers expect. Growth of the vector moves only the handles, not the records pointed to.
  state.classDecisions[state.decisions.size()].store(decision.get(), std::memory_order_release);
  state.decisions.push_back(std::move(decision));
}

// types must have at least N entries; the callers check the count before.
template <std::size_t N, class Interface>
bool OverloadedStaticExecutor<N, Interface>::acceptsAll(const std::vector<model::TypeRef>& types, const Values& values,
                                                        ExecutionContext& ctx) const {
  for (std::size_t k = 0; k < N; ++k) {
    if (!acceptsValue(*types[k], **values[k], ctx)) return false;
  }
  return true;
}

template <std::size_t N, class Interface>
bool OverloadedStaticExecutor<N, Interface>::acceptsExactly(const model::FunctionValue& candidate, const Values& values,
                                                            ExecutionContext& ctx) const {
  const std::vector<model::TypeRef>& types = candidate.parameterTypes();
  return types.size() == N && acceptsAll(types, values, ctx);
}

// Returns the remembered overload only while it is still the first that accepts the values.
// typesOf lets function sites read the types from the candidates and operators from
// overloadTypes_.
template <std::size_t N, class Interface>
template <class TypesOf>
[[gnu::always_inline]] inline const model::FunctionValue* OverloadedStaticExecutor<N, Interface>::remembered(
    const std::vector<model::FunctionValueRef>& candidates, TypesOf typesOf, const Values& values,
    ExecutionContext& ctx) const {
  const std::int32_t i = exactIndex_.load();
  // Negative means that nothing is remembered yet; an index past the end comes from a longer list
  // seen at an earlier call.
  if (i < 0 || static_cast<std::size_t>(i) >= candidates.size()) return nullptr;
  const model::FunctionValue& chosen = *candidates[i];
  if (&chosen != exactIdentity_.load()) return nullptr;
  const std::vector<model::TypeRef>* types = typesOf(i);
  if (types == nullptr) return nullptr;
  // If no operand can change its runtime type, the earlier choice holds without a test.
  if (allConstant_) return &chosen;
  for (std::size_t k = 0; k < N; ++k) {
    if (!constantTypes_[k] && !acceptsValue(*(*types)[k], **values[k], ctx)) return nullptr;
  }
  // An earlier overload may accept this value although it refused the last one. With f(Number) and
  // f(Any), a text makes position 1 remembered; for 5 Any accepts as well, but position 0 does
  // too, so the result is null and the search picks 0. Constant operands are included, because
  // acceptance depends on all of them together.
  for (std::int32_t j = 0; j < i; ++j) {
    const std::vector<model::TypeRef>* earlier = typesOf(j);
    if (earlier != nullptr && acceptsAll(*earlier, values, ctx)) return nullptr;
  }
  return &chosen;
}

// Takes the types from the candidates at each call, since a function site's list is not fixed. A
// candidate of another count has no types here: it is not chosen and does not block the choice.
template <std::size_t N, class Interface>
const model::FunctionValue* OverloadedStaticExecutor<N, Interface>::rememberedExact(
    const std::vector<model::FunctionValueRef>& candidates, const Values& values, ExecutionContext& ctx) const {
  const auto typesOf = [&](std::int32_t k) -> const std::vector<model::TypeRef>* {
    const std::vector<model::TypeRef>& types = candidates[k]->parameterTypes();
    return types.size() == N ? &types : nullptr;
  };
  return remembered(candidates, typesOf, values, ctx);
}

template <std::size_t N, class Interface>
const model::FunctionValue* OverloadedStaticExecutor<N, Interface>::rememberedOperator(const Values& values,
                                                                                      ExecutionContext& ctx) const {
  // Every overload takes N parameters (checked when made).
  const std::vector<model::FunctionValueRef>& overloads = operatorOverloads();
  const std::uint64_t kinds = packedKinds(values);
  // One word holds both the kinds and the index they decide, so a relaxed load cannot pair the
  // kinds of one choice with the index of another.
  const std::uint64_t kept = exactKinds_.load(std::memory_order_relaxed);
  if ((kept & kKindsMask) == kinds) {
    // The choice they decide, while it is the remembered one.
    const auto i = static_cast<std::int32_t>((kept & ~kKindsKept) >> 32);
    const model::FunctionValue* chosen = overloads[i].get();
    // The shortcut holds only while the same overload is the remembered one; after another choice
    // the full test below decides.
    if (exactIndex_.load() == i && exactIdentity_.load() == chosen) return chosen;
  }
  const model::FunctionValue* chosen =
      remembered(overloads, [this](std::int32_t k) { return (*overloadTypes_)[k]; }, values, ctx);
  if (chosen && (kept & kKindsMask) != kinds) {
    std::array<model::ValueKind, N> classes;
    for (std::size_t k = 0; k < N; ++k) classes[k] = (*values[k])->valueKind();
    // The test with values has made the choice. It is filed under the kinds only if the classes
    // alone reach the same overload, because the shortcut above will not look at the values.
    if (const std::optional<std::int32_t> decided = decideByClass(overloads, classes);
        decided && *decided >= 0 && overloads[*decided].get() == chosen) {
      exactKinds_.store(kinds | (static_cast<std::uint64_t>(*decided) << 32), std::memory_order_relaxed);
    }
  }
  return chosen;
}

// The one place that decides on stack entries: an operator's call runs bare, a function's call
// runs inside the wrapper that can add the entry.
template <std::size_t N, class Interface>
template <class Call>
model::ValueRef OverloadedStaticExecutor<N, Interface>::callAs(const model::FunctionValue& function, Call&& call) const {
  if (isOperator()) return call();
  return callShowingInStacktrace(showInStacktrace_, this->callLocation(), [this] { return name_; },
                                 [&] { return &function; }, call);
}

template <std::size_t N, class Interface>
model::ValueRef OverloadedStaticExecutor<N, Interface>::doCall(const model::FunctionValue& function,
                                                                const Values& values, ExecutionContext& ctx) const {
  return callAs(function, [&] { return callWith<N>(function, values, ctx); });
}

// The order of the steps is the rule of choice: read whole values, the remembered exact choice, a
// kept conversion, the first overload that accepts, and last the search with conversion. A target
// whose dispatch cannot be cached tries the kept conversion after the exact search instead of
// before it. For text ++ 5 with only a (String, String) overload, the first call reaches the
// conversion search and records position 1 as converted; the next such call is answered by
// keptChoice.
template <std::size_t N, class Interface>
model::ValueRef OverloadedStaticExecutor<N, Interface>::select(const model::FunctionValue& target,
                                                                const std::vector<model::FunctionValueRef>& candidates,
                                                                const ArgumentRefs<N>& arguments,
                                                                ExecutionContext& ctx, bool exactTried) const {
  // The values as every path passes them: fully read where some overload's parameter asks for it
  // (held in `read`).
  const bool mayMaterialize = isOperator() || target.paramsTypesRequiresMaterialize();
  std::array<model::ValueRef, N> read;
  Values values = arguments;
  for (std::size_t k = 0; k < N; ++k) {
    // Operators use the positions worked out at construction; for functions the candidates of this
    // call are asked, as they may differ from the last ones.
    const bool whole = mayMaterialize && (isOperator() ? materializeAt_[k]
                                                        : FunctionDispatchingHelper::materializesAt(candidates, k));
    if (whole) {
      read[k] = (*arguments[k])->materialize(ctx);
      values[k] = &read[k];
    }
  }
  const std::size_t count = candidates.size();

  // The exact choice, while it is the first overload that accepts the values.
  if (!exactTried) {
    if (const model::FunctionValue* chosen = rememberedExact(candidates, values, ctx)) return doCall(*chosen, values, ctx);
  }

  // The choice that needed conversions, for values of the remembered types.
  const auto keptChoice = [&]() -> std::optional<model::ValueRef> {
    // Holding the shared pointer keeps the record alive if another thread replaces it meanwhile.
    const std::shared_ptr<const CoercedDispatch> kept = coercedDispatchCache();
    if (!kept || kept->index < 0 || static_cast<std::size_t>(kept->index) >= count ||
        candidates[kept->index].get() != kept->identity) {
      return std::nullopt;
    }
    const model::FunctionValue& chosen = *candidates[kept->index];
    const std::vector<model::TypeRef>& types = chosen.parameterTypes();
    bool fits = types.size() == N;
    for (std::size_t k = 0; k < N && fits; ++k) {
      // kept->types are the base types of the values once converted, not the parameter types. With
      // a String parameter that was given a number, the test here is against Number.
      fits = constantTypes_[k] || acceptsValue(*kept->types[k], **values[k], ctx);
    }
    if (!fits) return std::nullopt;
    if constexpr (N == 2) {
      // The digit join fits only where the left operand went in as it was and the right one was
      // converted.
      if (!kept->coerced[0] && kept->coerced[1]) {
        model::ValueRef joined =
            callAs(chosen, [&] { return appendedWholeNumber(chosen, **values[0], **values[1], *types[1]); });
        if (joined) {
          // Reached only after a join has worked, which is what keptDigits relies on when it skips
          // the checks of the overload.
          rememberDigits(target, candidates, kept->index);
          return joined;
        }
      }
    }
    std::array<model::ValueRef, N> given;
    for (std::size_t k = 0; k < N; ++k) given[k] = *values[k];
    // Converts the positions that were converted when the record was made and passes the others
    // unchanged.
    const auto recorded = [&](std::size_t k) { return kept->coerced[k]; };
    if (auto converted = convertSelected<N>(given, types, recorded, *this, ctx)) {
      return doCall(chosen, refsTo<N>(*converted), ctx);
    }
    // A value of a remembered type can still fail to convert, as a text that is no date does; the
    // caller then goes on to the search.
    return std::nullopt;
  };
  const bool cacheable = target.dispatchCanBeCached();
  if (cacheable) {
    if (std::optional<model::ValueRef> result = keptChoice()) return std::move(*result);
  }

  if (const std::int32_t i = firstAccepting(candidates, values, ctx); i >= 0) {
    if (cacheable) {
      // Left out for a target that cannot be cached, so there the exact choice is searched again
      // at each call.
      exactIdentity_.store(candidates[i].get());
      exactIndex_.store(i);
    }
    return doCall(*candidates[i], values, ctx);
  }

  // A set whose choice may hang on the values (its overloads take swapped pairs of types, and
  // whether a text converts to a date depends on the text) keeps only a choice that no other
  // overload came before: the first of the order the argument types alone give. Values of those
  // types that the choice cannot convert go the whole way.
  if (!cacheable) {
    if (std::optional<model::ValueRef> result = keptChoice()) return std::move(*result);
  }

  model::Arguments whole;
  std::vector<model::TypeRef> types;
  whole.reserve(N);
  types.reserve(N);
  for (const model::ValueRef* value : values) {
    whole.push_back((*value)->materialize(ctx));
    // Taken from the values read whole, which are also the ones the conversion search works on.
    types.push_back(whole.back()->valueType(ctx));
  }
  const std::vector<model::FunctionValueRef> sorted =
      FunctionDispatchingHelper::sortByParameterTypeWeight(candidates, types, ctx);
  if (std::optional<runtime::CoercedSelection> found =
          FunctionDispatchingHelper::findMatchingFunctionWithCoercion(whole, sorted, *this, ctx)) {
    // found->index counts in the sorted order, not in candidates, so it must not be stored as it
    // is; indexOfFunction translates it below.
    const model::FunctionValue& chosen = *sorted[found->index];
    if (cacheable || found->index == 0) {
      auto record = std::make_shared<CoercedDispatch>();
      std::vector<model::TypeRef> bases;
      for (std::size_t k = 0; k < N; ++k) {
        // The base type of the value before conversion, because keptChoice tests unconverted
        // values against it.
        record->types[k] = (*values[k])->valueType(ctx)->baseType(ctx);
        bases.push_back(record->types[k]);
      }
      // When this refuses, the choice serves the present call and nothing is recorded.
      if (FunctionDispatchingHelper::allowUseCachedOnCoerce(chosen, bases)) {
        record->index = FunctionDispatchingHelper::indexOfFunction(candidates, chosen);
        record->identity = &chosen;
        for (std::size_t position : found->coercedPositions) {
          if (position < N) record->coerced[position] = true;
        }
        // Replaces the earlier record, so a site that alternates between two conversions searches
        // again at each change. decisionsLock_ must not be held here, as madeSearchState may take
        // it.
        madeSearchState().coerced.store(std::move(record));
      }
    }
    Values converted;
    // Points into found, which lives until the call has returned.
    for (std::size_t k = 0; k < N; ++k) converted[k] = &found->arguments[k];
    return doCall(chosen, converted, ctx);
  }
  throw core::UnexpectedFunctionCallTypesException(this->location(), name_, std::move(whole),
                                                   FunctionDispatchingHelper::signaturesOf(sorted));
}

// The definitions live in this file, so only the arities listed here can be linked; SearchState,
// too, is complete only here.
template class OverloadedStaticExecutor<1, UnaryExecutor>;
template class OverloadedStaticExecutor<2, BinaryExecutor>;
template class OverloadedStaticExecutor<3, TernaryExecutor>;

}  // namespace corvane::interpreted
