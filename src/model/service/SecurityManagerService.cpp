/*
 * Decides whether a privilege is granted, using names that form a hierarchy. Constructing a
 * privilege also constructs its chain of parents from the pieces of its name, and supports walks
 * that chain, asking doSupports at each step until one agrees. A grant thus covers everything
 * below it, but nothing above. The granted names come from one comma-separated setting, and
 * whether that setting is present at all selects the kind of manager.
 */
#include "model/service/SecurityManagerService.h"

#include <algorithm>
#include <optional>

#include "core/Immortal.h"
#include "model/service/SettingsService.h"

namespace corvane::model {
namespace {

// The pieces are views into name, which must outlive them. With "::" as the separator, "A::B::"
// gives "A" and "B". The first piece stays even when it is empty, so the result has at least one
// element.
std::vector<std::string_view> splitName(std::string_view name) {
  std::vector<std::string_view> pieces;
  const std::string_view sep = CorvRuntimePrivilege::SEPARATOR;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = name.find(sep, start);
    if (at == std::string_view::npos) {
      pieces.push_back(name.substr(start));
      break;
    }
    pieces.push_back(name.substr(start, at - start));
    start = at + sep.size();
  }
  while (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Makes a new object at each call, so callers keep the reference in a function-local static.
const CorvRuntimePrivilege& constant(const char* name) {
  // Never destroyed: privileges are asked for by threads that may outlive static teardown.
  return *new CorvRuntimePrivilege(name);
}

}  // namespace

CorvRuntimePrivilege::CorvRuntimePrivilege(std::string name) : name_(std::move(name)) {
  // Splits the member and not the parameter, which has been moved from.
  const auto pieces = splitName(name_);
  if (pieces.size() < 2) return;
  std::string parentName(pieces.front());
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    parentName += SEPARATOR;
    parentName += pieces[i];
  }
  // Runs this constructor again on a name with fewer pieces, so the recursion ends at a single
  // piece: "A::B::C" gets the parent "A::B", whose parent is "A", which has none.
  parent_ = std::make_shared<const CorvRuntimePrivilege>(std::move(parentName));
}

const CorvRuntimePrivilege& CorvRuntimePrivilege::Root() {
  static const CorvRuntimePrivilege& p = constant("Root");
  return p;
}
const CorvRuntimePrivilege& CorvRuntimePrivilege::Environment() {
  static const CorvRuntimePrivilege& p = constant("Environment");
  return p;
}
const CorvRuntimePrivilege& CorvRuntimePrivilege::Properties() {
  static const CorvRuntimePrivilege& p = constant("Properties");
  return p;
}
const CorvRuntimePrivilege& CorvRuntimePrivilege::Resource() {
  static const CorvRuntimePrivilege& p = constant("Resource");
  return p;
}
const CorvRuntimePrivilege& CorvRuntimePrivilege::Execution() {
  static const CorvRuntimePrivilege& p = constant("Execution");
  return p;
}
const CorvRuntimePrivilege& CorvRuntimePrivilege::Deferred() {
  static const CorvRuntimePrivilege& p = constant("Deferred");
  return p;
}
const CorvRuntimePrivilege& CorvRuntimePrivilege::Reflection() {
  static const CorvRuntimePrivilege& p = constant("Host::Reflection");
  return p;
}
const CorvRuntimePrivilege& CorvRuntimePrivilege::LoadClass() {
  static const CorvRuntimePrivilege& p = constant("Host::LoadClass");
  return p;
}
const std::vector<CorvRuntimePrivilege>& CorvRuntimePrivilege::hostPrivileges() {
  static const auto* list = new std::vector<CorvRuntimePrivilege>{Reflection(), LoadClass()};
  return *list;
}

bool SecurityManagerService::supports(const CorvRuntimePrivilege& privilege, CallArguments arguments) const {
  if (doSupports(privilege, arguments)) return true;
  // With only "Host" granted, "Host::LoadClass" fails the exact check above and succeeds here at
  // its parent. With only "Host::LoadClass" granted, a request for "Host" is refused.
  for (const CorvRuntimePrivilege* ancestor = privilege.parent().get(); ancestor; ancestor = ancestor->parent().get()) {
    if (doSupports(*ancestor, arguments)) return true;
  }
  return false;
}

bool DefaultSecurityManagerService::doSupports(const CorvRuntimePrivilege& privilege, CallArguments) const {
  return std::find(granted_.begin(), granted_.end(), privilege) != granted_.end();
}

bool CompositeSecurityMangerService::doSupports(const CorvRuntimePrivilege& privilege, CallArguments arguments) const {
  // Calls supports, not doSupports, so that each side walks the ancestors for itself. If the first
  // grants "Host" and the second "Host::LoadClass", both agree on "Host::LoadClass", though no
  // single name is granted by both.
  return first_->supports(privilege, arguments) && second_->supports(privilege, arguments);
}

const Ref<NoSecurityManagerService>& NoSecurityManagerService::instance() {
  static const Ref<NoSecurityManagerService> service = core::immortal(new NoSecurityManagerService());
  return service;
}

std::optional<std::vector<CorvRuntimePrivilege>> defaultPrivileges(const SettingsService& settings) {
  // The full key read from the service's source: the same text as its view "security" under the
  // first prefix would read, without making the two views.
  static const std::string* const key = new std::string(RuntimeSettings::prop("security.default_privileges"));
  const std::optional<std::string> names = settings.runtimeSettings()->stringProp(*key);
  // An absent setting gives nullopt, a blank one an empty list; defaultSecurityManager treats the
  // two differently.
  if (!names) return std::nullopt;
  std::vector<CorvRuntimePrivilege> granted;
  std::string_view rest = *names;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = trim(rest.substr(0, comma));
    // Empty pieces are skipped: "Environment, ,Properties," grants Environment and Properties.
    if (!piece.empty()) granted.emplace_back(std::string(piece));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return granted;
}

Ref<SecurityManagerService> defaultSecurityManager(const SettingsService& settings) {
  std::optional<std::vector<CorvRuntimePrivilege>> granted = defaultPrivileges(settings);
  // Only an absent setting leads here. A present but blank one makes a manager with no grants,
  // which refuses every privilege.
  if (!granted) return NoSecurityManagerService::instance();
  return makeRef<DefaultSecurityManagerService>(std::move(*granted));
}

}  // namespace corvane::model
