/*
 * Builds the texts of the type diagnostics. Small helpers print types, paths, counts and
 * suggestions, accept null for a missing type or path, and are called by the texts of the header's
 * macro list, which is expanded once here into definitions. The messages that need more than one
 * expression are written out after it: the refused call, the broken constraint and the untyped
 * lambda, whose locations are gathered at construction and only read when the text is asked for.
 * The candidate problems printed by the refused call get their equality, hash and text at the end.
 */
#include "ts/TypeDiagnostics.h"

#include <algorithm>

#include "ts/CorvTypeTraverse.h"
#include "ts/TypeCoercer.h"
#include "ts/TypeHelper.h"
#include "ts/printer/CorvTypeEmitter.h"
#include "utils/StringHelper.h"

namespace corvane::ts {

namespace diag {

std::string typeToString(const CorvType* type) {
  return type ? CorvTypeEmitter::toPresentableString(*type, "`", "`", 40) : std::string("`null`");
}

std::string typeText(const CorvType* type) {
  return type ? CorvTypeEmitter::toPresentableString(*type, "", "", 40) : std::string("null");
}

std::string pathText(const SelectionPath* path) { return path ? path->toString() : std::string(); }

bool isEmpty(const SelectionPath* path) { return !path || path->isEmpty(); }

std::string atPath(const SelectionPath* path) { return isEmpty(path) ? "." : " at `" + path->toString() + "`."; }

std::string wholeText(const CorvType* type) { return type ? type->toString(true, true) : std::string("null"); }

std::string argumentCounts(const Types& expected, const Types& actual) {
  auto joined = [](const Types& types) {
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (i > 0) text += ", ";
      text += typeText(types[i]);
    }
    return text;
  };
  std::string text = "Expects `" + std::to_string(expected.size()) + "` argument but got `" +
                     std::to_string(actual.size()) + "`. Expecting: ";
  if (!expected.empty()) text += "(" + joined(expected) + ")";
  return text + ", but got: (" + joined(actual) + ").";
}

std::string printedTypes(const Types& types, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += separator;
    text += types[i] ? types[i]->toString() : std::string("null");
  }
  return text;
}

// Either direction is enough, as an equality has no expected side. Only whether an answer exists
// is used, so the types coerce makes can live in a scratch arena that ends with the call.
std::string coercionTip(const CorvType* left, const CorvType* right, const CorvTypeResolutionContext* context) {
  if (!left || !right) return {};
  TypeArena scratch;
  TypeHelper helper(scratch);
  if (TypeCoercer::coerce(helper, *right, *left, context) || TypeCoercer::coerce(helper, *left, *right, context)) {
    return "\nTIP: Try using `~=` for comparing types that can be coerced.";
  }
  return {};
}

// Ranks pointers into the caller's options by edit distance and lists the five nearest; the stable
// sort keeps equal distances in the given order. The text begins by ending the sentence it is
// appended to, so an empty list still adds the full stop.
std::string similarOptions(const std::string& name, const std::vector<std::string>& options) {
  if (options.empty()) return ".";
  std::vector<std::pair<int, const std::string*>> ranked;
  for (const auto& option : options) ranked.emplace_back(utils::StringHelper::levenshtein(name, option), &option);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = ". Similar options are: \n\t- ";
  for (std::size_t i = 0; i < ranked.size() && i < 5; ++i) {
    if (i > 0) text += "\n\t- ";
    text += *ranked[i].second;
  }
  return text;
}

std::string typeParameterName(const TypeParameter* parameter) { return parameter ? parameter->name() : "null"; }

}  // namespace diag

CORVANE_TYPE_RELATION_DIAGNOSTICS(CORVANE_DEFINE_DIAGNOSTIC_TEXT)

namespace {

std::string locationText(const parser::CorvLocationRef& location) {
  return location ? location->locationString() : std::string("Unknown location");
}

// Writes the dash only between messages; the caller puts the first one. Messages "a" and "b" give
// "a", then "- b" on the next line.
std::string joinedMessages(const std::vector<parser::MessageEntry>& messages) {
  std::string text;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) text += "\n- ";
    text += messages[i].message ? messages[i].message->message() : std::string("null");
  }
  return text;
}

}  // namespace

std::string InvalidMethodTypesMessage::errorMessage() const {
  using utils::StringHelper;
  const auto& all = problems();
  const std::size_t total = all.size() + moreProblems();
  // A single held problem takes this short form only if no others were counted past it.
  if (all.size() == 1 && total == 1) {
    const auto& messages = all.front().messages;
    if (messages.size() == 1) return messages.front().message ? messages.front().message->message() : "null";
    return "- " + joinedMessages(messages);
  }
  std::string arguments = "(";
  for (std::size_t i = 0; i < actualTypes().size(); ++i) {
    if (i > 0) arguments += ", ";
    arguments += diag::typeToString(actualTypes()[i]);
  }
  arguments += ")";
  // Pointers are sorted so that the held problems stay in place; candidates with the fewest
  // messages come first.
  std::vector<const parser::CandidateProblem*> ordered;
  for (const auto& problem : all) ordered.push_back(&problem);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->messages.size() < b->messages.size(); });
  // From three candidates on only two are shown, with fewer all that are held. With two held and
  // five more counted, total is 7, shown is 2 and the last line reports 5 more options.
  const std::size_t shown = std::min(ordered.size(), total >= 3 ? std::size_t{2} : total);
  std::string reasons;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& problem = *ordered[i];
    if (i > 0) reasons += "\n";
    reasons += "- " + joinedMessages(problem.messages);
    reasons += StringHelper::indent("\n|- From: " + opName() + diag::typeText(problem.signature));
    if (!problem.messages.empty()) {
      reasons += StringHelper::indent(StringHelper::indent(locationText(problem.messages.front().location)));
    }
  }
  if (shown < total) reasons += "\n- " + std::to_string(total - shown) + " more options ...";
  std::string text = "Unable to call: `" + opName() + "` with arguments: " + arguments + ".\n ";
  if (total != 0) text += "Reasons:\n";
  return text + StringHelper::indent(reasons);
}

const CorvType* InvalidMethodTypesMessage::expectedType() const {
  // One null type is made on first use and shared by all these messages for the rest of the
  // program, so callers get a type to print instead of a null pointer.
  static const CorvType* const null = new NullType();
  return null;
}

const CorvType* InvalidMethodTypesMessage::actualType() const { return expectedType(); }

std::string UnfulfilledConstraint::errorMessage() const {
  return diag::typeToString(reason()->actualType()) + " does not satisfy " +
         diag::typeToString(reason()->expectedType()) + " constraint. " +
         utils::StringHelper::indent("\n- " + reason()->message());
}

ShouldTypeDynamicGenericFunction::ShouldTypeDynamicGenericFunction(const FunctionType* functionNode)
    : RecordMessage(functionNode) {
  if (!functionNode) return;
  CorvTypeTraverse::shallowCollectAll(functionNode, [&](const CorvType& part) {
    const auto* function = part.as<FunctionType>();
    if (!function) return;
    // One parameter with a dynamic type parameter makes a function untyped; a parameter without a
    // type does not count.
    const bool untyped =
        std::any_of(function->params().begin(), function->params().end(),
                    [](const FunctionTypeParameter& p) { return p.wtype && isDynamicTypeParameter(*p.wtype); });
    if (!untyped) return;
    locations_ += "\n At: ";
    if (const auto& location = function->location()) locations_ += location->noErrorMarkerLocationString();
  });
}

std::string ShouldTypeDynamicGenericFunction::message() const {
  return "An untyped lambda is being returned. This may generate errors when using this function, please consider "
         "either inserting the return type of the function or typing the lambda." +
         locations_;
}

}  // namespace corvane::ts

namespace corvane::parser {

bool CandidateProblem::operator==(const CandidateProblem& other) const {
  // Signatures match when they are the same pointer, both null, or equal by value.
  const bool sameSignature =
      signature == other.signature || (signature && other.signature && signature->equals(*other.signature));
  return sameSignature && messages == other.messages;
}

// Must agree with operator==: the signature by value, with 0 for null, then the messages in order,
// because multiplying by 31 makes their order count.
std::size_t CandidateProblem::hashCode() const {
  std::size_t h = signature ? signature->hashCode() : 0;
  for (const auto& entry : messages) h = h * 31 + entry.hashCode();
  return h;
}

std::string CandidateProblem::toString() const {
  std::string text = "(" + std::string(signature ? signature->toString() : "null") + ",List(";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) text += ", ";
    text += messages[i].toString();
  }
  return text + "))";
}

}  // namespace corvane::parser
