/*
 * Checks how stay-off settings are read from JSON, applied and saved, and how they steer the
 * stage. Fields of the wrong type fall back to defaults one by one, while an unreadable file gives
 * no value, so a caller can tell the two apart. The app names feed front_listed, which compares
 * them with the owner of the front program's window; the battery mode feeds saver_on together with
 * a power reading. Applying a changed value updates the app and tries to save it, and it counts as
 * applied even when the save fails.
 */
#include "stage/stay_off.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/power_reader.h"
#include "stage/window_facts.h"
#include "util/files.h"

namespace bw::stage {
namespace {

using util::Json;

// Takes well-formed JSON, so the cases vary its shape and types and not its syntax.
StayOff parse(const char* text) { return parse_stay_off(Json::parse(text)); }

TEST(ParseStayOff, BatteryWordsAreExact) {
  struct Case {
    const char* json;
    BatteryMode want;
  };
  // Case and type both matter: "ON" and true are not known words and give Auto, the same as a
  // missing key. The last row is an array at the top level, where no key can be looked up, and it
  // must give Auto too.
  const Case cases[] = {
      {R"({"battery":"on"})", BatteryMode::On},
      {R"({"battery":"off"})", BatteryMode::Off},
      {R"({"battery":"auto"})", BatteryMode::Auto},
      {R"({"battery":"ON"})", BatteryMode::Auto},
      {R"({"battery":true})", BatteryMode::Auto},
      {R"({"battery":null})", BatteryMode::Auto},
      {R"({})", BatteryMode::Auto},
      {R"(["on"])", BatteryMode::Auto},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.json).battery, c.want) << c.json;
}

TEST(ParseStayOff, FlagsNeedRealBooleans) {
  auto on = parse(R"({"stayOff":{"overFullscreen":true,"hideFromShares":true},"other":1})");
  EXPECT_TRUE(on.over_fullscreen);
  EXPECT_TRUE(on.hide_from_shares);
  // Neither 1 nor the string "true" is converted; a value of the wrong type leaves its flag off.
  auto loose = parse(R"({"stayOff":{"overFullscreen":1,"hideFromShares":"true"}})");
  EXPECT_FALSE(loose.over_fullscreen);
  EXPECT_FALSE(loose.hide_from_shares);
  // A stayOff of the wrong type loses its own fields, but the battery word beside it is still
  // read.
  EXPECT_EQ(parse(R"({"battery":"off","stayOff":[true]})"), StayOff{.battery = BatteryMode::Off});
  EXPECT_EQ(parse("42"), StayOff{});
}

TEST(ParseStayOff, AppsAreCleanedCutAndDeduplicatedExactly) {
  // Seven entries and one more leave four names. " Safari " is trimmed, "safari" stays because
  // duplicates are compared with their case, and the second "Safari" goes. The empty name, 7 and
  // null are skipped. The tab inside "a\tb" is removed, and U+0085 and the tab around " Mail " go
  // with the spaces.
  auto got = parse(R"({"stayOff":{"apps":[" Safari ","safari","Safari","",7,"a\tb",null,
                     "\u0085 Mail \u0009"]}})");
  EXPECT_EQ(got.apps, (std::vector<std::string>{"Safari", "safari", "ab", "Mail"}));

  Json long_names = Json::array();
  long_names.push_back(std::string(70, 'x'));
  std::string accented;
  // Each of these characters is two bytes, so 70 of them are 140 bytes, and a cut to 64 characters
  // leaves 128 bytes. A cut by bytes would leave half as many characters.
  for (int i = 0; i < 70; ++i) accented += "\xC3\xA9";  // é: the cut counts characters
  long_names.push_back(accented);
  // Once the control character is gone the space is the 64th character, so "z" is cut off and
  // trimming the space leaves 63. Trimming has to come after the cut as well, or the name would
  // end in a space.
  long_names.push_back(std::string(63, 'y') + "\x01" + " z");  // dropped characters do not count
  got = parse_stay_off(Json{{"stayOff", {{"apps", long_names}}}});
  ASSERT_EQ(got.apps.size(), 3u);
  EXPECT_EQ(got.apps[0], std::string(64, 'x'));
  EXPECT_EQ(got.apps[1], accented.substr(0, 128));
  EXPECT_EQ(got.apps[2], std::string(63, 'y'));  // cut after the space, then trimmed

  Json forty = Json::array();
  for (int i = 0; i < 40; ++i) forty.push_back("app" + std::to_string(i));
  got = parse_stay_off(Json{{"stayOff", {{"apps", forty}}}});
  // The cap keeps the earliest names: 40 go in, and app0 to app31 come out, 32 in all.
  ASSERT_EQ(got.apps.size(), kMaxStayOffApps);
  EXPECT_EQ(got.apps.front(), "app0");
  EXPECT_EQ(got.apps.back(), "app31");
}

TEST(AppNameKey, TrimsAndLowerCasesAllOfUnicode) {
  EXPECT_EQ(app_name_key("  Safari\t"), "safari");
  EXPECT_EQ(app_name_key("\xC3\x84pfel"), "\xC3\xA4pfel");         // Äpfel
  // The key can be longer than the name: one character becomes "i" and a combining dot, so
  // lower-casing cannot be done in place one character at a time.
  EXPECT_EQ(app_name_key("\xC4\xB0stanbul"), "i\xCC\x87stanbul");  // İ lower-cases to two
  EXPECT_EQ(app_name_key("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x97"), "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB7");
}

// Windows are listed front to back, and the fake desktop is told separately which pid is in front,
// so a case can have a front program without a window.
class FrontListed : public ::testing::Test {
 protected:
  platform::WindowInfo window(int64_t pid, std::string owner) {
    platform::WindowInfo w;
    // Gives each window its own number, since several may share a pid and an owner name.
    w.number = ++next_;
    w.pid = pid;
    w.layer = platform::layer::kNormal;
    w.owner_name = std::move(owner);
    w.width = 400;
    w.height = 300;
    return w;
  }
  platform::fake::FakeDesktop desktop_;
  int64_t next_ = 0;
};

TEST_F(FrontListed, MatchesTheFrontAppsOwnerNameAfterLowerCasing) {
  // The stray space and the lower case in " safari" show that listed names are put through the
  // same trimming and lower-casing as the window's owner name.
  const StayOff prefs{.apps = {" safari", "Mail"}};
  struct Case {
    const char* what;
    std::vector<platform::WindowInfo> windows;
    int64_t front;
    bool previous;
    bool want;
  };
  // The earlier answer comes back just when no program is in front (pid 0) or we are. With any
  // other pid it is ignored: the second row starts from true and must give false. In the third row
  // the unnamed window is passed over, "MAIL" matches "Mail", and "Editor" is not reached.
  const Case cases[] = {
      {"listed, other case", {window(10, "Editor"), window(20, "Safari ")}, 20, false, true},
      {"name only begins with a listed one", {window(20, "Safari Preview")}, 20, true, false},
      {"first named window of the pid decides",
       {window(20, ""), window(20, "MAIL"), window(20, "Editor")},
       20,
       false,
       true},
      {"front app has no listed window", {window(10, "Safari")}, 20, true, false},
      {"no front app keeps the answer", {window(10, "Safari")}, 0, true, true},
      {"no front app keeps a false answer", {window(10, "Safari")}, 0, false, false},
      {"we are in front: the answer stands", {window(10, "Safari")}, own_pid(), true, true},
  };
  for (const auto& c : cases) {
    desktop_.set_windows(c.windows);
    desktop_.set_frontmost(c.front);
    EXPECT_EQ(front_listed(desktop_, prefs, c.previous), c.want) << c.what;
  }
  desktop_.set_windows({window(20, "Safari")});
  desktop_.set_frontmost(20);
  EXPECT_FALSE(front_listed(desktop_, StayOff{}, true)) << "an empty list never matches";
}

TEST(BatterySaver, RuleForEachPowerSource) {
  platform::fake::FakeDesktop desktop;
  struct Case {
    BatteryMode mode;
    const char* source;
    bool saver;
  };
  // Auto turns the saver on for the exact text "Battery Power"; other case, an empty source and a
  // UPS leave it off. On and Off win over whatever the source says.
  const Case cases[] = {
      {BatteryMode::Auto, "AC Power", false},      {BatteryMode::Auto, "UPS Power", false},
      {BatteryMode::Auto, "Battery Power", true},  {BatteryMode::Auto, "", false},
      {BatteryMode::Auto, "battery power", false}, {BatteryMode::On, "", true},
      {BatteryMode::On, "AC Power", true},         {BatteryMode::Off, "Battery Power", false},
  };
  for (const auto& c : cases) {
    desktop.set_power(c.source);
    // The inline mode matters here: the reading is taken straight after request(), so it must be
    // ready by then.
    PowerReader reader(desktop, PowerReads::Inline);
    reader.request();
    const auto reading =
        c.mode == BatteryMode::Auto ? reader.take().value() : PowerReading::Unknown;
    EXPECT_EQ(saver_on(c.mode, reading), c.saver) << battery_word(c.mode) << " " << c.source;
  }
}

TEST(BatterySaver, PowerIsAskedForOnItsTicksOnlyOnAuto) {
  const auto M = PowerReading::Mains, B = PowerReading::Battery, U = PowerReading::Unknown;
  // A tick is due when it is a multiple of the interval: 40 is a multiple of 20 but not of 100,
  // and 41 of neither. The last two lines use tick 100, which fits both intervals, so it is the
  // mode alone that refuses.
  EXPECT_TRUE(power_read_due(BatteryMode::Auto, 100, M));
  EXPECT_TRUE(power_read_due(BatteryMode::Auto, 200, B));
  EXPECT_FALSE(power_read_due(BatteryMode::Auto, 40, M));  // known: every 100
  EXPECT_TRUE(power_read_due(BatteryMode::Auto, 40, U));   // unknown: every 20
  EXPECT_FALSE(power_read_due(BatteryMode::Auto, 41, U));
  EXPECT_FALSE(power_read_due(BatteryMode::On, 100, B));
  EXPECT_FALSE(power_read_due(BatteryMode::Off, 100, U));
}

TEST(PrefsJs, ExactText) {
  // The window.stagePrefs guard makes the script do nothing on a page that has not defined the
  // function yet. The two arguments are both booleans and easily swapped, so each call sets just
  // one.
  EXPECT_EQ(prefs_js(true, false),
            R"(window.stagePrefs && stagePrefs({"saver":true,"overFullscreen":false}))");
  EXPECT_EQ(prefs_js(false, true),
            R"(window.stagePrefs && stagePrefs({"saver":false,"overFullscreen":true}))");
}

class StayOffFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("bw-stayoff-" + std::to_string(own_pid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same pid may have left. The directory is not created
    // here, so the first save has to make it.
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(StayOffFile, WrittenWholeAndReadBack) {
  const StayOff prefs{.battery = BatteryMode::On, .hide_from_shares = true, .apps = {"Zed", "a"}};
  const auto path = dir_ / "deep" / "stay-off.json";
  ASSERT_TRUE(write_stay_off_file(path, prefs));
  // Keys come out in alphabetical order and a false flag is still written, so equal settings give
  // equal bytes.
  EXPECT_EQ(util::read_file(path),
            R"({"battery":"on","stayOff":{"apps":["Zed","a"],"hideFromShares":true,)"
            R"("overFullscreen":false}})");
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  EXPECT_EQ(read_stay_off_file(path), prefs);

  // Broken text gives no value rather than the defaults, just as a file that does not exist does.
  ASSERT_TRUE(util::write_file_atomic(path, "{not json"));
  EXPECT_EQ(read_stay_off_file(path), std::nullopt);
  EXPECT_EQ(read_stay_off_file(dir_ / "missing.json"), std::nullopt);
}

TEST_F(StayOffFile, ApplyWritesAndSetsOnlyOnChange) {
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop;
  core::Config config;
  config.data_dir = dir_;
  core::App app{shell, desktop, config};
  const auto path = dir_ / "stay-off.json";
  EXPECT_EQ(stay_off_json_path(config), path);
  // A new app already holds the default settings, so applying them again is no change.
  EXPECT_FALSE(apply_stay_off_prefs(app, StayOff{}));
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing changed, nothing written";

  const StayOff next{.over_fullscreen = true, .apps = {"Mail"}};
  EXPECT_TRUE(apply_stay_off_prefs(app, next));
  EXPECT_EQ(app.stage.stay_off.get(), next);
  EXPECT_EQ(read_stay_off_file(path), next);

  // No data directory: the settings still change.
  const StayOff third{.battery = BatteryMode::Off};
  core::App no_dir{shell, desktop, core::Config{}};
  EXPECT_TRUE(apply_stay_off_prefs(no_dir, third));
  EXPECT_EQ(no_dir.stage.stay_off.get(), third);
  EXPECT_EQ(stay_off_json_path(core::Config{}), std::nullopt);
}

TEST_F(StayOffFile, AFailedSaveIsSaidOnceUntilASaveWorksAgain) {
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop;
  core::Config config;
  config.data_dir = dir_;
  core::App app{shell, desktop, config};
  const auto tmp = dir_ / "stay-off.json.tmp";
  // Each n gives a different app name, so each call is a real change and reaches the save. The
  // result must be true even when that save fails.
  auto apply = [&](int n) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(apply_stay_off_prefs(app, StayOff{.apps = {"App " + std::to_string(n)}}));
    return testing::internal::GetCapturedStderr();
  };
  // This has to run first: it makes dir_, and create_directory below does not make missing
  // parents.
  EXPECT_EQ(apply(0), "") << "a save that works says nothing";
  // A folder at the temporary's name makes every save fail.
  std::filesystem::create_directory(tmp);
  const std::string first = apply(1);
  EXPECT_NE(first.find("cannot save the stay-off settings"), std::string::npos) << first;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
  EXPECT_EQ(apply(2), "") << "the same failure again is not said again";
  EXPECT_EQ(apply(3), "");
  // Clearing the way lets apply(4) succeed, which resets the memory of the failure, so that
  // apply(5) speaks up again.
  std::filesystem::remove(tmp);
  EXPECT_EQ(apply(4), "");
  std::filesystem::create_directory(tmp);
  EXPECT_NE(apply(5), "") << "a failure after a success is said again";
}

}  // namespace
}  // namespace bw::stage
