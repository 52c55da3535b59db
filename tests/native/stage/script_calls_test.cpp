/*
 * Pins the exact text of the script calls sent to the stage page, and the readings behind them.
 * Number formatting comes first, since its one-digit style recurs in the pointer, idle, window and
 * screen texts. The builders are compared as whole strings; bad input gives nullopt, a dropped
 * entry or null, depending on the call. The last two tests use the fake shell and desktop to check
 * when a text is sent and how window and monitor state becomes a ScreenGeometry.
 */
#include "stage/script_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"

namespace bw::stage {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bounds and work area get the same rectangle, so a test that needs a bar or dock overwrites
// work_area afterwards. Coordinates are in the monitor's own pixels.
platform::Monitor monitor(int64_t x, int64_t y, int64_t w, int64_t h, double scale = 1,
                          bool primary = false) {
  return platform::Monitor{"m", {x, y, w, h}, {x, y, w, h}, scale, primary};
}

TEST(FmtNum, OneDigitCorrectlyRoundedWithTiesToEven) {
  struct Case {
    double in;
    const char* out;
  };
  // 12.25, 0.25 and 300.75 are exact in binary, so they are true ties and go to the even digit:
  // 12.2, 0.2 and 300.8. The double nearest 0.05 lies slightly above it, so it is no tie and
  // rounds up to 0.1.
  const Case cases[] = {
      {12.25, "12.2"},
      {300.75, "300.8"},
      {0.25, "0.2"},
      {0.35, "0.3"},  // 0.35 is below .35
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {12.0, "12.0"},
      {-3.5, "-3.5"},
      {-0.04, "-0.0"},
      {0.05, "0.1"},
      {1e20, "100000000000000000000.0"},
      {-2.25, "-2.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(fmt_num(c.in), c.out);
  }
  EXPECT_EQ(fmt_num(kNaN), std::nullopt);
  EXPECT_EQ(fmt_num(kInf), std::nullopt);
  EXPECT_EQ(fmt_num(-kInf), std::nullopt);
  // The largest double has 309 digits before the point; the point and one decimal make 311.
  EXPECT_EQ(fmt_num(std::numeric_limits<double>::max())->size(), 311u);

  const double run[] = {1, 2.25, -0.0};
  EXPECT_EQ(fmt_nums(run), "1.0,2.2,-0.0");
  const double bad[] = {1, kNaN};
  EXPECT_EQ(fmt_nums(bad), std::nullopt);
}

TEST(ScriptCalls, TextsAreExact) {
  EXPECT_EQ(stage_pointer_script(true, 12.25, 300.75),
            "window.stagePointer && stagePointer(12.2,300.8,1)");
  EXPECT_EQ(stage_pointer_script(false, -0.0, 3),
            "window.stagePointer && stagePointer(-0.0,3.0,0)");
  EXPECT_EQ(stage_pointer_script(false, kNaN, 3), std::nullopt);
  EXPECT_EQ(stage_pointer_script(false, 3, kInf), std::nullopt);

  // The unknown id and the one holding a quote, which would end the string literal early, are both
  // dropped; the other two keep their order.
  const std::vector<std::string> ids = {"dog-pug", "not-a-pet", "cat-biscuit", "\"); alert(1"};
  EXPECT_EQ(stage_cast_script(ids), R"(window.stageCast && stageCast(["dog-pug","cat-biscuit"]))");
  EXPECT_EQ(stage_cast_script({}), "window.stageCast && stageCast([])");

  EXPECT_EQ(stage_dark_script(true), "window.stageDark && stageDark(true)");
  EXPECT_EQ(stage_dark_script(false), "window.stageDark && stageDark(false)");
  EXPECT_EQ(STAGE_LET_GO_SCRIPT, "window.stageLetGo && stageLetGo()");

  // Box values are not rounded to one digit: 1e21 is written as 1e+21. A non-finite edge becomes
  // null and the call is still made, whereas the pointer call is given up.
  EXPECT_EQ(stage_menu_close_script(Box{120, 130.5, 0.1, 1e21}),
            "window.stageMenuClose && stageMenuClose([120.0,130.5,0.1,1e+21])");
  EXPECT_EQ(stage_menu_close_script(Box{-0.0, kNaN, 2, kInf}),
            "window.stageMenuClose && stageMenuClose([-0.0,null,2.0,null])");
}

TEST(ScriptCalls, IdleAndKeySecondsAreWholeMillisecondsClamped) {
  struct Case {
    std::optional<double> in;
    std::optional<std::string> idle;
  };
  // Seconds pass through whole milliseconds capped at the unsigned 32-bit maximum: 1e12 s becomes
  // 4294967295 ms, which prints as 4294967.3. Negative input is refused, not clamped to zero.
  const Case cases[] = {
      {0.0015, "window.stageIdle && stageIdle(0.0)"},
      {1e12, "window.stageIdle && stageIdle(4294967.3)"},
      {12.34, "window.stageIdle && stageIdle(12.3)"},
      {0.0, "window.stageIdle && stageIdle(0.0)"},
      {-0.001, std::nullopt},
      {kNaN, std::nullopt},
      {kInf, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.value_or(-1));
    EXPECT_EQ(stage_idle_script(c.in), c.idle);
  }
  EXPECT_EQ(stage_keys_script(61.25), "window.stageKeys && stageKeys(61.2)");
  EXPECT_EQ(stage_keys_script(-1), std::nullopt);
}

TEST(ScriptCalls, WindowRowsWithANonFiniteValueAreLeftOut) {
  // Ids are cut toward zero: 7.9 gives 7 and -3.7 gives -3, where rounding down would give -4. A
  // NaN or infinity drops its own row and leaves the others.
  const std::vector<PerchRow> rows = {
      {7.9, 10, 200.25, 900, 700},
      {8, kNaN, 300, 900, 700},
      {kInf, 0, 300, 900, 700},
      {-3.7, 0, 300, 900, -0.0},
  };
  EXPECT_EQ(stage_windows_script(rows),
            "window.stageWindows && stageWindows(["
            R"({"id":7,"x0":10.0,"x1":200.2,"top":900.0,"bottom":700.0,"app":""},)"
            R"({"id":-3,"x0":0.0,"x1":300.0,"top":900.0,"bottom":-0.0,"app":""}]))");
  EXPECT_EQ(stage_windows_script({}), "window.stageWindows && stageWindows([])");
}

TEST(ScriptCalls, ScreenTextInStagePoints) {
  // A 2x screen at (200, 100) px, 2000 x 1200 px, with a 50 px bar on top, a 100 px dock at the
  // bottom and 20 px kept free on each side.
  ScreenGeometry g{200, 100, 2000, 1200, 220, 150, 1960, 1050, 2, true, false};
  // Distances are in points from the screen's own edges: floor is (1300 - 1200) / 2 = 50, menu
  // (150 - 100) / 2 = 25, left (220 - 200) / 2 = 10 and right (2180 - 200) / 2 = 990.
  EXPECT_EQ(stage_screen_script(g),
            "window.stageScreen && stageScreen({w:1000.0,h:600.0,floor:50.0,menu:25.0,left:10.0,"
            "right:990.0,seamL:1,seamR:0})");

  // A work area wider than the screen clamps to it; a bad scale counts as 1.
  ScreenGeometry wide{0, 0, 100, 50, -10, -10, 500, 500, kNaN, false, true};
  EXPECT_EQ(stage_screen_script(wide),
            "window.stageScreen && stageScreen({w:100.0,h:50.0,floor:0.0,menu:0.0,left:0.0,"
            "right:100.0,seamL:0,seamR:1})");

  struct Bad {
    const char* name;
    ScreenGeometry g;
  };
  // Unlike a bad scale, a size that is not positive or a non-finite coordinate has no fallback, so
  // there is no script at all.
  const Bad bad[] = {
      {"height 0", {0, 0, 100, 0, 0, 0, 100, 0, 1}},
      {"negative width", {0, 0, -100, 50, 0, 0, 100, 50, 1}},
      {"infinite height", {0, 0, 100, kInf, 0, 0, 100, 50, 1}},
      {"NaN work area", {0, 0, 100, 50, kNaN, 0, 100, 50, 1}},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(stage_screen_script(b.g), std::nullopt);
  }
}

TEST(ScriptCalls, SeamsAreEdgesWithinOnePointThatOverlapVertically) {
  const auto main = monitor(0, 0, 1920, 1080, 1, true);
  struct Case {
    const char* name;
    platform::Monitor other;
    bool left;
    bool right;
  };
  // Sharing a boundary row is not an overlap: the monitor above ends at y 0, where main starts,
  // and the corner one starts at y 1080, where main ends.
  const Case cases[] = {
      // Right edge 0.5 point left of main's left edge (in its own 2x pixels).
      {"left, half a point off", monitor(-2561, 0, 2560, 1440, 2), true, false},
      {"left, two points off", monitor(-1282, 0, 1280, 1024), false, false},
      {"right, touching", monitor(1920, 200, 1280, 1024), false, true},
      {"above, sharing no rows", monitor(-1280, -1024, 1280, 1024), false, false},
      {"below the right edge, touching only a corner", monitor(1920, 1080, 1280, 1024), false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Monitor list[] = {main, c.other};
    EXPECT_EQ(monitor_seams(main, list), std::make_pair(c.left, c.right));
  }
}

TEST(ScriptCalls, EvalIfChangedSendsEachTextOnce) {
  platform::fake::FakeShell shell;
  ASSERT_TRUE(shell.build_window({.label = "stage"}));
  // The caller owns the last text and eval_if_changed updates it; starting empty makes the first
  // text count as a change.
  std::string last;
  EXPECT_TRUE(eval_if_changed(shell, "stage", last, stage_dark_script(false)));
  EXPECT_FALSE(eval_if_changed(shell, "stage", last, stage_dark_script(false)));
  EXPECT_TRUE(eval_if_changed(shell, "stage", last, stage_dark_script(true)));
  // A window that is gone: the text still counts as sent.
  std::string gone;
  EXPECT_TRUE(eval_if_changed(shell, "stage-1", gone, "x"));
  EXPECT_EQ(gone, "x");
  const auto evals = shell.evals();
  ASSERT_EQ(evals.size(), 2u);
  EXPECT_EQ(evals[0].script, stage_dark_script(false));
  EXPECT_EQ(evals[1].script, stage_dark_script(true));
}

TEST(ScreenGeometryRead, WindowFrameMonitorWorkAreaAndSeams) {
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop;
  core::App app{shell, desktop, core::Config{}};
  auto left = monitor(0, 0, 3840, 2160, 2, true);
  left.work_area = {0, 64, 3840, 2096};
  const auto right = monitor(3840, 0, 3840, 2160, 2);  // 1920 points to the right: touches
  desktop.set_monitors({left, right});

  EXPECT_EQ(stage_screen_geometry(app, "stage", left), std::nullopt);  // no window yet

  ASSERT_TRUE(shell.build_window(
      {.label = "stage", .position = platform::PointD{0, 0}, .size = {1920, 1080}}));
  // The window was sized in points; at scale 2, 1920 x 1080 becomes the 3840 x 2160 px expected
  // below.
  shell.update_window("stage", [](platform::fake::FakeWindow& w) { w.scale = 2; });
  auto g = stage_screen_geometry(app, "stage", left);
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, (ScreenGeometry{0, 0, 3840, 2160, 0, 64, 3840, 2096, 2, false, true}));

  // The key holds the scale in thousandths, so 2 becomes 2000.
  EXPECT_EQ(primary_monitor_key(app), (MonitorKey{0, 0, 3840, 2160, 2000}));
  EXPECT_EQ(find_saved_monitor(app, MonitorKey{3840, 0, 3840, 2160, 2000}), right);
  // A screen whose scale went from 2 to 1 is another screen.
  desktop.set_monitors({left, monitor(3840, 0, 3840, 2160, 1)});
  EXPECT_EQ(find_saved_monitor(app, MonitorKey{3840, 0, 3840, 2160, 2000}), std::nullopt);
  desktop.set_monitors({});
  EXPECT_EQ(primary_monitor_key(app), std::nullopt);
  // A failed monitor read gives the same answer as a screen that is not there.
  desktop.fail_monitors("no display");
  EXPECT_EQ(find_saved_monitor(app, MonitorKey{3840, 0, 3840, 2160, 1000}), std::nullopt);
}

}  // namespace
}  // namespace bw::stage
