#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "core/exception/ExecutionException.h"
#include "model/values/ValueFwd.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

class SettingsService;

// A named runtime privilege. Names form a hierarchy through "::": a privilege is granted when it
// or one of its ancestors is ("Host" grants "Host::Reflection"). Immutable; compared by name.
class CorvRuntimePrivilege final {
 public:
  static constexpr std::string_view SEPARATOR = "::";
  static constexpr std::string_view HOST_PREFIX = "Host";

  explicit CorvRuntimePrivilege(std::string name);

  const std::string& name() const noexcept { return name_; }
  // The privilege named by every piece but the last, or null: pieces are split at "::", empty
  // pieces at the end dropped, and a name of fewer than two pieces has no parent.
  const std::shared_ptr<const CorvRuntimePrivilege>& parent() const noexcept { return parent_; }

  friend bool operator==(const CorvRuntimePrivilege& a, const CorvRuntimePrivilege& b) noexcept {
    return a.name_ == b.name_;
  }
  std::size_t hash() const noexcept { return std::hash<std::string>()(name_); }
  std::string toString() const { return "CorvRuntimePrivilege(" + name_ + ")"; }

  // Setting a privileged reader or writer property.
  static const CorvRuntimePrivilege& Root();
  static const CorvRuntimePrivilege& Environment();
  static const CorvRuntimePrivilege& Properties();
  // Reading a resource by URL.
  static const CorvRuntimePrivilege& Resource();
  // Running a nested script.
  static const CorvRuntimePrivilege& Execution();
  // Writing a value on a background thread.
  static const CorvRuntimePrivilege& Deferred();
  static const CorvRuntimePrivilege& Reflection();  // "Host::Reflection"
  static const CorvRuntimePrivilege& LoadClass();   // "Host::LoadClass"
  static const std::vector<CorvRuntimePrivilege>& hostPrivileges();

 private:
  std::string name_;
  std::shared_ptr<const CorvRuntimePrivilege> parent_;
};

// A required privilege was refused.
class SecurityPrivilegeViolation final : public core::LocatedExecutionException {
 public:
  SecurityPrivilegeViolation(CorvRuntimePrivilege privilege, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), privilege_(std::move(privilege)) {}
  const CorvRuntimePrivilege& privilege() const noexcept { return privilege_; }
  std::string message() const override {
    return "The given required privilege: `" + privilege_.name() + "` was not being granted for this execution.";
  }

 private:
  CorvRuntimePrivilege privilege_;
};

// A reader property marked as privileged was set without the Root privilege.
class SecurityPropertyPrivilegeViolation final : public core::LocatedExecutionException {
 public:
  SecurityPropertyPrivilegeViolation(std::string property, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), property_(std::move(property)) {}
  const std::string& property() const noexcept { return property_; }
  std::string message() const override {
    return "The given reader property `" + property_ + "` requires: `" + CorvRuntimePrivilege::Root().name() +
           "` privilege that was not being granted for this execution.";
  }

 private:
  std::string property_;
};

// Decides which privileges an execution has. The arguments of the guarded call are handed to
// every decision (a manager that asks a script function uses them).
class SecurityManagerService : public RefCounted {
 public:
  using CallArguments = std::span<const ValueRef>;
  using LocationProducer = std::function<parser::CorvLocationRef()>;

  // Whether this manager itself grants exactly that privilege.
  virtual bool doSupports(const CorvRuntimePrivilege& privilege, CallArguments arguments) const = 0;
  // Whether the privilege or one of its ancestors (nearest first) is granted.
  virtual bool supports(const CorvRuntimePrivilege& privilege, CallArguments arguments) const;

  // Runs the action when the privilege is granted; otherwise fails with the privilege violation
  // at the producer's location (asked only then) and the action does not run.
  template <class Action>
  decltype(auto) executeWith(const CorvRuntimePrivilege& privilege, CallArguments arguments,
                             const LocationProducer& location, Action&& action) const {
    if (!supports(privilege, arguments)) {
      SecurityPrivilegeViolation violation(privilege, location());
      violation.fillInStackTrace();
      throw violation;
    }
    return std::forward<Action>(action)();
  }
};

// Grants the listed privileges and their descendants.
class DefaultSecurityManagerService final : public SecurityManagerService {
 public:
  explicit DefaultSecurityManagerService(std::vector<CorvRuntimePrivilege> granted) : granted_(std::move(granted)) {}
  bool doSupports(const CorvRuntimePrivilege& privilege, CallArguments arguments) const override;
  const std::vector<CorvRuntimePrivilege>& granted() const noexcept { return granted_; }

 private:
  std::vector<CorvRuntimePrivilege> granted_;
};

// Grants a privilege only when both managers grant it; the second is not asked when the first
// refuses.
class CompositeSecurityMangerService final : public SecurityManagerService {
 public:
  CompositeSecurityMangerService(Ref<SecurityManagerService> first, Ref<SecurityManagerService> second)
      : first_(std::move(first)), second_(std::move(second)) {}
  bool doSupports(const CorvRuntimePrivilege& privilege, CallArguments arguments) const override;

 private:
  Ref<SecurityManagerService> first_;
  Ref<SecurityManagerService> second_;
};

// Grants everything.
class NoSecurityManagerService final : public SecurityManagerService {
 public:
  static const Ref<NoSecurityManagerService>& instance();
  bool doSupports(const CorvRuntimePrivilege&, CallArguments) const override { return true; }
  bool supports(const CorvRuntimePrivilege&, CallArguments) const override { return true; }

 private:
  NoSecurityManagerService() = default;
};

// The security manager a service manager uses when the embedding code registers none. Without
// the setting "com.ostrandel.cv.security.default_privileges" it is NoSecurityManagerService;
// with it, a DefaultSecurityManagerService granting the comma-separated privileges it names (the
// empty text grants nothing), so that a host can run untrusted scripts without environment,
// property, resource or nested-run access.
Ref<SecurityManagerService> defaultSecurityManager(const SettingsService& settings);
// The privileges that setting names; none without it.
std::optional<std::vector<CorvRuntimePrivilege>> defaultPrivileges(const SettingsService& settings);

}  // namespace corvane::model
