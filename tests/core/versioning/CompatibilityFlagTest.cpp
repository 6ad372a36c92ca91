/*
 * Tests switches whose value depends on the configured language level, and for flags also on a
 * property. Below the change version a flag has its previous default, from that version on its new
 * one, and from the removal version on the property no longer counts. The fixture shares one
 * property table and one notification recorder among the flags it builds, so a test sets the
 * property first, then builds and reads the flag, then looks at the messages.
 */
#include "core/versioning/CompatibilityFlag.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace corvane::core {
namespace {

using utils::CorvaneVersion;

// Stores the messages it receives. The interface makes notify const, so the list and its lock are
// mutable, and the lock is needed because one test reads a flag from several threads.
class RecordingNotifications final : public model::NotificationService {
 public:
  void notify(std::string_view message) const override {
    std::lock_guard guard(lock);
    messages.emplace_back(message);
  }
  mutable std::mutex lock;
  mutable std::vector<std::string> messages;
};

class CompatibilityFlagTest : public ::testing::Test {
 protected:
  Ref<model::LanguageLevelService> level(const char* version) {
    return makeRef<model::CorvLanguageLevelService>(CorvaneVersion::apply(version));
  }

  // newDefault true, previousDefault false, introduced 2.3, changed 2.5, configurable until 2.6.
  CompatibilityFlag flag(const char* languageLevel, const char* introducedIn = "2.3", const char* changedIn = "2.5",
                         const char* removedIn = "2.6") {
    // The constructor takes the removal version before the change version, the reverse of this
    // helper's parameters. All of them have the same type, so a swap would compile without
    // complaint.
    return CompatibilityFlag(true, false, "newBehaviour", "help", root, std::nullopt, CorvaneVersion::apply(introducedIn),
                             CorvaneVersion::apply(removedIn), CorvaneVersion::apply(changedIn), level(languageLevel),
                             notifications);
  }

  // An empty optional removes the entry, which keeps an absent property apart from one set to
  // false.
  void property(std::optional<const char*> value) {
    if (value) table->set("com.ostrandel.cv.newBehaviour", *value);
    else table->remove("com.ostrandel.cv.newBehaviour");
  }

  // Must stay declared before root, whose initializer reads it; members are initialized in the
  // order of their declaration.
  Ref<model::MapPropertyTable> table = makeRef<model::MapPropertyTable>();
  Ref<model::RuntimeSettings> root = makeRef<model::PropertiesSettings>(table, "com.ostrandel.cv");
  Ref<RecordingNotifications> notifications = makeRef<RecordingNotifications>();
};

TEST_F(CompatibilityFlagTest, Matrix) {
  struct Case {
    const char* level;
    std::optional<const char*> property;
    bool expected;
    bool notice;
  };
  // A notice appears only where the property holds on to the old behaviour after the change: at
  // 2.5 with false, or no, which is read as false. At 2.4 a true also departs from the default but
  // stays silent. From 2.6 on the property is ignored. Level 2.12 lies beyond 2.6 because the
  // parts of a version are compared as numbers.
  const Case cases[] = {
      {"2.4", std::nullopt, false, false}, {"2.4", "true", true, false},  {"2.4", "false", false, false},
      {"2.5", std::nullopt, true, false},  {"2.5", "true", true, false},  {"2.5", "false", false, true},
      {"2.5", "no", false, true},          {"2.6", "false", true, false}, {"2.12", "false", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("level ") + c.level + ", property " + (c.property ? *c.property : "absent"));
    property(c.property);
    notifications->messages.clear();
    auto f = flag(c.level);
    // The default follows from the level alone, whatever the property says.
    EXPECT_EQ(f.defaultValue(), CorvaneVersion::apply(c.level) >= CorvaneVersion(2, 5));
    EXPECT_EQ(f.get(), c.expected);
    // The second read must return the same value without adding another notice, which the count
    // below confirms.
    EXPECT_EQ(f.get(), c.expected);
    ASSERT_EQ(notifications->messages.size(), c.notice ? 1u : 0u);
    if (c.notice) {
      EXPECT_EQ(notifications->messages[0],
                "The behavior for property newBehaviour has been changed. Note that you can change the behaviour until "
                "2.6 version");
    }
  }
}

TEST_F(CompatibilityFlagTest, ValueAndNoticeAreFixedAtFirstReadAcrossThreads) {
  property("false");
  auto f = flag("2.5");
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) readers.emplace_back([&] { EXPECT_FALSE(f.get()); });
  // All readers are joined before the property changes and before the messages are read without
  // the lock.
  for (auto& t : readers) t.join();
  property("true");
  EXPECT_FALSE(f.get());
  // getValue looks the property up again and sees true, while get keeps the value fixed by the
  // first read.
  EXPECT_TRUE(f.getValue(BooleanSettingConverter::instance));
  EXPECT_EQ(notifications->messages.size(), 1u);
  EXPECT_EQ(f.fullName(), "com.ostrandel.cv.newBehaviour");
}

TEST_F(CompatibilityFlagTest, IntroductionWindow) {
  property("true");
  // Introduced after 2.4 and after the level: the property is not consulted.
  auto later = CompatibilityFlag(true, false, "newBehaviour", "", root, "ISSUE-1", CorvaneVersion(2, 7), CorvaneVersion(2, 9),
                                 CorvaneVersion(2, 7), level("2.6"), notifications);
  // Level 2.6 is below the change at 2.7, so the previous default false stands although the
  // property says true.
  EXPECT_FALSE(later.get());
  // Introduced at 2.4: consulted at every level below its removal.
  EXPECT_TRUE(flag("2.3", "2.4").get());
}

TEST_F(CompatibilityFlagTest, VersionedBehaviorFollowsTheLevel) {
  // Below the given version the behaviour is the opposite of the last argument, and from that
  // version on the argument itself. With false at level 2.6 the answer is therefore true.
  EXPECT_FALSE(VersionedBehavior(level("2.6"), CorvaneVersion(2, 7), true).get());
  EXPECT_TRUE(VersionedBehavior(level("2.7"), CorvaneVersion(2, 7), true).get());
  EXPECT_TRUE(VersionedBehavior(level("2.10"), CorvaneVersion(2, 7), true).get());
  EXPECT_TRUE(VersionedBehavior(level("2.6"), CorvaneVersion(2, 7), false).get());
}

TEST_F(CompatibilityFlagTest, PlatformAwareFlagNeedsTheRelease) {
  // The test process declares no host platform release, so no requirement is met.
  ASSERT_FALSE(PlatformVersion::current().has_value());
  auto make = [&] {
    return PlatformAwareCompatibilityFlag(PlatformVersion("17", 17), true, false, "newBehaviour", "", root, std::nullopt,
                                          CorvaneVersion(2, 3), CorvaneVersion(2, 6), CorvaneVersion(2, 5), level("2.5"),
                                          notifications);
  };
  property(std::nullopt);
  // At level 2.5 a plain flag would default to true; the unmet platform requirement keeps the
  // previous default.
  EXPECT_FALSE(make().get());
  property("false");
  auto f = make();
  EXPECT_FALSE(f.atLeastRequiredVersion());
  EXPECT_FALSE(f.get());
  // The same property and level make a plain flag send its notice, so the platform check also
  // silences that.
  EXPECT_TRUE(notifications->messages.empty());
}

TEST(PlatformVersionTest, From) {
  // The old form 1.8 maps to major number 8, while newer releases are named by the number alone.
  // Text is matched exactly, so update numbers and leading zeros give no result.
  EXPECT_EQ(PlatformVersion::from("1.8"), PlatformVersion("1.8", 8));
  EXPECT_EQ(PlatformVersion::from("11"), PlatformVersion("11", 11));
  EXPECT_EQ(PlatformVersion::from("0"), PlatformVersion("0.9", 0));
  for (const char* text : {"1.", "", "1.8.0_292", "17.0.2", "26", "08"}) {
    EXPECT_FALSE(PlatformVersion::from(text).has_value()) << text;
  }
  EXPECT_EQ(PlatformVersion::knownReleases().size(), 26u);
}

}  // namespace
}  // namespace corvane::core
