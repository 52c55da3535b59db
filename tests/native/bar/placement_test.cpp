/*
 * Tests where the bar goes, from plain geometry up to a window that really moves. The first tests
 * feed work areas and requests to the pure functions and compare whole frames. The fixture tests
 * then run place_team_bar on a fake shell and desktop, with a temporary data directory for the
 * remembered centre. What they share is the app's bar state: the page's request must be set before
 * anything is placed, and the saved centre is read from disk once per app.
 */
#include "bar/placement.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace bw::bar {
namespace {

using platform::PointD;

core::BarPlacement request(const char* dock, double length, double thick = 64) {
  return {std::string(dock), length, thick};
}

TEST(BarFrame, SizesAndPlacesTheBarInsideOneWorkArea) {
  // A 1440 x 875 work area that starts at y = 25, so its bottom edge is at 900.
  const ScreenList mac{{{0, 25, 1440, 875}}, 0};
  // An empty centre asks for the default spot on the primary screen; a given one picks the screen
  // nearest to it.
  struct Case {
    const char* what;
    core::BarPlacement request;
    ScreenList screens;
    std::optional<PointD> centre;
    Rect frame;
  };
  // The frame is the request plus 18 each way: 400 by 64 gives 418 by 82. On the bottom edge x is
  // (1440 - 418) / 2 = 511 and y is 900 - 82 - 12 = 806. A thick of 98 gives 116, and that frame
  // ends on the work area's edge: 784 + 116 = 900. Thick values out of range count as 64, and a
  // length that is not finite as 682. For the unplugged screen, x stops at 2440 - 418 = 2022.
  const Case cases[] = {
      {"flat bottom bar, default centre", request("bottom", 400), mac, {}, {511, 806, 418, 82}},
      {"the Pets page's thick glass, kept inside",
       request("bottom", 400, 98),
       mac,
       {},
       {511, 784, 418, 116}},
      {"thick below range", request("bottom", 400, 63), mac, {}, {511, 806, 418, 82}},
      {"thick above range", request("bottom", 400, 201), mac, {}, {511, 806, 418, 82}},
      {"shortest", request("bottom", 280), mac, {}, {571, 806, 298, 82}},
      {"longest", request("bottom", 682), mac, {}, {370, 806, 700, 82}},
      {"not finite length", request("bottom", NAN), mac, {}, {370, 806, 700, 82}},
      {"work area 300 wide",
       request("bottom", 682),
       {{{0, 0, 300, 900}}, 0},
       {},
       {12, 806, 276, 82}},
      {"work area 50 wide: left edges meet",
       request("bottom", 682),
       {{{10, 0, 50, 900}}, 0},
       {},
       {10, 806, 82, 82}},
      {"upright on the left", request("left", 400), mac, {}, {12, 253.5, 82, 418}},
      {"upright on the right", request("right", 400), mac, {}, {1346, 253.5, 82, 418}},
      {"top", request("top", 400), mac, {}, {511, 37, 418, 82}},
      {"the primary is the second screen",
       request("bottom", 400),
       {{{0, 0, 1000, 800}, {1000, 0, 1440, 900}}, 1},
       {},
       {1511, 806, 418, 82}},
      {"saved centre on an unplugged screen goes to the nearest, clamped",
       request("bottom", 400),
       {{{0, 0, 1000, 800}, {1000, 0, 1440, 900}}, 0},
       PointD{3000, 100},
       {2022, 59, 418, 82}},
      {"a centre between two screens: the earlier one wins",
       request("bottom", 400),
       {{{0, 0, 1000, 800}, {1200, 0, 1000, 800}}, 0},
       PointD{1100, 400},
       {582, 359, 418, 82}},
      {"a zero-sized first screen is never chosen",
       request("bottom", 400),
       {{{0, 0, 0, 0}, {100, 100, 800, 600}}, 0},
       {},
       {291, 606, 418, 82}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = bar_frame(c.request, c.screens, c.centre);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(*frame, c.frame);
  }
}

TEST(BarFrame, NoUsableScreenIsRefused) {
  // An empty list, a screen of no width and one with a negative height are all the same to the
  // caller: no screen.
  for (const ScreenList& screens : {ScreenList{}, ScreenList{{{0, 0, 0, 10}, {5, 5, 10, -1}}, 0}})
    EXPECT_EQ(bar_frame(request("bottom", 400), screens, {}).error(), "no screen");
}

TEST(NearestScreen, TiesKeepTheEarlierAndInsideIsZero) {
  // The first area has no width and is skipped, yet it still takes up index 0, so the answers are
  // positions in the full list.
  const std::vector<Rect> areas{{0, 0, 0, 5}, {0, 0, 100, 100}, {200, 0, 100, 100}};
  // x = 150 is 50 away from both the edge at 100 and the edge at 200, and the tie goes to the
  // earlier area. One step right makes it 51 against 49.
  EXPECT_EQ(nearest_screen(areas, 150, 50), 1u);
  EXPECT_EQ(nearest_screen(areas, 151, 50), 2u);
  EXPECT_EQ(nearest_screen(areas, 250, 50), 2u);
  EXPECT_EQ(nearest_screen({{0, 0, 0, 0}}, 0, 0), std::nullopt);
}

TEST(BarPlaceFile, OnlyFiniteNumbersInAnObjectAreACentre) {
  // Other members of the object are ignored, even when they are not numbers.
  EXPECT_EQ(parse_bar_place(R"({"x": 10, "y": 20.5, "z": "?"})"), (PointD{10, 20.5}));
  for (const char* text : {R"({"x": "10", "y": 20})", R"({"x": 10})", "[10, 20]", "nope",
                           R"({"x": 1e999, "y": 2})", R"({"x": null, "y": 2})"})
    EXPECT_EQ(parse_bar_place(text), std::nullopt) << text;
}

TEST(ScreenWorkAreas, DividesByEachScaleAndFindsThePrimary) {
  platform::fake::FakeDesktop desktop;
  // A scale of 0 must not be divided by, and this screen keeps its numbers as they are. The second
  // is halved: 2000, 50, 2880, 1750 become 1000, 25, 1440, 875.
  desktop.set_monitors({{"a", {0, 0, 2000, 1000}, {0, 0, 2000, 1000}, 0.0, false},
                        {"b", {2000, 0, 2880, 1800}, {2000, 50, 2880, 1750}, 2.0, true}});
  auto screens = screen_work_areas(desktop);
  EXPECT_EQ(screens.areas, (std::vector<Rect>{{0, 0, 2000, 1000}, {1000, 25, 1440, 875}}));
  EXPECT_EQ(screens.primary, 1u);
  desktop.fail_monitors("gone");
  // A failed monitor query gives an empty list rather than an error, which bar_frame then turns
  // into "no screen".
  EXPECT_TRUE(screen_work_areas(desktop).areas.empty());
}

class PlaceTeamBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.config.data_dir = dir_ / "data";
    desktop_.set_monitors({{"m", {0, 0, 1440, 900}, {0, 25, 1440, 875}, 1.0, true}});
    ASSERT_TRUE(shell_.build_window({.label = "team", .visible = false}));
  }

  test::TempDir dir_;
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  // Declared after the shell and the desktop because it is built from them; members are
  // constructed in the order of declaration.
  core::App app_{shell_, desktop_, core::Config{}};
};

TEST_F(PlaceTeamBarTest, NothingIsPlacedBeforeThePagesFirstRequest) {
  // Succeeds without doing anything: the window keeps its 800 x 600 size, and even with saving
  // asked for no file is written.
  ASSERT_TRUE(place_team_bar(app_, "team", std::nullopt, true));
  EXPECT_EQ(shell_.window("team")->size, (platform::SizeD{800, 600}));
  EXPECT_FALSE(app_.bar.last_placed.get().valid);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "bar-place.json"));
}

TEST_F(PlaceTeamBarTest, ASavingPlacementWritesTheCentreAndALaterRunComesBackToIt) {
  app_.bar.placement.set(request("bottom", 400));
  // Centred on (100, 100) the frame would start at 100 - 209 = -109, so it is pushed to x = 0,
  // while y is 100 - 41 = 59.
  ASSERT_TRUE(place_team_bar(app_, "team", PointD{100, 100}, true));
  EXPECT_EQ(shell_.window("team")->position, (PointD{0, 59}));
  // What is saved is the centre of the frame after clamping, 0 + 209, and not the 100 that was
  // asked for.
  EXPECT_EQ(util::read_file(dir_ / "data" / "bar-place.json"), R"({"x":209.0,"y":100.0})");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "bar-place.json.tmp"));
  const auto last = app_.bar.last_placed.get();
  EXPECT_TRUE(last.valid);
  EXPECT_EQ(last.x, 0);
  EXPECT_EQ(last.y, 59);

  // A fresh process reads the file once: a later change on disk is not seen.
  core::App next{shell_, desktop_, app_.config};
  next.bar.placement.set(request("bottom", 300));
  ASSERT_TRUE(place_team_bar(next, "team", std::nullopt, false));
  // The saved centre is kept while the length changes: 300 gives a width of 318, and 209 - 159 =
  // 50.
  EXPECT_EQ(shell_.window("team")->position, (PointD{50, 59}));
  ASSERT_TRUE(util::write_file_atomic(dir_ / "data" / "bar-place.json", R"({"x":700,"y":400})"));
  ASSERT_TRUE(place_team_bar(next, "team", std::nullopt, false));
  EXPECT_EQ(shell_.window("team")->position, (PointD{50, 59}));
}

// With the save flag false the bar moves but leaves no file, so the page's own requests cannot
// replace a spot the user chose.
TEST_F(PlaceTeamBarTest, ThePagesPlacementsNeverSave) {
  app_.bar.placement.set(request("bottom", 400));
  ASSERT_TRUE(place_team_bar(app_, "team", std::nullopt, false));
  EXPECT_EQ(shell_.window("team")->position, (PointD{511, 806}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "bar-place.json"));
}

TEST_F(PlaceTeamBarTest, AStringCoordinateInTheFileIsIgnoredWhole) {
  std::filesystem::create_directories(dir_ / "data");
  // y alone would be valid, but half a centre is not used, so the bar goes to its default spot at
  // (511, 806).
  ASSERT_TRUE(util::write_file_atomic(dir_ / "data" / "bar-place.json", R"({"x": "10", "y": 20})"));
  app_.bar.placement.set(request("bottom", 400));
  ASSERT_TRUE(place_team_bar(app_, "team", std::nullopt, false));
  EXPECT_EQ(shell_.window("team")->position, (PointD{511, 806}));
}

TEST_F(PlaceTeamBarTest, NoScreenAndAMissingWindowAreReported) {
  app_.bar.placement.set(request("bottom", 400));
  // The screens are still present here, so the error can only come from the window; the monitors
  // are removed afterwards to reach the other failure.
  EXPECT_EQ(place_team_bar(app_, "gone", std::nullopt, false).error().empty(), false);
  desktop_.set_monitors({});
  EXPECT_EQ(place_team_bar(app_, "team", std::nullopt, false).error(), "no screen");
}

}  // namespace
}  // namespace bw::bar
