/*
 * Drives dispatch_command as a page would, with a window label, a command name and JSON arguments,
 * and compares the answer as text. The fixture gives each test a fake shell, a fake desktop and a
 * log directory of its own, and the tests then look at window state, the log, evaluated scripts
 * and built windows for the effects. Stage messages need a state row for their label, so tests
 * with extra windows reset that row first. Opening the bar goes through a thread that posts a task
 * to the shell, which is why those tests wait and then run the posted work by hand. The last two
 * tests exercise that one-shot opener without the dispatcher.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "core/one_shot_opener.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/window_state.h"
#include "util/files.h"
#include "util/json.h"

namespace bw::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// Keeps numbers in the form they have in JSON text, such as 1.0 as against 1. A parse failure is
// recorded by the expectation and the test goes on with null.
Json parse(std::string_view text) {
  auto v = util::parse_json(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(Json());
}

// Wraps the number 1 in depth arrays: nested(0) is 1 and nested(2) is [[1]]. It supplies the
// values on both sides of the limit of 64 levels.
Json nested(int depth) {
  Json v = 1;
  for (int i = 0; i < depth; ++i) v = Json::array({std::move(v)});
  return v;
}

// Folds success and failure into one string, so a table needs a single expected column. A
// successful null reads "null", and an error reads as its bare text.
std::string answer(const platform::CommandResult& r) { return r ? r->dump() : r.error(); }

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/bw-dispatch-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The log goes below the temporary root, so each test starts without one and TearDown removes
    // it with the rest.
    app_.config.log_dir = root_ / "log";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string call(const std::string& label, const std::string& name, const Json& args) {
    return answer(dispatch_command(app_, label, name, args));
  }
  std::string post(const std::string& label, const std::string& name, const Json& v) {
    return call(label, "stage_post", Json{{"name", name}, {"v", v}});
  }
  std::string log_text() const {
    return util::read_file(root_ / "log" / "stage.log").value_or("<none>");
  }

  fs::path root_;
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  // Declared last because it is built from the shell and the desktop: members are constructed in
  // this order and destroyed in reverse.
  App app_{shell_, desktop_, core::Config{}};
};

// The order of checks shows in the answers. The bar may not post, yet with no arguments it hears
// about the missing name, and "not now" comes once the arguments are in order.
TEST_F(DispatchTest, ArgumentsAreReadAndCheckedBeforeTheLabel) {
  struct Case {
    const char* label;
    const char* name;
    Json args;
    std::string out;
  };
  // A null v counts as given, so stage_prefs gets past its arguments and fails on the label. The
  // thick argument may be left out, but text in its place is refused. The literal with \xff is
  // split before "ab" because a and b are hex digits and would be read as part of the escape.
  const Case cases[] = {
      // stage_post: name (text), then v (any JSON value).
      {"team", "stage_post", Json::object(), "command stage_post: missing argument name"},
      {"stage", "stage_post", "raw bytes", "command stage_post: missing argument name"},
      {"stage", "stage_post", nullptr, "command stage_post: missing argument name"},
      {"stage", "stage_post", {{"name", "ready"}}, "command stage_post: missing argument v"},
      {"stage",
       "stage_post",
       {{"name", 5}, {"v", 1}},
       "command stage_post: argument name must be text"},
      {"stage",
       "stage_post",
       {{"name",
         "gr\xff"
         "ab"},
        {"v", true}},
       "command stage_post: argument name must be text"},
      {"stage",
       "stage_post",
       {{"name", "log"}, {"v", "\xed\xa0\x80"}},  // a lone surrogate
       "command stage_post: argument v must be JSON of valid text at most 64 levels deep"},
      {"stage",
       "stage_post",
       {{"name", "log"}, {"v", {{"k\xc0\x80", 1}}}},  // overlong key
       "command stage_post: argument v must be JSON of valid text at most 64 levels deep"},
      {"stage",
       "stage_post",
       {{"name", "grab"}, {"v", nested(65)}},
       "command stage_post: argument v must be JSON of valid text at most 64 levels deep"},
      {"stage", "stage_post", {{"name", "grab"}, {"v", nested(64)}}, "a yes or no"},
      {"team", "stage_post", {{"name", "grab"}, {"v", true}}, "not now"},
      // The bar's commands: arguments first, then "team".
      {"stage", "stage_away", {{"id", "dog-pug"}}, "command stage_away: missing argument away"},
      {"stage",
       "stage_away",
       {{"id", "dog-pug"}, {"away", "yes"}},
       "command stage_away: argument away must be true or false"},
      {"stage", "stage_away", {{"id", "dog-pug"}, {"away", true}}, "not now"},
      {"stage", "stage_look", {{"key", "sit"}}, "command stage_look: missing argument id"},
      {"stage", "stage_prefs", Json::object(), "command stage_prefs: missing argument v"},
      {"stage", "stage_prefs", {{"v", nullptr}}, "not now"},
      {"stage", "stage_state", "raw bytes", "not now"},
      {"stage", "open_apps", Json::object(), "not now"},
      {"team",
       "team_place",
       {{"dock", "bottom"}, {"length", "700"}},
       "command team_place: argument length must be a number"},
      {"team",
       "team_place",
       {{"dock", "bottom"}, {"length", 700}, {"thick", "82"}},
       "command team_place: argument thick must be a number or null"},
      {"stage", "team_place", {{"dock", "bottom"}, {"length", 700}}, "not now"},
      {"team", "team_drag", {{"grabX", 1}}, "command team_drag: missing argument grabY"},
      // Names are exact.
      {"stage", "Stage_post", {{"name", "ready"}, {"v", nullptr}}, "unknown command: Stage_post"},
      {"stage", "stage_post ", {{"name", "ready"}, {"v", nullptr}}, "unknown command: stage_post "},
      {"team", "", Json::object(), "unknown command: "},
  };
  for (const auto& c : cases) {
    // Some cases hold bytes that are not valid UTF-8, and dump throws on those by default. The
    // replace handler lets the trace print them.
    SCOPED_TRACE(std::string(c.label) + " " + c.name + " " +
                 c.args.dump(-1, ' ', false, Json::error_handler_t::replace));
    EXPECT_EQ(call(c.label, c.name, c.args), c.out);
  }
}

TEST_F(DispatchTest, StagePostAnswersOnlyStageWindowsWithAState) {
  // The main window's row is there from the start, so no reset comes before this post.
  EXPECT_EQ(post("stage", "grab", true), "null");
  EXPECT_TRUE(app_.stage.windows.copy("stage")->grab);
  for (const char* label : {"team", "stage-4", "Stage", "stage-", ""})
    EXPECT_EQ(post(label, "grab", false), "not now") << label;
  // An extra window that is not (or no longer) open has no state row.
  EXPECT_EQ(post("stage-2", "grab", true), "not now");
  // Reset creates the row, and from here the same label is answered. The rectangles sent to
  // stage-2 must not show up in the main window's row.
  app_.stage.windows.reset("stage-2");
  EXPECT_EQ(post("stage-2", "rects", Json::array({{0, 1, 0, 1}})), "null");
  EXPECT_EQ(app_.stage.windows.copy("stage-2")->rects, (std::vector<stage::Box>{{0, 1, 0, 1}}));
  EXPECT_TRUE(app_.stage.windows.copy("stage")->rects.empty());
  // Once the row is removed the label is refused again, even for a message as plain as ready.
  app_.stage.windows.remove("stage-2");
  EXPECT_EQ(post("stage-2", "ready", nullptr), "not now");
}

TEST_F(DispatchTest, ScreensComesFromTheMainStageWindowOnly) {
  struct Case {
    const char* label;
    Json v;
    std::string out;
    bool all;
  };
  // The cases share one flag and run in order, and the last column is the flag after each case.
  // The first sets it to true and the refused ones leave it so, until "main" clears it. The
  // refusals that follow must then leave it false.
  const Case cases[] = {
      {"stage", "all", "null", true},
      {"stage", "All", "screens: main or all", true},
      {"stage", Json::array({"all"}), "screens: main or all", true},
      {"stage", nullptr, "screens: main or all", true},
      {"stage-1", "main", "not now", true},
      {"stage", "main", "null", false},
      {"stage", 1, "screens: main or all", false},
      {"stage-3", "all", "not now", false},
  };
  // With rows of their own, these two windows are refused for not being the main one, and not for
  // lacking state.
  app_.stage.windows.reset("stage-1");
  app_.stage.windows.reset("stage-3");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.v.dump());
    EXPECT_EQ(post(c.label, "screens", c.v), c.out);
    EXPECT_EQ(app_.stage.all_screens.load(), c.all);
  }
}

TEST_F(DispatchTest, LogLinesCarryTheExtraWindowsLabel) {
  app_.stage.windows.reset("stage-2");
  EXPECT_EQ(post("stage", "log", "stage: ready\tnow"), "null");
  EXPECT_EQ(post("stage-2", "log", "dog-pug: 1.50 sit\n"), "null");
  EXPECT_EQ(post("stage", "log", 12), "log: text");
  // The main window's line has no prefix. Tab and newline each become a space, so one message
  // stays one line, and the refused number 12 adds nothing.
  EXPECT_EQ(log_text(), "stage: ready now\nstage-2: dog-pug: 1.50 sit \n");
}

TEST_F(DispatchTest, RefusedMessagesAnswerTheirTextAndChangeNothing) {
  // Gives the row some content first, so a refused rects message that cleared or replaced the list
  // would show in the comparison.
  EXPECT_EQ(post("stage", "rects", Json::array({{0, 1, 0, 1}})), "null");
  const auto before = app_.stage.windows.copy("stage");
  struct Case {
    const char* name;
    Json v;
    std::string out;
  };
  // The visit_tag values are parsed from text because the kind of number matters: 1.0 equals 1 but
  // is refused, and so is a whole number too long for 64 bits.
  const Case cases[] = {
      {"rects", Json::array({{1, 0, 0, 1}}), "rects: each four numbers, x0 <= x1, y0 <= y1"},
      // A number the page's JSON could not hold as a double is no coordinate.
      {"rects", Json::array({{0, std::numeric_limits<double>::infinity(), 0, 1}}),
       "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"visit_tag", parse("100000000000000000000001"), "visit_tag: 1"},
      {"visit_tag", parse("1.0"), "visit_tag: 1"},
      {"choose", "stage:cat-biscuit:away", "choose: not a pet menu item"},
      {"choose", "stage:dog-wolf:sit", "choose: a menu item of a stage character"},
      {"unheard-of", nullptr, "not a stage message: unheard-of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(post("stage", c.name, c.v), c.out);
    // The entire row is compared after each case, so a partial change made before the refusal
    // would be caught.
    EXPECT_EQ(app_.stage.windows.copy("stage"), before);
  }
  EXPECT_EQ(log_text(), "<none>");
}

TEST_F(DispatchTest, AChoiceReachesEveryOpenStageWindowAndClosesTheMenu) {
  for (const char* label : {"stage", "stage-2"}) {
    platform::WindowOptions o;
    o.label = label;
    ASSERT_TRUE(shell_.build_window(o));
  }
  // Sets the box directly, standing in for an open menu, so that the choice below has something to
  // clear.
  app_.stage.windows.with("stage", [](stage::StageWindowState& s) {
    s.box = stage::Box{0, 1, 0, 1};
  });
  EXPECT_EQ(post("stage", "choose", "stage:dog-pug:come"), "null");
  EXPECT_FALSE(app_.stage.windows.copy("stage")->box);
  // The menu's word and the page's word differ: "come" in the item is sent to the pages as
  // "follow".
  const std::string script = "window.stageCommand && stageCommand(\"dog-pug\",\"follow\")";
  EXPECT_EQ(shell_.evals_for("stage").size(), 1u);
  EXPECT_EQ(shell_.evals_for("stage").at(0).script, script);
  EXPECT_EQ(shell_.evals_for("stage-2").at(0).script, script);
}

// Waits for a one-shot opener's thread to post its task, then runs it.
size_t run_opener(platform::fake::FakeShell& shell) {
  // Polls for up to 5000 sleeps of a millisecond. If no task arrives, run_posted has nothing to
  // run and returns 0, so the caller's comparison with 1 fails instead of hanging.
  for (int i = 0; i < 5000 && shell.pending() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return shell.run_posted();
}

TEST_F(DispatchTest, AFloodOfVisitsOpensTheBarOnceWithOneThreadAtATime) {
  // Nothing posted is run inside this loop, so the first opener stays pending and the other 199
  // visits are answered "null" without starting another.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(post("stage", "visit_tag", 1), "null");
  EXPECT_EQ(run_opener(shell_), 1u);
  EXPECT_EQ(shell_.built(), std::vector<std::string>{"team"});
  EXPECT_EQ(shell_.window("team")->options.url, "team.html?page=pet:cat-biscuit");
  // Once that one has run, the next visit opens again (the open bar is told the page).
  EXPECT_EQ(post("stage", "visit_tag", 1), "null");
  EXPECT_EQ(run_opener(shell_), 1u);
  ASSERT_FALSE(shell_.emitted().empty());
  EXPECT_EQ(shell_.emitted().back().event, "team-open-page");
  // The bar is already built by now, so the page name travels in an event and not in a window
  // address.
  EXPECT_EQ(shell_.emitted().back().payload, "pet:cat-biscuit");
}

TEST_F(DispatchTest, AFloodOfBarChoicesOpensTheBarOnce) {
  for (int i = 0; i < 200; ++i) ASSERT_EQ(post("stage", "choose", "stage:dog-pug:bar"), "null");
  EXPECT_EQ(run_opener(shell_), 1u);
  EXPECT_EQ(shell_.built(), std::vector<std::string>{"team"});
  // The bar opens on its home page here, although the chosen item names dog-pug.
  EXPECT_EQ(shell_.window("team")->options.url, "team.html?page=home");
}

// Spawn returns true when it starts an opener and false while one is pending. Of the 1003 calls
// made here two are accepted, and ran ends at 2.
TEST(OneShotOpener, AFloodStartsOneOpenerUntilItsTaskHasRun) {
  platform::fake::FakeShell shell;
  core::OneShotOpener opener;
  int ran = 0;
  EXPECT_TRUE(opener.spawn(shell, [&] { ++ran; }));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(opener.spawn(shell, [&] { ++ran; }));
  // Wait for the thread to post its one task.
  for (int i = 0; i < 5000 && shell.pending() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(shell.pending(), 1u);
  EXPECT_TRUE(opener.pending());
  // Posting the task does not free the opener. It stays taken until the shell has run the task, so
  // a call in between is still turned away.
  EXPECT_FALSE(opener.spawn(shell, [&] { ++ran; }));
  EXPECT_EQ(shell.run_posted(), 1u);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(opener.pending());
  EXPECT_TRUE(opener.spawn(shell, [&] { ++ran; }));
  for (int i = 0; i < 5000 && shell.pending() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(shell.run_posted(), 1u);
  EXPECT_EQ(ran, 2);
}

TEST(OneShotOpener, AShellThatIsGoneLeavesNothingPending) {
  platform::fake::FakeShell shell;
  shell.exit(0);  // posts are refused from now on
  core::OneShotOpener opener;
  // Spawn still says true, because the thread starts before anyone knows that the post will be
  // refused. The pending mark must then be dropped without the task running, or later calls would
  // be turned away for good.
  EXPECT_TRUE(opener.spawn(shell, [] {}));
  for (int i = 0; i < 5000 && opener.pending(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(opener.pending());
}

}  // namespace
}  // namespace bw::app
