#include "stage/stage_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "pets/roster.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/cast.h"
#include "stage/script_calls.h"
#include "stage/stage_messages.h"
#include "stage/stage_window.h"
#include "util/files.h"

namespace bw::stage {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int64_t kOtherPid = 4242;

platform::Monitor screen(int64_t x, int64_t y, int64_t w, int64_t h, bool primary = false,
                         double scale = 1) {
  return platform::Monitor{"m", {x, y, w, h}, {x, y, w, h - 40}, scale, primary};
}

// The fake desktop, with a hook that runs when the loop reads the buttons: the moment between
// its copy of a window's state and acting on it.
class HookedDesktop : public platform::fake::FakeDesktop {
 public:
  platform::MouseButtons buttons() override {
    if (auto hook = std::exchange(on_buttons, nullptr)) hook();
    return FakeDesktop::buttons();
  }
  std::function<void()> on_buttons;
};

platform::WindowInfo app_window(int64_t number, double x, double y, double w, double h,
                                bool full_screen = false) {
  platform::WindowInfo info;
  info.number = number;
  info.pid = kOtherPid;
  info.layer = platform::layer::kNormal;
  info.owner_name = "Editor";
  info.owner_path = "/usr/bin/editor";
  info.x = x;
  info.y = y;
  info.width = w;
  info.height = h;
  info.full_screen = full_screen;
  return info;
}

std::vector<std::string> roster_at(std::initializer_list<size_t> positions) {
  std::vector<std::string> out;
  for (size_t p : positions) out.emplace_back(pets::ROSTER[p].id);
  return out;
}

class StageLoopTest : public ::testing::Test {
 protected:
  StageLoopTest() {
    std::string tmpl = (fs::temp_directory_path() / "bw-loop-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    app_.config.data_dir = root_ / "data";
    app_.config.log_dir = root_ / "log";
    desktop_.set_monitors({screen(0, 0, 1920, 1080, true)});
    desktop_.set_pointer({-50, -50});
    desktop_.set_power("AC Power");
  }
  ~StageLoopTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The loop, with the pets whose files are present and the pets put away.
  void start(std::set<std::string> installed = {}, std::vector<std::string> away = {}) {
    if (!away.empty()) {
      fs::create_directories(app_.config.data_dir);
      ASSERT_TRUE(
          util::write_file_atomic(app_.config.data_dir / "away.json", away_list_json(away)));
    }
    cast_.emplace(app_, Cast::Hooks{.ready = [installed](const std::string& id) {
                    return installed.contains(id);
                  }});
    loop_.emplace(app_, *cast_, nullptr, PowerReads::Inline);
    loop_->start();
  }

  // Every pet but the ones at `out` put away, every pet installed.
  void start_with_out(std::initializer_list<size_t> out) {
    std::set<std::string> installed;
    std::vector<std::string> away;
    for (size_t i = 0; i < pets::ROSTER.size(); ++i) {
      installed.emplace(pets::ROSTER[i].id);
      if (std::find(out.begin(), out.end(), i) == out.end()) away.emplace_back(pets::ROSTER[i].id);
    }
    start(installed, away);
  }

  // One tick, then the main thread runs what the loop posted.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      loop_->tick();
      shell_.run_posted();
    }
  }
  void step_to(uint64_t tick) {
    while (loop_->ticks() < tick) step();
  }

  // A page message, as the dispatcher applies it.
  void say(std::string_view label, std::string_view name, const Json& v = nullptr) {
    bool applied = false;
    app_.stage.windows.with(
        label, [&](StageWindowState& s) { applied = parse_stage_message(s, name, v).has_value(); });
    ASSERT_TRUE(applied) << label << " " << name;
  }

  bool open(const std::string& label) { return shell_.has_window(label); }

  // The scripts evaluated in `label` that call `fn`.
  std::vector<std::string> calls(const std::string& label, std::string_view fn) {
    const std::string head = "window." + std::string(fn) + " && ";
    std::vector<std::string> out;
    for (const auto& e : shell_.evals_for(label))
      if (e.script.starts_with(head)) out.push_back(e.script);
    return out;
  }
  // The function each script in `label` called, in order.
  std::vector<std::string> called(const std::string& label) {
    std::vector<std::string> out;
    for (const auto& e : shell_.evals_for(label)) {
      auto start = e.script.find("window.") + 7;
      out.push_back(e.script.substr(start, e.script.find(' ') - start));
    }
    return out;
  }
  // The ticks from the next one to `last` on which `label` was sent `fn`.
  std::vector<uint64_t> ticks_calling(const std::string& label, std::string_view fn, uint64_t last,
                                      const std::function<void()>& before_each = {}) {
    std::vector<uint64_t> out;
    while (loop_->ticks() < last) {
      if (before_each) before_each();
      const size_t n = calls(label, fn).size();
      step();
      if (calls(label, fn).size() > n) out.push_back(loop_->ticks());
    }
    return out;
  }

  // The main window built and its page ready; answers with the tick it was fed from.
  void main_ready() {
    step(2);
    ASSERT_TRUE(open("stage"));
    say("stage", "ready");
  }

  fs::path root_;
  platform::fake::FakeShell shell_;
  HookedDesktop desktop_;
  core::App app_{shell_, desktop_, core::Config{}};
  std::optional<Cast> cast_;
  std::optional<StageLoop> loop_;
};

TEST_F(StageLoopTest, BuildsTheMainWindowAndFeedsItOnlyOnceReady) {
  start();
  step();
  ASSERT_TRUE(open("stage"));
  const auto w = shell_.window("stage");
  EXPECT_TRUE(w->click_through);
  EXPECT_EQ(w->options.url, "stage.html");
  step(3);
  EXPECT_THAT(shell_.evals_for("stage"), IsEmpty());

  say("stage", "ready");
  step();
  EXPECT_THAT(called("stage"), ElementsAre("stagePointer", "stageCast", "stageScreen",
                                           "stageWindows", "stageDark", "stagePrefs"));
  EXPECT_THAT(calls("stage", "stageCast"),
              ElementsAre(R"(window.stageCast && stageCast(["cat-biscuit"]))"));
  EXPECT_THAT(calls("stage", "stageScreen"),
              ElementsAre("window.stageScreen && stageScreen({w:1920.0,h:1080.0,floor:40.0,"
                          "menu:0.0,left:0.0,right:1920.0,seamL:0,seamR:0})"));
  EXPECT_THAT(calls("stage", "stagePointer"),
              ElementsAre("window.stagePointer && stagePointer(-50.0,1130.0,0)"));
  EXPECT_THAT(
      calls("stage", "stagePrefs"),
      ElementsAre(R"(window.stagePrefs && stagePrefs({"saver":false,"overFullscreen":false}))"));

  // Nothing changed: nothing is sent again until the idle and key seconds at tick 20.
  shell_.clear_evals();
  step_to(19);
  EXPECT_THAT(shell_.evals_for("stage"), IsEmpty());
  desktop_.set_idle(2.5, 7.25);
  step();
  EXPECT_THAT(called("stage"), ElementsAre("stageIdle", "stageKeys"));
  EXPECT_THAT(calls("stage", "stageKeys"), ElementsAre("window.stageKeys && stageKeys(7.2)"));
  step_to(40);
  EXPECT_THAT(called("stage"), ElementsAre("stageIdle", "stageKeys", "stageIdle", "stageKeys"));
}

TEST_F(StageLoopTest, PeriodsByTickNumber) {
  start();
  main_ready();  // fed from tick 3

  // Windows: every 20th tick, every 5th while the page polls. The window moves every tick, so
  // each read shows as a call.
  double x = 100;
  auto move = [&] { desktop_.set_windows({app_window(9, x++, 100, 400, 300)}); };
  EXPECT_THAT(ticks_calling("stage", "stageWindows", 45, move), ElementsAre(3, 20, 40));
  say("stage", "poll", true);
  EXPECT_THAT(ticks_calling("stage", "stageWindows", 62, move), ElementsAre(50, 55, 60));
  say("stage", "poll", false);

  // Idle and key seconds, and the dark check, once a second.
  EXPECT_THAT(ticks_calling("stage", "stageIdle", 100), ElementsAre(80, 100));
  // The theme changes mid-second and shows at the next whole second.
  bool dark = false;
  auto flip = [&] {
    if ((loop_->ticks() + 1) % 20 != 5) return;
    dark = !dark;
    shell_.update_window("stage",
                         [&](platform::fake::FakeWindow& w) { w.theme = dark ? "dark" : "light"; });
  };
  EXPECT_THAT(ticks_calling("stage", "stageDark", 141, flip), ElementsAre(120, 140));

  // Geometry is read again when tick % 40 == 0: a new work area shows then, with the windows
  // sent again at once.
  desktop_.set_monitors({platform::Monitor{"m", {0, 0, 1920, 1080}, {0, 30, 1920, 1000}, 1, true}});
  EXPECT_THAT(ticks_calling("stage", "stageScreen", 200), ElementsAre(160));
  EXPECT_THAT(calls("stage", "stageScreen").back(),
              "window.stageScreen && stageScreen({w:1920.0,h:1080.0,floor:50.0,menu:30.0,"
              "left:0.0,right:1920.0,seamL:0,seamR:0})");
}

TEST_F(StageLoopTest, ScreenChangeSendsTheWindowsAgainInTheSameTick) {
  start();
  main_ready();
  desktop_.set_windows({app_window(9, 100, 100, 400, 300)});
  step_to(20);  // windows read with the perch
  const auto before = calls("stage", "stageWindows").size();
  desktop_.set_monitors({platform::Monitor{"m", {0, 0, 1920, 1080}, {0, 30, 1920, 1000}, 1, true}});
  step_to(39);
  EXPECT_EQ(calls("stage", "stageWindows").size(), before);
  shell_.clear_evals();
  step();  // tick 40: new geometry, new screen text, the same windows text sent again
  EXPECT_THAT(called("stage"),
              ElementsAre("stageScreen", "stageWindows", "stageIdle", "stageKeys"));
}

TEST_F(StageLoopTest, PowerIsReadEveryFiveSecondsOrEverySecondWhileUnknown) {
  start();
  main_ready();
  const std::string saver_on =
      R"(window.stagePrefs && stagePrefs({"saver":true,"overFullscreen":false}))";
  step_to(25);  // read at tick 20 while unknown: mains
  desktop_.set_power("Battery Power");
  EXPECT_THAT(ticks_calling("stage", "stagePrefs", 120), ElementsAre(100));
  EXPECT_EQ(calls("stage", "stagePrefs").back(), saver_on);

  // Unknown: read again every 20 ticks until known.
  desktop_.set_power("");
  EXPECT_THAT(ticks_calling("stage", "stagePrefs", 205), ElementsAre(200));
  desktop_.set_power("Battery Power");
  EXPECT_THAT(ticks_calling("stage", "stagePrefs", 230), ElementsAre(220));

  // Not on Auto: the reading is dropped and the saver follows the setting alone.
  app_.stage.stay_off.set(StayOff{.battery = BatteryMode::Off});
  step();
  EXPECT_EQ(loop_->power(), PowerReading::Unknown);
  EXPECT_EQ(calls("stage", "stagePrefs").back(),
            R"(window.stagePrefs && stagePrefs({"saver":false,"overFullscreen":false}))");
}

TEST_F(StageLoopTest, SeventeenOutPutsTheSeventeenthAwayAndTellsTheBar) {
  start_with_out({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20});
  step();
  ASSERT_EQ(shell_.emitted().size(), 1u);
  EXPECT_EQ(shell_.emitted()[0].event, "stage-changed");
  EXPECT_TRUE(shell_.emitted()[0].payload.is_null());
  const auto away = cast_->lock_cast().away();
  EXPECT_EQ(away.back(), pets::ROSTER[20].id);
  EXPECT_EQ(cast_->pets_out().size(), 16u);

  step();
  say("stage", "ready");
  step();
  EXPECT_THAT(calls("stage", "stageCast"),
              ElementsAre(stage_cast_script(
                  roster_at({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}))));
  EXPECT_EQ(shell_.emitted().size(), 1u);  // sixteen out is no news
}

TEST_F(StageLoopTest, LastPetAwayClosesTheWindowAndBringingOneOutFeedsANewPageAfresh) {
  start_with_out({0, 3});
  main_ready();
  step();
  ASSERT_EQ(calls("stage", "stageCast").size(), 1u);

  ASSERT_TRUE(cast_->set_away(pets::ROSTER[0].id, true));
  step();
  EXPECT_THAT(calls("stage", "stageCast").back(), stage_cast_script(roster_at({3})));
  ASSERT_TRUE(cast_->set_away(pets::ROSTER[3].id, true));
  step();
  EXPECT_FALSE(open("stage"));
  EXPECT_THAT(shell_.destroyed(), ElementsAre("stage"));
  EXPECT_EQ(app_.stage.windows.copy("stage"), StageWindowState{});
  step(3);
  EXPECT_FALSE(open("stage"));

  shell_.clear_evals();
  ASSERT_TRUE(cast_->set_away(pets::ROSTER[3].id, false));
  step();
  ASSERT_TRUE(open("stage"));
  step(2);
  EXPECT_THAT(shell_.evals_for("stage"), IsEmpty());
  say("stage", "ready");
  step();
  EXPECT_THAT(called("stage"), ElementsAre("stagePointer", "stageCast", "stageScreen",
                                           "stageWindows", "stageDark", "stagePrefs"));
}

TEST_F(StageLoopTest, AReloadedPageOrALostWebProcessIsFedAgain) {
  start();
  main_ready();
  step();
  shell_.clear_evals();

  // The page loads again and says "ready" once more: it gets everything again.
  say("stage", "ready");
  step();
  EXPECT_THAT(called("stage"), ElementsAre("stagePointer", "stageCast", "stageScreen",
                                           "stageWindows", "stageDark", "stagePrefs"));

  // Its web process ends: the window is built afresh and the new page fed once ready.
  shell_.clear_evals();
  shell_.fire_window_event("stage", {platform::WindowEventKind::WebProcessGone, {}, {}});
  shell_.run_posted();
  EXPECT_FALSE(open("stage"));
  step();
  ASSERT_TRUE(open("stage"));
  EXPECT_THAT(shell_.built(), ElementsAre("stage", "stage"));
  step();
  say("stage", "ready");
  step();
  EXPECT_THAT(called("stage"), ElementsAre("stagePointer", "stageCast", "stageScreen",
                                           "stageWindows", "stageDark", "stagePrefs"));
}

TEST_F(StageLoopTest, HiddenPetsCloseEveryWindow) {
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), screen(1920, 0, 1280, 1024)});
  app_.stage.all_screens = true;
  start_with_out({0, 1});
  step(2);
  ASSERT_TRUE(open("stage"));
  ASSERT_TRUE(open("stage-1"));

  app_.stage.pets_shown = false;
  step();
  EXPECT_FALSE(open("stage"));
  EXPECT_FALSE(open("stage-1"));
  EXPECT_EQ(app_.stage.windows.copy("stage-1"), std::nullopt);
  step(5);
  EXPECT_THAT(shell_.window_labels(), IsEmpty());

  app_.stage.pets_shown = true;
  step();
  EXPECT_TRUE(open("stage"));
  EXPECT_TRUE(open("stage-1"));
}

TEST_F(StageLoopTest, WithoutACompositorNoWindowIsShownUntilOneStarts) {
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), screen(1920, 0, 1280, 1024)});
  app_.stage.all_screens = true;
  desktop_.set_composited(false);
  start_with_out({0, 1});
  ::testing::internal::CaptureStderr();
  step(19);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(shell_.built(), IsEmpty());
  // Said once, on stderr and in stage.log, not once a tick.
  EXPECT_EQ(said,
            "stage: no compositing manager is running: no stage window is shown until one "
            "starts (without one, its transparent window would cover the screen)\n");
  EXPECT_EQ(util::read_file(app_.config.log_dir / "stage.log"), said);

  // An answer of unknown keeps the last one.
  desktop_.set_composited(std::nullopt);
  step_to(40);
  EXPECT_THAT(shell_.built(), IsEmpty());

  // A compositor starts: every window is open within a second.
  desktop_.set_composited(true);
  step_to(61);
  EXPECT_TRUE(open("stage"));
  EXPECT_TRUE(open("stage-1"));

  // And stops: every window closes within a second.
  desktop_.set_composited(false);
  step_to(80);
  EXPECT_FALSE(open("stage"));
  EXPECT_FALSE(open("stage-1"));
}

TEST_F(StageLoopTest, TheCompositorIsAskedOnTheFirstTickThenOnceASecond) {
  start();
  step();
  EXPECT_EQ(desktop_.composited_reads(), 1);
  EXPECT_TRUE(open("stage"));
  step_to(60);
  EXPECT_EQ(desktop_.composited_reads(), 4);
}

TEST_F(StageLoopTest, AFullScreenWindowClosesTheStageUnlessAllowed) {
  start();
  main_ready();
  step_to(21);
  desktop_.set_windows({app_window(5, 0, 0, 1920, 1080, true)});
  step_to(39);
  EXPECT_TRUE(open("stage"));
  step();  // tick 40: the once-a-second test
  EXPECT_FALSE(open("stage"));
  step_to(59);
  EXPECT_FALSE(open("stage"));

  // Allowed over full-screen windows: back at the next tick.
  app_.stage.stay_off.set(StayOff{.over_fullscreen = true});
  step();
  EXPECT_TRUE(open("stage"));

  // The full-screen window gone and the setting off again: open within a second.
  app_.stage.stay_off.set(StayOff{});
  desktop_.set_windows({});
  step_to(80);
  EXPECT_TRUE(open("stage"));
}

TEST_F(StageLoopTest, AFullScreenWindowOnAFurtherScreenClosesOnlyThatScreensWindow) {
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), screen(1920, 0, 1280, 1024)});
  app_.stage.all_screens = true;
  start_with_out({0, 1});
  step(2);
  ASSERT_TRUE(open("stage-1"));
  desktop_.set_windows({app_window(5, 1920, 0, 1280, 1024, true)});
  step_to(20);
  EXPECT_FALSE(open("stage-1"));
  EXPECT_TRUE(open("stage"));
  // Its screen is still watched: the window comes back when the full-screen window leaves.
  desktop_.set_windows({});
  step_to(40);
  EXPECT_TRUE(open("stage-1"));
}

TEST_F(StageLoopTest, AListedAppInFrontClosesEveryWindow) {
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), screen(1920, 0, 1280, 1024)});
  app_.stage.all_screens = true;
  start_with_out({0, 1});
  app_.stage.stay_off.set(StayOff{.apps = {"editor"}});
  desktop_.set_windows({app_window(5, 100, 100, 500, 500)});
  desktop_.set_frontmost(kOtherPid);
  step_to(19);
  ASSERT_TRUE(open("stage"));
  ASSERT_TRUE(open("stage-1"));
  step();
  EXPECT_TRUE(loop_->front_listed_flag());
  EXPECT_THAT(shell_.window_labels(), IsEmpty());

  // This program in front (a click on the bar) leaves the decision as it was.
  desktop_.set_frontmost(::getpid());
  step_to(40);
  EXPECT_THAT(shell_.window_labels(), IsEmpty());
  desktop_.set_frontmost(999);
  step_to(60);
  EXPECT_FALSE(loop_->front_listed_flag());
  step();
  EXPECT_TRUE(open("stage"));
  EXPECT_TRUE(open("stage-1"));
}

TEST_F(StageLoopTest, AllScreensSharesThePetsByRosterPositionModuloWindows) {
  const auto right = screen(1920, 0, 1280, 1024);
  const auto left = screen(-1280, 0, 1280, 1024);
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), right, left});
  start_with_out({0, 1, 2, 3, 4, 6});
  step(2);
  EXPECT_THAT(shell_.window_labels(), ElementsAre("stage"));

  app_.stage.all_screens = true;
  step_to(40);
  EXPECT_THAT(shell_.window_labels(), ElementsAre("stage"));
  step();  // tick 41: the screen list is rebuilt
  EXPECT_THAT(shell_.window_labels(), ElementsAre("stage", "stage-1", "stage-2"));
  // Sorted by x: stage-1 on the left screen, stage-2 on the right one.
  EXPECT_EQ(loop_->extra_screens(),
            (std::vector<MonitorKey>{monitor_key(left), monitor_key(right)}));
  EXPECT_EQ(shell_.window("stage-1")->position, (platform::PointD{-1280, 0}));
  EXPECT_EQ(shell_.window("stage-2")->position, (platform::PointD{1920, 0}));

  say("stage", "ready");
  say("stage-1", "ready");
  say("stage-2", "ready");
  step(2);
  EXPECT_THAT(calls("stage", "stageCast"), ElementsAre(stage_cast_script(roster_at({0, 3, 6}))));
  EXPECT_THAT(calls("stage-1", "stageCast"), ElementsAre(stage_cast_script(roster_at({1, 4}))));
  EXPECT_THAT(calls("stage-2", "stageCast"), ElementsAre(stage_cast_script(roster_at({2}))));
  EXPECT_THAT(calls("stage-2", "stageScreen"),
              ElementsAre("window.stageScreen && stageScreen({w:1280.0,h:1024.0,floor:40.0,"
                          "menu:0.0,left:0.0,right:1280.0,seamL:1,seamR:0})"));

  // A further screen's window whose share is empty closes.
  ASSERT_TRUE(cast_->set_away(pets::ROSTER[2].id, true));
  step();
  EXPECT_FALSE(open("stage-2"));
  EXPECT_TRUE(open("stage-1"));

  // Back to the main screen only: the further windows close at the next rebuild.
  app_.stage.all_screens = false;
  step_to(80);
  EXPECT_TRUE(open("stage-1"));
  step();
  EXPECT_THAT(shell_.window_labels(), ElementsAre("stage"));
  EXPECT_EQ(app_.stage.windows.copy("stage-1"), std::nullopt);
}

TEST_F(StageLoopTest, AtMostThreeFurtherScreens) {
  std::vector<platform::Monitor> monitors = {screen(0, 0, 1920, 1080, true)};
  for (int i = 1; i <= 5; ++i) monitors.push_back(screen(1920 * i, 0, 1920, 1080));
  monitors.push_back(screen(1920, 0, 1920, 1080));  // a mirror of the first further screen
  monitors.push_back(screen(-500, 0, 0, 1080));     // no width
  desktop_.set_monitors(monitors);
  app_.stage.all_screens = true;
  start_with_out({0, 1, 2, 3, 4, 5, 6, 7});
  step(2);
  EXPECT_THAT(shell_.window_labels(), ElementsAre("stage", "stage-1", "stage-2", "stage-3"));
  EXPECT_EQ(loop_->extra_screens(),
            (std::vector<MonitorKey>{monitor_key(monitors[1]), monitor_key(monitors[2]),
                                     monitor_key(monitors[3])}));
}

TEST_F(StageLoopTest, AnUnpluggedScreenClosesItsWindowAtTheNextRebuild) {
  const auto right = screen(1920, 0, 1280, 1024);
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), right});
  app_.stage.all_screens = true;
  start_with_out({0, 1});
  step(2);
  ASSERT_TRUE(open("stage-1"));
  say("stage-1", "ready");
  step();

  desktop_.set_monitors({screen(0, 0, 1920, 1080, true)});
  step_to(40);  // its geometry cannot be read: skipped, not closed
  EXPECT_TRUE(open("stage-1"));
  shell_.clear_evals();
  step();
  EXPECT_FALSE(open("stage-1"));
  EXPECT_EQ(loop_->feed(1), StageFeed{});
  step_to(60);
  EXPECT_FALSE(open("stage-1"));

  // Plugged in again: a fresh window and page at the next rebuild.
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), right});
  step_to(80);
  EXPECT_FALSE(open("stage-1"));
  step();
  EXPECT_TRUE(open("stage-1"));
  EXPECT_EQ(loop_->feed(1).monitor, monitor_key(right));
}

TEST_F(StageLoopTest, ANewPrimaryScreenRebuildsTheMainWindowThere) {
  start();
  main_ready();
  desktop_.set_monitors({screen(0, 0, 1920, 1080), screen(1920, 0, 2560, 1440, true)});
  step_to(39);
  EXPECT_EQ(shell_.window("stage")->position, (platform::PointD{0, 0}));
  step();  // tick 40: the screen check
  EXPECT_FALSE(open("stage"));
  step();
  ASSERT_TRUE(open("stage"));
  EXPECT_EQ(shell_.window("stage")->position, (platform::PointD{1920, 0}));
  EXPECT_EQ(shell_.window("stage")->size, (platform::SizeD{2560, 1440}));
  EXPECT_EQ(app_.stage.main_monitor.get(), (MonitorKey{1920, 0, 2560, 1440, 1000}));
}

TEST_F(StageLoopTest, AHeldPetIsLetGoOnTheSixthTickWithTheButtonUp) {
  start();
  step(2);
  say("stage", "grab", true);  // before "ready": the rule runs all the same
  desktop_.set_buttons({.left = true});
  step(3);
  desktop_.set_buttons({});
  step(5);
  EXPECT_THAT(calls("stage", "stageLetGo"), IsEmpty());
  EXPECT_TRUE(app_.stage.windows.copy("stage")->grab);
  step();
  EXPECT_THAT(calls("stage", "stageLetGo"), ElementsAre("window.stageLetGo && stageLetGo()"));
  EXPECT_FALSE(app_.stage.windows.copy("stage")->grab);
  step(10);
  EXPECT_EQ(calls("stage", "stageLetGo").size(), 1u);
}

TEST_F(StageLoopTest, TheLetGoKeepsAGrabPostedAfterTheStateWasCopied) {
  start();
  step(2);
  say("stage", "grab", true);
  step(5);
  // On the sixth tick the page reports a new grab between the loop's copy and its clear.
  desktop_.on_buttons = [&] { say("stage", "grab", true); };
  step();
  EXPECT_THAT(calls("stage", "stageLetGo"), IsEmpty());
  EXPECT_TRUE(app_.stage.windows.copy("stage")->grab);
  // The new grab is let go after six ticks of its own.
  step(5);
  EXPECT_THAT(calls("stage", "stageLetGo"), IsEmpty());
  step();
  EXPECT_EQ(calls("stage", "stageLetGo").size(), 1u);
}

TEST_F(StageLoopTest, ClickThroughFollowsThePetsBeforeReadyAndSwitchesOnlyOnChange) {
  start();
  step(2);
  ASSERT_THAT(shell_.click_through_changes(), ElementsAre(std::pair{std::string("stage"), true}));
  say("stage", "rects", Json::array({Json::array({100, 200, 100, 200})}));
  // Stage y is up: a pointer 150 px from the top of a 1080 px screen is at y 930.
  desktop_.set_pointer({150, 1080 - 150});
  step(3);
  desktop_.set_pointer({500, 500});
  step(2);
  say("stage", "grab", true);
  desktop_.set_buttons({.left = true});
  step();
  EXPECT_THAT(
      shell_.click_through_changes(),
      ElementsAre(std::pair{std::string("stage"), true}, std::pair{std::string("stage"), false},
                  std::pair{std::string("stage"), true}, std::pair{std::string("stage"), false}));
  EXPECT_THAT(shell_.evals_for("stage"), IsEmpty());
}

TEST_F(StageLoopTest, PointerIsSentPastHalfAPointOrOnAButtonChange) {
  start();
  main_ready();
  desktop_.set_pointer({500, 500});
  step();
  desktop_.set_pointer({500.5, 499.5});
  step();
  desktop_.set_pointer({500.6, 500});
  step();
  desktop_.set_pointer({500.6, 500.75});
  step();
  desktop_.set_buttons({.left = true});
  step();
  desktop_.set_buttons({.right = true});
  step();
  EXPECT_THAT(calls("stage", "stagePointer"),
              ElementsAre("window.stagePointer && stagePointer(500.0,580.0,0)",
                          "window.stagePointer && stagePointer(500.6,580.0,0)",
                          "window.stagePointer && stagePointer(500.6,579.2,0)",
                          "window.stagePointer && stagePointer(500.6,579.2,1)",
                          "window.stagePointer && stagePointer(500.6,579.2,0)"));
}

TEST_F(StageLoopTest, ALeftPressOutsideTheOpenMenuClosesIt) {
  start();
  main_ready();
  say("stage", "menubox", Json::array({10, 20, 10, 20}));
  desktop_.set_pointer({15, 1080 - 15});
  step();
  // Pressed inside, dragged outside: stays open.
  desktop_.set_buttons({.left = true});
  step();
  desktop_.set_pointer({800, 500});
  step(2);
  EXPECT_THAT(calls("stage", "stageMenuClose"), IsEmpty());
  desktop_.set_buttons({});
  step();
  desktop_.set_buttons({.left = true});
  step();
  EXPECT_THAT(calls("stage", "stageMenuClose"),
              ElementsAre("window.stageMenuClose && stageMenuClose([10.0,20.0,10.0,20.0])"));
  EXPECT_EQ(app_.stage.windows.copy("stage")->box, std::nullopt);
}

TEST_F(StageLoopTest, ContentProtectionFollowsTheSettingOnEveryWindow) {
  start();
  step(2);
  EXPECT_THAT(shell_.protection_changes(), ElementsAre(std::pair{std::string("stage"), false}));
  app_.stage.stay_off.set(StayOff{.hide_from_shares = true});
  step(3);
  EXPECT_THAT(shell_.protection_changes(), ElementsAre(std::pair{std::string("stage"), false},
                                                       std::pair{std::string("stage"), true}));
  EXPECT_TRUE(shell_.window("stage")->content_protected);
}

TEST_F(StageLoopTest, StageWindowsAreOverlaysWhoseFullScreenRuleFollowsTheSetting) {
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), screen(1920, 0, 1280, 1024)});
  app_.stage.all_screens = true;
  app_.stage.stay_off.set(StayOff{.over_fullscreen = true});
  start_with_out({0, 1});
  step(2);
  for (const char* label : {"stage", "stage-1"}) {
    const auto w = shell_.window(label);
    ASSERT_TRUE(w) << label;
    EXPECT_TRUE(w->options.overlay) << label;
    EXPECT_TRUE(w->options.over_full_screen) << label;
  }
  app_.stage.stay_off.set(StayOff{});
  step(3);
  EXPECT_FALSE(shell_.window("stage")->options.over_full_screen);
  EXPECT_FALSE(shell_.window("stage-1")->options.over_full_screen);
  // Told on the first feed and on each change, not every tick.
  auto changes = shell_.over_full_screen_changes();
  std::sort(changes.begin(), changes.end());
  EXPECT_THAT(changes, ElementsAre(std::pair{std::string("stage"), false},
                                   std::pair{std::string("stage"), true},
                                   std::pair{std::string("stage-1"), false},
                                   std::pair{std::string("stage-1"), true}));
}

TEST_F(StageLoopTest, FurtherScreenRowsAreScaledToTheirScreensPixels) {
  // A 2x screen right of a 1x primary: a window at x 1960 px of the primary's pixels is at
  // 3920 px in the further screen's, 40 stage points in.
  desktop_.set_monitors({screen(0, 0, 1920, 1080, true), screen(3840, 0, 3840, 2160, false, 2)});
  app_.stage.all_screens = true;
  start_with_out({0, 1});
  step();
  ASSERT_TRUE(open("stage-1"));
  shell_.update_window("stage-1", [](platform::fake::FakeWindow& w) { w.scale = 2; });
  desktop_.set_windows({app_window(3, 1960, 100, 600, 400)});
  say("stage-1", "ready");
  step();
  EXPECT_THAT(calls("stage-1", "stageWindows"),
              ElementsAre("window.stageWindows && stageWindows([{\"id\":3,\"x0\":40.0,\"x1\":640.0,"
                          "\"top\":980.0,\"bottom\":580.0,\"app\":\"\"}])"));
}

TEST_F(StageLoopTest, AWindowThatCannotBeBuiltIsTriedAgainEveryTick) {
  start();
  shell_.fail_next_build("no display connection");
  ::testing::internal::CaptureStderr();
  step();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "stage window not opened: no display connection\n");
  EXPECT_FALSE(open("stage"));
  step();
  EXPECT_TRUE(open("stage"));
}

TEST_F(StageLoopTest, StartReadsStayOffAndAwayFiles) {
  fs::create_directories(app_.config.data_dir);
  ASSERT_TRUE(util::write_file_atomic(
      app_.config.data_dir / "stay-off.json",
      R"({"battery":"on","stayOff":{"overFullscreen":true,"apps":["x"]}})"));
  start({}, {"cat-biscuit"});
  EXPECT_EQ(app_.stage.stay_off.get(),
            (StayOff{.battery = BatteryMode::On, .over_fullscreen = true, .apps = {"x"}}));
  EXPECT_TRUE(cast_->pets_out().empty());
  step(3);
  EXPECT_FALSE(open("stage"));
}

TEST_F(StageLoopTest, TheStageThreadStartsWithATwoMegabyteStackOrFailsWithTheFixedText) {
  start();
  size_t asked = 0;
  auto refused = spawn_stage_thread(app_, *cast_, [&](std::function<void()>, size_t stack) {
    asked = stack;
    return false;
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "failed to spawn thread");
  EXPECT_EQ(asked, 2u * 1024 * 1024);

  // Started: the body is the loop, which is not run here.
  bool given = false;
  EXPECT_TRUE(spawn_stage_thread(app_, *cast_, [&](std::function<void()> body, size_t) {
    given = static_cast<bool>(body);
    return true;
  }));
  EXPECT_TRUE(given);
}

// A power source that answers only when let go, as a system bus that hangs does.
class StallingDesktop : public platform::fake::FakeDesktop {
 public:
  std::string power_source() override {
    std::unique_lock lock(mu_);
    ++asked_;
    cv_.notify_all();
    // Bounded, so a broken loop ends the test instead of hanging it.
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    return "Battery Power";
  }
  void wait_asked() {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return asked_ > 0; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  int asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int asked_ = 0;
  bool released_ = false;
};

TEST(StageLoopPower, APowerSourceThatStallsNeverHoldsUpATick) {
  platform::fake::FakeShell shell;
  StallingDesktop desktop;
  desktop.set_monitors({screen(0, 0, 1920, 1080, true)});
  core::App app{shell, desktop, core::Config{}};
  Cast cast(app, Cast::Hooks{});
  const std::string mains =
      R"(window.stagePrefs && stagePrefs({"saver":false,"overFullscreen":false}))";
  const std::string battery =
      R"(window.stagePrefs && stagePrefs({"saver":true,"overFullscreen":false}))";
  {
    StageLoop loop(app, cast, nullptr, PowerReads::OnWorker);
    loop.start();
    auto tick = [&] {
      loop.tick();
      shell.run_posted();
    };
    auto last_prefs = [&] {
      std::string last;
      for (const auto& e : shell.evals_for("stage"))
        if (e.script.starts_with("window.stagePrefs")) last = e.script;
      return last;
    };
    tick();
    app.stage.windows.with("stage", [](StageWindowState& s) {
      ASSERT_TRUE(parse_stage_message(s, "ready", nullptr).has_value());
    });
    // Tick 20 asks; the read hangs on the worker while ten seconds of ticks go by, each fed
    // as usual, the saver off as with no reading.
    while (loop.ticks() < 20) tick();
    desktop.wait_asked();
    while (loop.ticks() < 220) tick();
    EXPECT_EQ(loop.power(), PowerReading::Unknown);
    EXPECT_EQ(desktop.asked(), 1) << "no second read while one is under way";
    const auto evals = shell.evals_for("stage");
    EXPECT_EQ(std::count_if(evals.begin(), evals.end(),
                            [](const auto& e) { return e.script.starts_with("window.stageIdle"); }),
              11);
    EXPECT_EQ(last_prefs(), mains);

    // Once answered, the reading lands on a later tick and the saver follows.
    desktop.release();
    for (int i = 0; i < 6000 && loop.power() != PowerReading::Battery; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      tick();
    }
    EXPECT_EQ(loop.power(), PowerReading::Battery);
    EXPECT_EQ(last_prefs(), battery);
  }
}

}  // namespace
}  // namespace bw::stage
