/*
 * Checks that module options turn loosely typed input into typed settings and that a settings
 * object applies them. Conversion runs through toSettingValue, which takes text, numbers, booleans
 * or an empty value and either returns a SettingValue, warns in a log, or throws. Option records
 * are then compared, hashed and described by their declared fields. Last, a small Settings
 * subclass shows the path from declared default, through set, to the method that stores a value in
 * a field.
 */
#include "module/option/ModuleOption.h"

#include <gtest/gtest.h>

#include "core/exception/NumberFormatException.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/service/LoggingService.h"
#include "module/DataFormat.h"
#include "module/option/Settings.h"
#include "module/option/SharedOptions.h"
#include "parser/location/CorvLocation.h"
#include "support/CapturedLog.h"

namespace corvane::module {
namespace {

// The values here come from no script, so every conversion gets this location; the checks on
// errors read message() alone.
const parser::LocationRef unknown = parser::UnknownLocation::ref();

TEST(OptionsTest, BooleanOptionsAreTrueOnlyForTrueInAnyCase) {
  BooleanModuleOption option("streaming", false, "", false, 2, "");
  struct Case {
    OptionValue value;
    bool expected;
  };
  // Anything that is not the text true or a true boolean gives false instead of an error, so the
  // number 1 and the text "1" do not switch an option on.
  for (const Case& c : {Case{std::string("TRUE"), true}, Case{std::string("True"), true}, Case{true, true},
                        Case{std::string("yes"), false}, Case{std::string("1"), false}, Case{std::string(""), false},
                        Case{model::Number(1), false}, Case{std::int32_t{1}, false}, Case{false, false}}) {
    EXPECT_EQ(option.toSettingValue(c.value, unknown), SettingValue(c.expected)) << optionValueText(c.value);
  }
  EXPECT_EQ(option.possibleValues(), (std::set<SettingValue>{false, true}));
}

TEST(OptionsTest, CharacterOptions) {
  testing::CapturedLog log;
  // The last argument decides what absence means: with true, empty text, "null" and an empty value
  // all become the NUL character; with false, empty text and an empty value are refused.
  CharModuleOption quote("quote", u'"', "", {}, false, 2, "", true);
  CharModuleOption separator("separator", u',', "", {}, false, 2, "", false);
  EXPECT_EQ(quote.toSettingValue(std::string(""), unknown), SettingValue(u'\0'));
  EXPECT_EQ(quote.toSettingValue(std::string("null"), unknown), SettingValue(u'\0'));
  EXPECT_EQ(quote.toSettingValue(OptionValue(), unknown), SettingValue(u'\0'));
  try {
    separator.toSettingValue(std::string(""), unknown);
    // FAIL also returns from the test, so a conversion that does not throw ends it here.
    FAIL();
  } catch (const core::InvalidOptionValueException& e) {
    EXPECT_EQ(e.message(), "Value for `separator` is not valid.");
  }
  EXPECT_THROW(separator.toSettingValue(OptionValue(), unknown), core::InvalidOptionValueException);
  EXPECT_EQ(separator.toSettingValue(std::string("\\t"), unknown), SettingValue(u'\t'));
  EXPECT_EQ(separator.toSettingValue(std::string("\\u0041"), unknown), SettingValue(u'A'));
  EXPECT_EQ(separator.toSettingValue(std::string("\\"), unknown), SettingValue(u'\\'));
  // Has to come before the next conversions, which do warn: up to here no input was longer than
  // one character once decoded.
  EXPECT_TRUE(log.lines().empty());
  // Where NUL is not allowed, "null" is ordinary text of four characters and its first one is
  // taken.
  EXPECT_EQ(separator.toSettingValue(std::string("null"), unknown), SettingValue(u'n'));
  EXPECT_EQ(separator.toSettingValue(std::string(";;"), unknown), SettingValue(u';'));
  EXPECT_TRUE(log.contains("Option `separator=;;` expects a value of length `1` but got `;;`. Only the first character "
                           "is going to be used and the rest is going to be ignored."));
  // A number goes by its text, so 7 gives the digit '7' and not the character with code 7.
  EXPECT_EQ(separator.toSettingValue(model::Number(7), unknown), SettingValue(u'7'));
  // Given the log of the run that sets the option, the warning goes there alone.
  const std::size_t logged = log.lines().size();
  auto entries = std::make_shared<model::InMemoryLoggingService::Entries>();
  const auto runLog = makeRef<model::InMemoryLoggingService>(entries);
  EXPECT_EQ(separator.toSettingValue(std::string("ab"), unknown, *runLog), SettingValue(u'a'));
  // Asserted rather than expected, since front() below needs an entry to exist.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().toString(), "WARN: Option `separator=ab` expects a value of length `1` but got `ab`. Only the "
                                         "first character is going to be used and the rest is going to be ignored.");
  EXPECT_EQ(log.lines().size(), logged);
}

TEST(OptionsTest, IntegerOptions) {
  // The trailing 8 is the smallest value accepted, itself included.
  IntModuleOption size("bufferSize", 8192, "", {}, false, 1, "", 8);
  EXPECT_EQ(size.toSettingValue(std::string("42"), unknown), SettingValue(std::int32_t{42}));
  EXPECT_EQ(size.toSettingValue(std::string("+16384"), unknown), SettingValue(std::int32_t{16384}));
  EXPECT_EQ(size.toSettingValue(std::string("8"), unknown), SettingValue(std::int32_t{8}));
  EXPECT_EQ(size.toSettingValue(model::Number(100), unknown), SettingValue(std::int32_t{100}));
  // None of these is trimmed, rounded or read as zero; 2147483648 is one more than a 32-bit int
  // holds.
  for (const char* bad : {"4 2", "abc", "2147483648", "", "+-5", "-", "1.5"}) {
    EXPECT_THROW(size.toSettingValue(std::string(bad), unknown), core::NumberFormatException) << bad;
  }
  try {
    // A value that is already an int is held to the minimum too, and 7 < 8 fails with the range
    // error, not the format error.
    size.toSettingValue(std::int32_t{7}, unknown);
    FAIL();
  } catch (const core::InvalidNumberRangeException& e) {
    EXPECT_EQ(e.message(), "Number 7 is out of valid range. Min Value: 8 ");
  }
}

TEST(OptionsTest, OptionalTextOptions) {
  OptionalStringModuleOption option("encoding", std::nullopt, "", {}, false, 2, "");
  using Text = std::optional<std::string>;
  // Only the exact lower-case word and an empty value mean no text; "" stays a present, empty text
  // and "Null" is kept as written.
  EXPECT_EQ(option.toSettingValue(std::string("null"), unknown), SettingValue(Text()));
  EXPECT_EQ(option.toSettingValue(std::string(""), unknown), SettingValue(Text("")));
  EXPECT_EQ(option.toSettingValue(OptionValue(), unknown), SettingValue(Text()));
  EXPECT_EQ(option.toSettingValue(std::string("Null"), unknown), SettingValue(Text("Null")));
  EXPECT_EQ(option.toSettingValue(true, unknown), SettingValue(Text("true")));
}

TEST(OptionsTest, RecordsCompareByTheirDeclaredFields) {
  auto plain = makeRef<IntModuleOption>("maxEntityCount", 1, "", std::set<SettingValue>{}, false, 2, "x");
  auto marked = makeRef<IntModuleOption>("maxEntityCount", 1, "", std::set<SettingValue>{}, false, 2, "x");
  marked->markAsSecurity()->markAsInternal();
  // The security and internal marks take no part in equality, so the hash must ignore them as
  // well.
  EXPECT_TRUE(plain->equals(*marked));
  EXPECT_EQ(plain->hash(), marked->hash());
  EXPECT_FALSE(plain->isSecurityKind());
  EXPECT_TRUE(marked->isSecurityKind() && marked->internal());
  // An explicit minimum of 0 differs from having no minimum given.
  EXPECT_FALSE(plain->equals(IntModuleOption("maxEntityCount", 1, "", {}, false, 2, "x", 0)));
  EXPECT_FALSE(plain->equals(StringModuleOption("maxEntityCount", "1", "", {}, false, 2, "x")));
  // Each class compares with its own kind only: a twin is equal, the same name in another class not.
  const ModuleOptionRef options[] = {
      makeRef<BooleanModuleOption>("o", true, "", false, 2, "x"),
      makeRef<StringModuleOption>("o", "t", "", std::set<SettingValue>{}, false, 2, "x"),
      makeRef<OptionalStringModuleOption>("o", std::nullopt, "", std::set<SettingValue>{}, false, 2, "x"),
      makeRef<CharModuleOption>("o", u't', "", std::set<SettingValue>{}, false, 2, "x", false),
      makeRef<IntModuleOption>("o", 1, "", std::set<SettingValue>{}, false, 2, "x"),
  };
  // Separate objects in the same order as options, so equality cannot come from identity and holds
  // exactly where i == j.
  const ModuleOptionRef twins[] = {
      makeRef<BooleanModuleOption>("o", true, "", false, 2, "x"),
      makeRef<StringModuleOption>("o", "t", "", std::set<SettingValue>{}, false, 2, "x"),
      makeRef<OptionalStringModuleOption>("o", std::nullopt, "", std::set<SettingValue>{}, false, 2, "x"),
      makeRef<CharModuleOption>("o", u't', "", std::set<SettingValue>{}, false, 2, "x", false),
      makeRef<IntModuleOption>("o", 1, "", std::set<SettingValue>{}, false, 2, "x"),
  };
  for (std::size_t i = 0; i < std::size(options); ++i) {
    for (std::size_t j = 0; j < std::size(twins); ++j) EXPECT_EQ(options[i]->equals(*twins[j]), i == j) << i << " " << j;
  }
  // Differs from options[3] in the last flag alone, which therefore counts in the comparison.
  EXPECT_FALSE(options[3]->equals(CharModuleOption("o", u't', "", {}, false, 2, "x", true)));
  // A named description resource the engine does not carry describes as the empty text.
  EXPECT_EQ(BooleanModuleOption("indent", true, "Indents", false, 2, "data-format/commons/indent.asciidoc").description(), "");
  // With no resource named, the summary serves as the description.
  EXPECT_EQ(BooleanModuleOption("indent", true, "Indents", false, 2, "").description(), "Indents");
  EXPECT_EQ(DataFormat::docsFromResource("no/such/resource"), "");
  EXPECT_EQ(BooleanModuleOption("indent", true, "Indents", false, 2, "").toString(),
            "ModuleOption(indent, Boolean, Indents, true, Set(false, true))");
}

// Settings declaring "header" and then "separator", the second handled by the class.
class CsvLikeSettings final : public Settings {
 public:
  // Base options come first and the order of add is kept, which the names in the error text below
  // rely on.
  OptionMap loadSettingsOptions() const override {
    return Settings::loadSettingsOptions()
        .add(makeRef<BooleanModuleOption>("header", true, "", false, 2, ""))
        .add(makeRef<CharModuleOption>("separator", u',', "", std::set<SettingValue>{}, false, 2, "", false));
  }
  // Names not handled here must go on to the base, which ignores a declared one and throws for an
  // undeclared one.
  void writeSettingsValue(const std::string& name, const SettingValue& value) override {
    if (name == "separator") {
      separator = std::get<char16_t>(value);
      return;
    }
    Settings::writeSettingsValue(name, value);
  }
  // Starts as NUL, so finding ',' later proves that the declared default came through
  // writeSettingsValue.
  char16_t separator = 0;
};

TEST(OptionsTest, SettingsApplyDefaultsAndRecordWhatIsSet) {
  CsvLikeSettings settings;
  EXPECT_EQ(settings.settingsOptions().optionNames(), (std::vector<std::string>{"header", "separator"}));
  EXPECT_EQ(settings.separator, u',');  // the default, applied at initialisation
  // Applying defaults records nothing; only values passed to set are listed.
  EXPECT_TRUE(settings.settingsValues().empty());
  settings.set("header", false);  // declared, handled by nobody: accepted and ignored
  settings.set("separator", u';');
  EXPECT_EQ(settings.separator, u';');
  // "header" counts although no field took its value.
  EXPECT_EQ(settings.settingsValues().size(), 2u);
  EXPECT_EQ(settings.settingsValues().at("header"), SettingValue(false));
  try {
    settings.set("foo", std::string("x"));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Couldn't find setter for property: 'foo' with type: 'String' available options are: header,separator");
  }
  EXPECT_EQ(settings.settingsValues().count("foo"), 1u);  // recorded before it was applied

  EXPECT_TRUE(EmptySettings::instance()->settingsOptions().optionNames().empty());
}

}  // namespace
}  // namespace corvane::module
