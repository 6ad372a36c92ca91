/*
 * Declares the engine's settings, each with a default, a name and a description, in groups that
 * read through a view. Constructing ExecutionSettings makes only the stack size and the
 * language-level behaviours; its compatibility flags wait in Flags until flags() is first called.
 * The other groups make their declarations in their constructors. Getters of plain settings go
 * through cachedValue with the group's own lock and stored value, while flags are read with get().
 * The settings() lists hold pointers to members, so they are usable only while the group lives.
 */
#include "model/service/ExecutionSettings.h"

#include <limits>

namespace corvane::model {
namespace {

using V = utils::CorvaneVersion;

}  // namespace

// Kept apart from the main object so that constructing the settings does not construct the flags.
// A new flag needs a member here, an initializer in the constructor and an entry in settings(),
// because a query by name finds only listed members.
struct ExecutionSettings::Flags {
  // The quoted name is independent of the member's: dateMinusBackCompatibility is declared as
  // "date_minus_back_compatibility", so renaming a member must leave the string alone. Versions
  // are separate major and minor numbers: V(2, 10) is 2.10 and follows V(2, 9). Within each row
  // the three versions never go down.
  explicit Flags(const FlagContext& c)
      : dateMinusBackCompatibility(compatibilityFlag(c, "date_minus_back_compatibility",
                                                   {false, false, V(2, 3), V(2, 5), V(2, 6)},
                                                   "Date minus date gives the calendar period between the dates.")),
        selectsAlwaysFirst(compatibilityFlag(c, "valueSelector.selectsAlwaysFirst",
                                             {false, false, V(2, 3), V(2, 5), V(2, 6)},
                                             "Selecting a member by name always returns the first one.")),
        hostSqlDateToDate(compatibilityFlag(c, "hostSqlDateToDate", {true, false, V(2, 4), V(2, 5), V(2, 6)},
                                            "The host's SQL date maps to Date.")),
        disableExceptionHandling(compatibilityFlag(c, "defaultOperator.disableExceptionHandling",
                                                   {true, false, V(2, 5), V(2, 5), V(2, 10)},
                                                   "A failure of the left operand of default propagates.")),
        stripTrailingZeroes(compatibilityFlag(
            c, "stripTrailingZeroes", {true, false, V(2, 5), V(2, 5), V(2, 10)},
            "Since 2.5 the trailing zeroes of decimal numbers are removed by default. Set this property to "
            "`false` to keep them.")),
        stableOrderBy(compatibilityFlag(c, "stableOrderBy", {true, false, V(2, 9), V(2, 10), V(2, 16)},
                                        "orderBy fails on values of different types.")),
        legacySizeOfNumber(compatibilityFlag(c, "legacySizeOfNumber", {false, false, V(2, 6), V(2, 10), V(2, 11)},
                                             "sizeOf returns 1 for any number.")),
        surrogateCharCodeSupport(compatibilityFlag(c, "surrogateCharCodeSupport",
                                                   {true, false, V(2, 6), V(2, 10), V(2, 11)},
                                                   "Character codes accept surrogate code points.")),
        base64ChunksEnabled(compatibilityFlag(c, "base64ChunksEnabled", {true, false, V(2, 11), V(2, 11), V(2, 13)},
                                              "Base64 conversions read their argument in chunks.")) {}

  // Members are constructed in the order declared here, whatever the order of the initializers, so
  // keep the two lists in step.
  core::CompatibilityFlag dateMinusBackCompatibility;
  core::CompatibilityFlag selectsAlwaysFirst;
  core::CompatibilityFlag hostSqlDateToDate;
  core::CompatibilityFlag disableExceptionHandling;
  core::CompatibilityFlag stripTrailingZeroes;
  core::CompatibilityFlag stableOrderBy;
  core::CompatibilityFlag legacySizeOfNumber;
  core::CompatibilityFlag surrogateCharCodeSupport;
  core::CompatibilityFlag base64ChunksEnabled;
};

// The context is copied because flags() needs it long after the constructor has returned, when the
// caller's object may be gone. The three behaviours take the language level service and one
// version, with no name or view, so no property is declared for them.
ExecutionSettings::ExecutionSettings(const FlagContext& c)
    : context_(c),
      stackSize_(256, "stacksize", "The maximum depth of an execution's frame stack.", c.view, kFromOne),
      objectIntersectionAppends_(c.languageLevelService, V(2, 5), true),
      strictToBigInt_(c.languageLevelService, V(2, 7), true),
      eagerMaterializationSupport_(c.languageLevelService, V(2, 11), true) {}

// Defined here, where Flags is a complete type: the unique_ptr in flags_ must be able to delete
// it, and the header only declares it.
ExecutionSettings::~ExecutionSettings() = default;

// The factory runs on the first call and its result stays in flags_, so the returned reference and
// the addresses of the flags hold for the life of this object. Every flag getter and settings()
// come through here, whichever is called first.
const ExecutionSettings::Flags& ExecutionSettings::flags() const {
  return *flags_.get([this] { return std::unique_ptr<const Flags>(new Flags(context_)); });
}

// Does not touch flags(), so asking for the stack size leaves the flags unmade.
std::int32_t ExecutionSettings::stackSize() const { return cachedValue(stackSizeValue_, lock_, stackSize_); }
// The first of these getters to be called makes all the flags, but get() then asks only the one
// flag for its value.
bool ExecutionSettings::dateMinusCompatibility() const { return flags().dateMinusBackCompatibility.get(); }
bool ExecutionSettings::selectAlwaysFirst() const { return flags().selectsAlwaysFirst.get(); }
bool ExecutionSettings::disableExceptionHandlingOnDefaultOperator() const {
  return flags().disableExceptionHandling.get();
}
bool ExecutionSettings::stripTrailingZeroes() const { return flags().stripTrailingZeroes.get(); }
bool ExecutionSettings::stableOrderBy() const { return flags().stableOrderBy.get(); }
bool ExecutionSettings::surrogateCharCodeSupport() const { return flags().surrogateCharCodeSupport.get(); }
bool ExecutionSettings::base64ChunksEnabled() const { return flags().base64ChunksEnabled.get(); }

// Listing the members makes the flags if no getter has done so yet. hostSqlDateToDate and
// legacySizeOfNumber have no getter in this class and are reached through this list. The three
// language-level behaviours are left out, as they are not named settings.
std::vector<const core::SettingDeclaration*> ExecutionSettings::settings() const {
  const Flags& f = flags();
  return {&stackSize_,          &f.dateMinusBackCompatibility, &f.selectsAlwaysFirst,
          &f.hostSqlDateToDate, &f.disableExceptionHandling,   &f.stripTrailingZeroes,
          &f.stableOrderBy,     &f.legacySizeOfNumber,         &f.surrogateCharCodeSupport,
          &f.base64ChunksEnabled};
}

// Both flags are made at once with the object, unlike those of ExecutionSettings, and are read
// through filterSince and filterComponentSince. The two carry separate version rows, so hiding by
// component level can differ from hiding by language level.
FunctionSettings::FunctionSettings(const FlagContext& c)
    : hideBasedOnLanguageLevel_(compatibilityFlag(c, "hide_based_on_language_level",
                                                  {true, false, V(2, 2), V(2, 5), V(2, 7)},
                                                  "Functions newer than the language level are inaccessible.")),
      hideBasedOnComponentLanguageLevel_(
          compatibilityFlag(c, "hide_based_on_component_language_level", {true, false, V(2, 12), V(2, 12), V(2, 15)},
                            "Functions newer than the component language level are inaccessible.")) {}

// The first member is a plain setting: it gets a fixed default of true and the view alone, so the
// language level plays no part in it. The other two are compatibility flags and need the whole
// context.
ParsingContextSettings::ParsingContextSettings(const FlagContext& c)
    : removeShadowedImplicitInputs_(true, "remove_shadowed_implicit_inputs",
                                    "Implicit inputs shadowed by a root-level variable are removed.", c.view),
      deterministicFunctionsOrdering_(compatibilityFlag(c, "host_module_loader_deterministic_functions_ordering",
                                                        {true, false, V(2, 5), V(2, 5), V(2, 7)},
                                                        "The host module loader orders the methods of a class.")),
      varsMaterializationPass_(compatibilityFlag(c, "enable_vars_materialization_pass",
                                                 {true, false, V(2, 6), V(2, 11), V(2, 15)},
                                                 "Uses of the host's vars become variable declarations.")) {}

// Pointers to different declaration types share one list through their common base,
// SettingDeclaration.
std::vector<const core::SettingDeclaration*> ParsingContextSettings::settings() const {
  return {&removeShadowedImplicitInputs_, &deterministicFunctionsOrdering_, &varsMaterializationPass_};
}

// The helper must match the member's type in the header: platformAwareFlag for the two
// PlatformAwareCompatibilityFlag members, compatibilityFlag for the rest. Moving a flag from one
// kind to the other means changing both places.
HostSettings::HostSettings(const FlagContext& c)
    : stacktrace_(6, "stacktrace", "The depth of host stack traces.", c.view, kFromZero),
      disableSetAccessible_(platformAwareFlag(c, "disable_set_accessible", {true, false, V(2, 5), V(2, 6), V(2, 10)},
                                              "The host module loader leaves member accessibility unchanged.")),
      honourBeanDefinitionAccessor_(compatibilityFlag(c, "honour_bean_definition_accessor",
                                                      {true, false, V(2, 8), V(2, 9), V(2, 16)},
                                                      "Host member selection uses the bean's accessors.")),
      enabledClassDefinitionLookup_(platformAwareFlag(c, "enabled_class_definition_lookup",
                                                      {true, false, V(2, 5), V(2, 10), V(2, 12)},
                                                      "Host member access follows the public interfaces.")),
      outputTypesAsString_(compatibilityFlag(c, "output_types_as_string", {true, false, V(2, 0), V(2, 0), V(2, 20)},
                                             "A type written as host output is written as its text.")),
      perAppHostBeanCache_(compatibilityFlag(c, "per_app_host_bean_cache", {true, false, V(2, 9), V(2, 12), V(2, 16)},
                                             "The cache of host bean descriptions belongs to each application.")) {}

// This group has no getters of its own, so a member missing from this list could not be reached
// from outside.
std::vector<const core::SettingDeclaration*> HostSettings::settings() const {
  return {&stacktrace_,          &disableSetAccessible_, &honourBeanDefinitionAccessor_, &enabledClassDefinitionLookup_,
          &outputTypesAsString_, &perAppHostBeanCache_};
}

// Takes only the view, not a FlagContext, because the default does not depend on the language
// level.
CoercionExceptionSettings::CoercionExceptionSettings(const Ref<RuntimeSettings>& view)
    : verbose_(true, "verbose",
               "By default, adds to coercion exceptions more information about data that fails to coerce. "
               "When this property is set to `false`, Corvane does not display the additional metadata.",
               view) {}

// The lock and the stored value are mutable so that a const getter can fill the value on first
// use.
bool CoercionExceptionSettings::verbose() const { return cachedValue(verboseValue_, lock_, verbose_); }

BufferedCharSequenceSettings::BufferedCharSequenceSettings(const Ref<RuntimeSettings>& view)
    : enabled_(true, "enabled", "Large text fields are read in chunks.", view) {}

bool BufferedCharSequenceSettings::enabled() const { return cachedValue(enabledValue_, lock_, enabled_); }

// The batch size balances overhead against response: a smaller value checks the time limit more
// often, a larger one lets more elements through before the limit is noticed.
RangeSettings::RangeSettings(const Ref<RuntimeSettings>& view)
    : rangeBatch_(1000, "rangeBatch", "Range elements produced between two checks of the time limit.", view,
                  kFromOne) {}

// With the default of 1000, a range of 2500 elements is produced as 1000, 1000 and 500, with a
// check between the batches.
std::int32_t RangeSettings::rangeBatchSize() const { return cachedValue(rangeBatchValue_, lock_, rangeBatch_); }

}  // namespace corvane::model
