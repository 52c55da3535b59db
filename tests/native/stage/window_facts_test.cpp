/*
 * Checks how the desktop's window list is turned into places to perch and into an answer about
 * full-screen windows. Windows pass a filter on owner, layer, alpha and size, and their edges are
 * scaled to main display pixels; a second step turns those pixels into points of one screen,
 * measured upwards from its bottom edge. The full-screen check walks the same front-to-back list
 * and asks which window covers the screen's centre. Order therefore carries meaning throughout: it
 * decides which perches survive the cap and which window hides another.
 */
#include "stage/window_facts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/fake/fake_desktop.h"

namespace bw::stage {
namespace {

using platform::Monitor;
using platform::WindowInfo;
namespace layer = platform::layer;

// The defaults describe a window that passes the perch filter if it is big enough, so a test
// changes just the property it is about. Positions and sizes are in points, not pixels.
WindowInfo win(int64_t number, double x, double y, double w, double h, int64_t pid = 4242) {
  WindowInfo info;
  info.number = number;
  info.pid = pid;
  info.layer = layer::kNormal;
  info.alpha = 1;
  info.owner_name = "Editor";
  info.x = x;
  info.y = y;
  info.width = w;
  info.height = h;
  return info;
}

Monitor monitor(int64_t x, int64_t y, int64_t w, int64_t h, double scale, bool primary) {
  Monitor m;
  m.frame = {x, y, w, h};
  m.work_area = m.frame;
  m.scale = scale;
  m.primary = primary;
  return m;
}

TEST(IsPerchWindow, KeepsOnlyOtherProgramsOrdinaryVisibleWindowsBigEnough) {
  struct Case {
    const char* what;
    WindowInfo info;
    bool perch;
  };
  // Takes the window by value, so a change made for one row does not leak into base or the other
  // rows.
  auto with = [](WindowInfo w, auto change) {
    change(w);
    return w;
  };
  const WindowInfo base = win(1, 0, 0, 400, 300);
  // The size limits are inclusive at 64 x 32. A NaN alpha must be refused like 0, so the test has
  // to ask whether alpha is above 0; asking whether it is 0 or less would let NaN through. A pid
  // of 0 means the owner is unknown, which is not the same as ours.
  const Case cases[] = {
      {"ordinary window", base, true},
      {"63 x 200 is too narrow", win(1, 0, 0, 63, 200), false},
      {"64 x 32 is just big enough", win(1, 0, 0, 64, 32), true},
      {"64 x 31 is too low", win(1, 0, 0, 64, 31), false},
      {"our own window", win(1, 0, 0, 400, 300, 77), false},
      {"dock or panel", with(base, [](auto& w) { w.layer = layer::kDock; }), false},
      {"notification", with(base, [](auto& w) { w.layer = layer::kNotification; }), false},
      {"menu or override-redirect", with(base, [](auto& w) { w.layer = layer::kPopup; }), false},
      {"desktop background", with(base, [](auto& w) { w.layer = layer::kDesktop; }), false},
      {"kept above", with(base, [](auto& w) { w.layer = layer::kAbove; }), false},
      {"no layer read", with(base, [](auto& w) { w.layer = layer::kNone; }), false},
      {"fully transparent", with(base, [](auto& w) { w.alpha = 0; }), false},
      {"alpha NaN", with(base, [](auto& w) { w.alpha = std::nan(""); }), false},
      {"faint but visible", with(base, [](auto& w) { w.alpha = 0.01; }), true},
      {"no pid known", with(base, [](auto& w) { w.pid = 0; }), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_perch_window(c.info, 77), c.perch) << c.what;
}

TEST(ListOtherWindows, DropsOurOwnWindowsAndDesktopElementsWhenAsked) {
  platform::fake::FakeDesktop desktop;
  auto background = win(3, 0, 0, 1280, 800);
  background.layer = layer::kDesktop;
  desktop.set_windows({win(1, 0, 0, 500, 500, own_pid()), win(2, 10, 10, 300, 300), background});
  // The perch options drop the desktop background as well as our own window, which leaves number
  // 2.
  auto perch_list = list_other_windows(desktop, kPerchListOptions);
  ASSERT_EQ(perch_list.size(), 1u);
  EXPECT_EQ(perch_list[0].number, 2);
  // With the on-screen option the background stays, still behind window 2, but our own window is
  // dropped here too.
  auto all = list_other_windows(desktop, kOnScreenOnly);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].number, 3);
}

TEST(PerchesOnMainDisplay, RowsInMainDisplayPixelsFrontToBack) {
  platform::fake::FakeDesktop desktop;
  desktop.set_monitors(
      {monitor(1280, 0, 1920, 1080, 1, true), monitor(0, 0, 2560, 1600, 2, false)});
  // At 50 points wide this is under the 64 point limit, so it gives no row.
  auto small = win(9, 0, 0, 50, 50);
  desktop.set_windows({win(5, 10, 20.25, 300, 200), win(6, 0, 0, 500, 500, own_pid()), small,
                       win(7, -100.5, 5, 200, 100)});
  // The display holding the origin decides the scale (2), not the primary one.
  const std::vector<PerchPixels> want = {{5, 20, 41, 620, 441}, {7, -201, 10, 199, 210}};
  // A row is number, left, top, right, bottom. For window 5, 10 and 20.25 times 2 give 20 and
  // 40.5, rounded to 41; the far edges 310 and 220.25 give 620 and 440.5, rounded to 441. Window 7
  // starts left of the display and keeps its negative edge, -201.
  EXPECT_EQ(perches_on_main_display(desktop), want);
}

TEST(PerchesOnMainDisplay, FallsBackToPrimaryAndScaleOne) {
  platform::fake::FakeDesktop desktop;
  desktop.set_windows({win(5, 10, 20, 300, 200)});
  // Neither display holds the origin, so the primary one's scale of 2 is used: 10 becomes 20 and
  // the right edge 310 becomes 620.
  desktop.set_monitors(
      {monitor(100, 100, 800, 600, 3, false), monitor(900, 100, 800, 600, 2, true)});
  EXPECT_EQ(perches_on_main_display(desktop), (std::vector<PerchPixels>{{5, 20, 40, 620, 440}}));
  desktop.set_monitors({monitor(0, 0, 800, 600, 0.5, true)});  // below 1 counts as 1
  EXPECT_EQ(perches_on_main_display(desktop), (std::vector<PerchPixels>{{5, 10, 20, 310, 220}}));
  // Failing to read the displays must not lose the windows; they are reported at scale 1.
  desktop.fail_monitors("no screens");
  EXPECT_EQ(perches_on_main_display(desktop), (std::vector<PerchPixels>{{5, 10, 20, 310, 220}}));
}

TEST(PerchesOnMainDisplay, KeepsTheTwoHundredFrontmost) {
  platform::fake::FakeDesktop desktop;
  std::vector<WindowInfo> many;
  // Numbers rise from front to back, so the last row kept shows where the cut fell: 200 rows from
  // 1000 end at 1199.
  for (int i = 0; i < 250; ++i) many.push_back(win(1000 + i, i, 0, 100, 100));
  desktop.set_windows(many);
  auto rows = perches_on_main_display(desktop);
  ASSERT_EQ(rows.size(), kMaxPerches);
  EXPECT_EQ(rows.front().number, 1000);
  EXPECT_EQ(rows.back().number, 1199);
}

TEST(PerchesForScreen, ConvertsToStagePointsAndDropsWhatCannotBeUsed) {
  // A screen at (1000, 0), 1600 x 1000 pixels at scale 2: 800 x 500 points.
  ScreenGeometry g{.x = 1000, .y = 0, .w = 1600, .h = 1000, .scale = 2};
  struct Case {
    const char* what;
    PerchPixels row;
    std::optional<PerchRow> kept;
  };
  // A kept row is number, left, right, top, bottom. For the first, left is (1200 - 1000) / 2 = 100
  // and right (1600 - 1000) / 2 = 300; top is 500 - 100 / 2 = 450 and bottom 500 - 500 / 2 = 250.
  // Touching the left or right edge still counts: 2600 gives 800 and stays, 2602 gives 801 and
  // goes. The size limit of 120 x 80 is in points, so 158 pixels high is 79 and too low.
  const Case cases[] = {
      {"ordinary", {1, 1200, 100, 1600, 500}, PerchRow{1, 100, 300, 450, 250}},
      {"100 points wide", {2, 1000, 0, 1200, 600}, std::nullopt},
      {"exactly 120 x 80", {3, 1000, 0, 1240, 160}, PerchRow{3, 0, 120, 500, 420}},
      {"79 points high", {4, 1000, 0, 1400, 158}, std::nullopt},
      {"starts at the right edge", {5, 2600, 0, 3000, 400}, PerchRow{5, 800, 1000, 500, 300}},
      {"beyond the right edge", {6, 2602, 0, 3000, 400}, std::nullopt},
      {"ends at the left edge", {7, 600, 0, 1000, 400}, PerchRow{7, -200, 0, 500, 300}},
      {"wholly left", {8, 500, 0, 998, 400}, std::nullopt},
      {"below the screen", {9, 1000, 1002, 1400, 1400}, std::nullopt},
      {"above the screen", {10, 1000, -400, 1400, -2}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto out = perches_for_screen({c.row}, g);
    if (c.kept) {
      ASSERT_EQ(out.size(), 1u) << c.what;
      EXPECT_EQ(out[0], *c.kept) << c.what;
    } else {
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }
  // A bad scale counts as 1.
  ScreenGeometry bad{.x = 0, .y = 0, .w = 800, .h = 600, .scale = std::nan("")};
  // At scale 1 the 200 x 100 window is big enough, and its top lies at the screen's full height,
  // 600.
  EXPECT_EQ(perches_for_screen({{1, 0, 0, 200, 100}}, bad),
            (std::vector<PerchRow>{{1, 0, 200, 600, 500}}));
}

TEST(FullScreenTest, FrontmostWindowUnderTheCentreDecides) {
  platform::fake::FakeDesktop desktop;
  // The screen: 1920 x 1080 pixels at (1920, 0), scale 2; its centre is (1440, 270) points.
  const ScreenGeometry g{.x = 1920, .y = 0, .w = 1920, .h = 1080, .scale = 2};
  auto full = win(1, 960, 0, 960, 540);
  full.full_screen = true;
  auto elsewhere = win(2, 0, 0, 960, 540);
  elsewhere.full_screen = true;
  // Covers the centre, from 1400 to 1500 across and 250 to 290 down, but as a popup it must not
  // hide the window behind it.
  auto tooltip = win(3, 1400, 250, 100, 40);
  tooltip.layer = layer::kPopup;
  auto ours = win(4, 960, 0, 960, 540, own_pid());
  auto hidden = full;
  hidden.alpha = 0;

  struct Case {
    const char* what;
    std::vector<WindowInfo> windows;
    bool want;
  };
  // The first ordinary window of another program over the centre settles the answer. Window 5 at
  // (1300, 200) covers it and is not full screen, so the full-screen window behind does not count.
  // Popups, our own windows and fully transparent ones are looked through.
  const Case cases[] = {
      {"no windows", {}, false},
      {"no full-screen window", {win(5, 960, 0, 960, 540)}, false},
      {"a full-screen window on this screen", {full}, true},
      {"a full-screen window on another screen", {elsewhere}, false},
      {"under a normal window", {win(5, 1300, 200, 300, 300), full}, false},
      {"under a tooltip and our stage", {tooltip, ours, full}, true},
      {"fully transparent", {hidden}, false},
  };
  for (const auto& c : cases) {
    desktop.set_windows(c.windows);
    EXPECT_EQ(screen_in_full_screen_space(desktop, g), std::optional<bool>(c.want)) << c.what;
  }
  // Without a screen there is no answer, which is kept apart from a plain false.
  EXPECT_EQ(screen_in_full_screen_space(desktop, std::nullopt), std::nullopt);
}

TEST(FullScreenTest, CentreEdgesAreHalfOpen) {
  platform::fake::FakeDesktop desktop;
  const ScreenGeometry g{.x = 0, .y = 0, .w = 1000, .h = 800, .scale = 1};  // centre (500, 400)
  // Its right and bottom edges lie exactly on the centre and are not part of it, whereas the left
  // and top edges of the next window are. Two windows that meet there can thus never both claim
  // the point.
  auto ends_at_centre = win(1, 0, 0, 500, 400);
  ends_at_centre.full_screen = true;
  auto starts_at_centre = win(2, 500, 400, 10, 10);
  starts_at_centre.full_screen = true;
  desktop.set_windows({ends_at_centre});
  EXPECT_EQ(screen_in_full_screen_space(desktop, g), false);
  desktop.set_windows({starts_at_centre});
  EXPECT_EQ(screen_in_full_screen_space(desktop, g), true);
}

TEST(FrontmostAppPid, IsTheDesktopsActiveOwner) {
  platform::fake::FakeDesktop desktop;
  // With no front program the pid is 0.
  EXPECT_EQ(frontmost_app_pid(desktop), 0);
  desktop.set_frontmost(321);
  EXPECT_EQ(frontmost_app_pid(desktop), 321);
}

}  // namespace
}  // namespace bw::stage
