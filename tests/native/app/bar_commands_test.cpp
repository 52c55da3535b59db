/*
 * Sends the bar's commands through dispatch_command to an App built on a fake shell and desktop,
 * with its data in a temporary folder. The tests compare the reply text, then the App's state and
 * the files left on disk, so a refusal can be shown to have changed nothing. Calls within a test
 * build on one another, so their order matters. The listing of open apps is also tested directly,
 * from a table of made-up windows.
 */
#include "app/bar_commands.h"

#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "pets/roster.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/window_facts.h"
#include "support/temp_dir.h"
#include "util/files.h"
#include "util/utf8.h"

namespace bw::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// Flattens both outcomes to text: a success is dumped as JSON, so a command with nothing to return
// reads "null", and a refusal is its bare message without quotes.
std::string answer(const platform::CommandResult& r) { return r ? r->dump() : r.error(); }

class BarCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_.adopt_main_thread();
    // Must be set before a command runs, so that away.json and stay-off.json land in the temporary
    // folder.
    app_.config.data_dir = dir_ / "data";
    // Counts the request, drops the function and reports success through the comma operator.
    // Background work therefore never runs in these tests, but they can tell how often it was
    // asked for.
    app_.bar.spawn = [this](std::function<void()>) { return ++spawned_, true; };
  }
  std::string call(const std::string& name, const Json& args, const std::string& label = "team") {
    return answer(dispatch_command(app_, label, name, args));
  }

  // app_ is built from shell_ and desktop_, so they are declared before it and destroyed after it;
  // the folder, declared first, goes last.
  test::TempDir dir_;
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  App app_{shell_, desktop_, core::Config{}, [](const std::string&) { return true; }};
  int spawned_ = 0;
};

TEST_F(BarCommandsTest, OnlyTheBarIsAnswered) {
  const std::pair<const char*, Json> calls[] = {
      {"stage_state", Json::object()},
      {"stage_away", {{"id", "cat-biscuit"}, {"away", true}}},
      {"stage_look", {{"id", "cat-biscuit"}, {"key", "coat-tuxedo"}}},
      {"stage_prefs", {{"v", Json::object()}}},
      {"team_place", {{"dock", "bottom"}, {"length", 400}}},
      {"open_apps", Json::object()},
  };
  // The label must match exactly: "Team" is refused for its capital letter.
  for (const char* label : {"stage", "stage-2", "Team", ""}) {
    for (const auto& [name, args] : calls) EXPECT_EQ(call(name, args, label), "not now") << name;
  }
  // The refused stage_away calls above must not have put the pet away.
  EXPECT_TRUE(app_.cast.lock_cast().away().empty());
}

TEST_F(BarCommandsTest, StageStateAndAwayAnswerTheListInRosterOrder) {
  EXPECT_EQ(call("stage_state", Json::object()), R"({"away":[],"wanted":true})");
  EXPECT_EQ(call("stage_away", {{"id", "nobody"}, {"away", true}}), "not one of ours");
  const std::string last(pets::ROSTER.back().id);
  const std::string first(pets::ROSTER.front().id);
  EXPECT_EQ(call("stage_away", {{"id", last}, {"away", true}}),
            R"({"away":[")" + last + R"("],"wanted":true})");
  app_.stage.pets_shown = false;
  EXPECT_EQ(call("stage_away", {{"id", first}, {"away", true}}),
            R"({"away":[")" + first + R"(",")" + last + R"("],"wanted":false})");
  // The file keeps the order in which the pets were put away, last before first, while the reply
  // above lists them in roster order.
  EXPECT_EQ(util::read_file(dir_ / "data" / "away.json"),
            R"([")" + last + R"(",")" + first + R"("])");
}

TEST_F(BarCommandsTest, AFullStageRefusesTheSeventeenthPet) {
  // Every pet is installed: put away all but 16.
  for (size_t i = 16; i < pets::ROSTER.size(); ++i)
    ASSERT_TRUE(app_.cast.set_away(pets::ROSTER[i].id, true));
  const auto before = app_.cast.lock_cast().away();
  // Pets 0 to 15 are out, so bringing back number 20 would make seventeen.
  EXPECT_EQ(call("stage_away", {{"id", std::string(pets::ROSTER[20].id)}, {"away", false}}),
            "16 pets can be out at once, put one away first");
  EXPECT_EQ(app_.cast.lock_cast().away(), before);
}

// "water" and "coat" fail the check of the key's form. "coat-" has the right form but names
// nothing, so it gets the same answer as an unknown pet.
TEST_F(BarCommandsTest, StageLookChecksTheKeyThenThePet) {
  const struct {
    const char* id;
    const char* key;
    const char* out;
  } cases[] = {
      {"cat-biscuit", "water", "not a look"},      {"cat-biscuit", "coat", "not a look"},
      {"cat-biscuit", "coat-", "not one of ours"}, {"nobody", "coat-tuxedo", "not one of ours"},
      {"cat-biscuit", "coat-tuxedo", "null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call("stage_look", {{"id", c.id}, {"key", c.key}}), c.out) << c.id << " " << c.key;
}

TEST_F(BarCommandsTest, StagePrefsWritesOnlyChangedRulesWhole) {
  const fs::path file = dir_ / "data" / "stay-off.json";
  EXPECT_EQ(call("stage_prefs", {{"v", Json::array()}}), "settings: an object");
  EXPECT_EQ(call("stage_prefs", {{"v", {{"battery", "auto"}}}}), "null");  // the rules in force
  EXPECT_FALSE(fs::exists(file));

  // The name's spaces are trimmed and the absent hideFromShares is written out as false, so the
  // file holds the full set of rules.
  const Json v = {{"battery", "on"}, {"stayOff", {{"apps", {" Zoom "}}, {"overFullscreen", true}}}};
  EXPECT_EQ(call("stage_prefs", {{"v", v}}), "null");
  EXPECT_EQ(
      util::read_file(file),
      R"({"battery":"on","stayOff":{"apps":["Zoom"],"hideFromShares":false,"overFullscreen":true}})");
  EXPECT_EQ(app_.stage.stay_off.get().apps, (std::vector<std::string>{"Zoom"}));
  EXPECT_FALSE(fs::exists(dir_ / "data" / "stay-off.json.tmp"));

  // The file is overwritten behind the App's back. Sending the same rules again must leave "kept"
  // in place, which shows that they are compared with those in memory and not with the file.
  ASSERT_TRUE(util::write_file_atomic(file, "kept"));
  EXPECT_EQ(call("stage_prefs", {{"v", v}}), "null");
  EXPECT_EQ(util::read_file(file), "kept");
}

TEST_F(BarCommandsTest, TeamPlaceRecordsTheRequestAndShowsTheBar) {
  // The missing screen is reported before the missing window; each step below removes one
  // obstacle.
  EXPECT_EQ(call("team_place", {{"dock", "bottom"}, {"length", 400}}), "no screen");
  desktop_.set_monitors({{"m", {0, 0, 1440, 900}, {0, 25, 1440, 875}, 1.0, true}});
  EXPECT_EQ(call("team_place", {{"dock", "bottom"}, {"length", 400}}), "window not found: team");
  ASSERT_TRUE(shell_.build_window({.label = "team", .visible = false}));
  EXPECT_EQ(call("team_place", {{"dock", "bottom"}, {"length", 400}}), "null");
  // With no thick given, 64 is recorded.
  EXPECT_EQ(app_.bar.placement.get(), (core::BarPlacement{"bottom", 400, 64}));
  EXPECT_TRUE(shell_.window("team")->visible);
  EXPECT_EQ(call("team_place", {{"dock", "bottom"}, {"length", 400}, {"thick", 98}}), "null");
  // The window is 18 larger than the request each way: 400 + 18 = 418 and 98 + 18 = 116.
  EXPECT_EQ(shell_.window("team")->size, (platform::SizeD{418, 116}));
  // A null thick counts as absent and brings back 64 rather than keeping 98.
  EXPECT_EQ(call("team_place", {{"dock", "bottom"}, {"length", 400}, {"thick", nullptr}}), "null");
  EXPECT_EQ(app_.bar.placement.get().thick, 64);
  EXPECT_EQ(spawned_, 1);  // the layout watch, once
  EXPECT_EQ(call("team_place", {{"dock", "center"}, {"length", 400}}), "not now");
}

TEST_F(BarCommandsTest, TeamDragAnswersNullFromAnyAdmittedWindow) {
  EXPECT_EQ(call("team_drag", {{"grabX", 1}, {"grabY", 2.5}}, "stage"), "null");
  EXPECT_EQ(call("team_drag", {{"grabX", 1}, {"grabY", 2.5}}), "null");
  // Both calls answered null, yet the generation and the spawn count are 1, so a null reply does
  // not prove that a drag began.
  EXPECT_EQ(app_.bar.drag_generation.load(), 1u);
  EXPECT_EQ(spawned_, 1);
}

// The defaults describe a window that counts as an app: layer 0, 400 by 300, and a pid other than
// the 7 the table uses as our own. Cases then change one property at a time.
platform::WindowInfo window(std::string owner, int64_t pid = 42) {
  return {.number = 1,
          .pid = pid,
          .layer = 0,
          .owner_name = std::move(owner),
          .width = 400,
          .height = 300};
}

TEST(OpenAppNames, CleanDistinctSortedAndCapped) {
  using V = std::vector<std::string>;
  const std::string seventy(70, 'a');
  std::vector<platform::WindowInfo> many;
  // Added from "App 199" down to "App 100", so the input is in reverse. Starting at 100 gives each
  // number three digits, which makes byte order match numeric order; the 64 kept are 100 to 163.
  for (int i = 99; i >= 0; --i) many.push_back(window("App " + std::to_string(100 + i)));
  V first64;
  for (int i = 0; i < 64; ++i) first64.push_back("App " + std::to_string(100 + i));
  // In the case of dropped controls, "Mail" and 60 letters fill the 64 places, as the tab and
  // newline take none. Sorting ignores case but names keep their spelling, and "Äpfel" comes last
  // because its first UTF-8 byte is above any ASCII letter.
  const struct {
    const char* what;
    std::vector<platform::WindowInfo> windows;
    V out;
  } cases[] = {
      {"one name per app, the first met",
       {window("Safari"), window("safari"), window("Safari")},
       V{"Safari"}},
      {"cut at 64", {window(seventy)}, V{std::string(64, 'a')}},
      {"controls dropped, not counted",
       {window("\tMail\n" + std::string(63, 'm') + "x")},
       V{"Mail" + std::string(60, 'm')}},
      {"only spaces and controls", {window("  \t \x7f ")}, V{}},
      {"our own windows", {window("Brindlewick", 7)}, V{}},
      {"lower-cased byte order",
       {window("Zoom"), window("calendar"), window("Äpfel")},
       V{"calendar", "Zoom", "Äpfel"}},
      {"more than 64", many, first64},
      {"small and layered windows are no apps",
       {[] {
          auto w = window("Tiny");
          // The height stays 300, so the width alone must rule this window out.
          w.width = 10;
          return w;
        }(),
        [] {
          auto w = window("Panel");
          w.layer = 20;
          return w;
        }()},
       V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(open_app_names(c.windows, 7), c.out) << c.what;
}

TEST_F(BarCommandsTest, OpenAppsNeverFailsOnBytesThatAreNotText) {
  // The bytes ff and fe never occur in valid UTF-8. The third window has this process's own pid,
  // so two names are expected.
  desktop_.set_windows(
      {window("Bad\xff\xfe name"), window("Ok"), window("Mine", stage::own_pid())});
  auto r = dispatch_command(app_, "team", "open_apps", Json::object());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[1], "Ok");
  EXPECT_TRUE(util::valid_utf8((*r)[0].get<std::string>()));
  // Dumping JSON throws on a string that is not valid UTF-8, so the name has to be repaired before
  // it enters the reply.
  EXPECT_NO_THROW((void)r->dump());
}

}  // namespace
}  // namespace bw::app
