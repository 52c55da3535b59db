/*
 * Checks the tray picture from its pixels up to its use in the shell. The first tests examine the
 * built-in silhouette and the fading rule, and the next ones the pair of pictures made from it:
 * index 0 at full strength, index 1 faded. The fixture tests then set one of the pair on a fake
 * shell's tray icon, which needs the icon to exist in the shell and its name "main" to be recorded
 * in the app. Tinting follows the fake desktop's dark setting, and a change asked for on another
 * thread waits until the shell's posted work is run.
 */
#include "app/menubar_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>

#include "app/menubar_silhouette.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"

namespace bw::app {
namespace {

using platform::RgbaImage;

// Pixels are four bytes each, row by row, with alpha last. At a width of 84, pixel (1, 2) has its
// alpha at (2 * 84 + 1) * 4 + 3 = 679. Widening y first makes the product a size_t.
uint8_t alpha_at(const SilhouettePixels& p, uint32_t x, uint32_t y) {
  return p[(std::size_t{y} * SILHOUETTE_WIDTH + x) * 4 + 3];
}

// Starts at byte 3 and steps by 4, so colour bytes are never looked at. A picture without pixels
// gives 0.
uint8_t max_alpha(const RgbaImage& image) {
  uint8_t most = 0;
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) most = std::max(most, image.rgba[i]);
  return most;
}

TEST(MenubarIcon, FadedAlphaRoundsHalvesAwayFromZero) {
  // Other rows show plain rounding: 255 gives 114.75 and so 115, 21 gives 9.45 and so 9, and 1
  // gives 0.45, which vanishes to 0.
  const std::pair<int, int> table[] = {{255, 115}, {200, 90}, {128, 58}, {100, 45}, {10, 5},
                                       {2, 1},     {1, 0},    {0, 0},    {21, 9},   {30, 14}};
  // 128 x 0.45 = 57.6, 10 x 0.45 = 4.5 and 30 x 0.45 = 13.5: the halves go up.
  for (auto [alpha, faded] : table) {
    EXPECT_EQ(faded_alpha(static_cast<uint8_t>(alpha)), faded) << "alpha " << alpha;
  }
}

TEST(MenubarIcon, SilhouetteIsBlackWithSoftEdgesAndInkOnAllFourEdges) {
  const auto& pixels = MENUBAR_SILHOUETTE();
  // 84 x 72 pixels of four bytes make 24192.
  ASSERT_EQ(pixels.size(), 24192u);
  int soft = 0, solid = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // The OR of the three colour bytes is zero only when all three are zero.
    ASSERT_EQ(pixels[i] | pixels[i + 1] | pixels[i + 2], 0) << "pixel " << i / 4 << " not black";
    soft += pixels[i + 3] > 0 && pixels[i + 3] < 255;
    solid += pixels[i + 3] == 255;
  }
  EXPECT_GT(soft, 50);
  EXPECT_GT(solid, 1000);

  auto row_inked = [&](uint32_t y) {
    for (uint32_t x = 0; x < SILHOUETTE_WIDTH; ++x)
      if (alpha_at(pixels, x, y)) return true;
    return false;
  };
  auto column_inked = [&](uint32_t x) {
    for (uint32_t y = 0; y < SILHOUETTE_HEIGHT; ++y)
      if (alpha_at(pixels, x, y)) return true;
    return false;
  };
  // Ink on all four edges means that cropping to the ink takes nothing away, and a later test
  // relies on this when it expects the full 84 x 72.
  EXPECT_TRUE(row_inked(0));
  EXPECT_TRUE(row_inked(SILHOUETTE_HEIGHT - 1));
  EXPECT_TRUE(column_inked(0));
  EXPECT_TRUE(column_inked(SILHOUETTE_WIDTH - 1));
}

// Clear regions that the ink closes in on every side: what the eyes and the ear's outline
// leave. Flood the clear pixels from the border; whatever stays unreached is enclosed.
TEST(MenubarIcon, SilhouetteLeavesEnclosedClearFeaturesOnBothAnimals) {
  const auto& pixels = MENUBAR_SILHOUETTE();
  const uint32_t w = SILHOUETTE_WIDTH, h = SILHOUETTE_HEIGHT;
  std::vector<int> label(std::size_t{w} * h, 0);  // 0 unvisited, -1 outside, >0 enclosed region
  // The cut is at half alpha, so the fainter part of a soft edge counts as clear and a thin faint
  // line does not close off a region.
  auto clear = [&](uint32_t x, uint32_t y) { return alpha_at(pixels, x, y) < 128; };
  // Spreads breadth first from a clear, unvisited pixel. A pixel is marked when it is queued, not
  // when it is taken out, so none enters the queue twice and the loop ends.
  auto flood = [&](uint32_t sx, uint32_t sy, int mark) {
    std::deque<std::pair<uint32_t, uint32_t>> todo{{sx, sy}};
    label[sy * w + sx] = mark;
    while (!todo.empty()) {
      auto [x, y] = todo.front();
      todo.pop_front();
      // Four neighbours and no diagonals: two clear areas that touch just at a corner stay
      // separate, and ink that meets at corners still encloses.
      const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
      for (int k = 0; k < 4; ++k) {
        // Worked out as signed numbers, so stepping left from 0 gives -1 and is caught below
        // instead of wrapping round.
        int nx = int(x) + dx[k], ny = int(y) + dy[k];
        if (nx < 0 || ny < 0 || nx >= int(w) || ny >= int(h)) continue;
        auto at = std::size_t(ny) * w + nx;
        if (label[at] || !clear(nx, ny)) continue;
        label[at] = mark;
        todo.emplace_back(nx, ny);
      }
    }
  };
  // Every clear pixel on the border is a starting point, since ink touching the edges can split
  // the outside into several parts.
  for (uint32_t x = 0; x < w; ++x)
    for (uint32_t y : {0u, h - 1})
      if (clear(x, y) && !label[y * w + x]) flood(x, y, -1);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x : {0u, w - 1})
      if (clear(x, y) && !label[y * w + x]) flood(x, y, -1);
  int regions = 0;
  bool left = false, right = false;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      if (!clear(x, y) || label[y * w + x]) continue;
      // Flooding at once marks the whole region, so the scan counts it a single time. The region
      // belongs to the half where its first pixel in scan order lies, with the split at x = 42.
      flood(x, y, ++regions);
      (x < w / 2 ? left : right) = true;
    }
  }
  EXPECT_GE(regions, 3);  // the two eyes and the ear's outline at least
  EXPECT_TRUE(left) << "the dog has no clear feature";
  EXPECT_TRUE(right) << "the cat has no clear feature";
}

TEST(MenubarIcon, PicturesOfTheSilhouetteAreTheWholePictureAndItsFadedCopy) {
  auto icons = build_menubar_icons();
  ASSERT_TRUE(icons);
  const auto& [full, faded] = icons->images;
  EXPECT_EQ(full.width, 84u);
  EXPECT_EQ(full.height, 72u);
  EXPECT_EQ(faded.width, 84u);
  EXPECT_EQ(faded.height, 72u);
  const auto& pixels = MENUBAR_SILHOUETTE();
  // With both ends given, std::equal also fails on different lengths, so this covers size and
  // content.
  EXPECT_TRUE(std::equal(full.rgba.begin(), full.rgba.end(), pixels.begin(), pixels.end()));
  ASSERT_EQ(faded.rgba.size(), full.rgba.size());
  for (std::size_t i = 0; i < full.rgba.size(); i += 4) {
    ASSERT_EQ(faded.rgba[i] | faded.rgba[i + 1] | faded.rgba[i + 2], 0);
    ASSERT_EQ(faded.rgba[i + 3], faded_alpha(full.rgba[i + 3])) << "pixel " << i / 4;
  }
  // The silhouette has solid pixels, and 255 fades to 115, so that is the strongest alpha left.
  EXPECT_EQ(max_alpha(faded), 115);
  // Built once and kept.
  EXPECT_EQ(&menubar_icons(), &menubar_icons());
  EXPECT_EQ(menubar_icons()->images[0], full);
}

TEST(MenubarIcon, PicturesAreCroppedToTheInkAndAbsentWithoutInk) {
  // 5 x 4, ink at (1, 1) = 200 and (3, 2) = 10; the colour bytes are not kept.
  std::vector<uint8_t> rgba(5 * 4 * 4, 0);
  // Writes a red value of 90 beside the alpha, so the black pixels expected below prove that
  // colour is dropped.
  auto put = [&](int x, int y, uint8_t a) {
    rgba[(y * 5 + x) * 4] = 90;
    rgba[(y * 5 + x) * 4 + 3] = a;
  };
  put(1, 1, 200);
  put(3, 2, 10);
  rgba[(0 * 5 + 4) * 4] = 255;  // colour without alpha is no ink
  // Ink spans x 1 to 3 and y 1 to 2, which gives 3 x 2. Had the red byte at (4, 0) counted as ink,
  // the crop would be 4 x 3.
  auto icons = build_menubar_icons(rgba, 5, 4);
  ASSERT_TRUE(icons);
  const RgbaImage& full = icons->images[0];
  EXPECT_EQ(full.width, 3u);
  EXPECT_EQ(full.height, 2u);
  EXPECT_EQ(full.rgba, (std::vector<uint8_t>{0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                             0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 10}));
  const RgbaImage& faded = icons->images[1];
  EXPECT_EQ(faded.width, 3u);
  EXPECT_EQ(faded.rgba[3], 90);
  // The pixel from (3, 2) now sits at (2, 1), so its alpha is byte (1 * 3 + 2) * 4 + 3 = 23. Its
  // 10 fades to 4.5 and rounds up to 5.
  EXPECT_EQ(faded.rgba[23], 5);

  EXPECT_FALSE(build_menubar_icons(std::vector<uint8_t>(5 * 4 * 4, 0), 5, 4));
  // Full of ink but one byte short of 5 x 4 pixels, so the length is what gets it refused.
  EXPECT_FALSE(build_menubar_icons(std::vector<uint8_t>(5 * 4 * 4 - 1, 255), 5, 4));
  EXPECT_FALSE(build_menubar_icons({}, 0, 0));
}

class TrayVariantTest : public ::testing::Test {
 protected:
  // Makes the icon in the shell and records its name in the app. The two tests that skip this
  // helper each leave one half out.
  void make_tray() {
    ASSERT_TRUE(shell_.create_tray({.id = "main", .tooltip = "t"}, [](const std::string&) {}));
    app_.tray_ids.push_back("main");
  }
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  core::App app_{shell_, desktop_, core::Config{}};
};

TEST_F(TrayVariantTest, SetsTheChosenPictureTintedForThePanel) {
  make_tray();
  const auto& icons = *menubar_icons();
  desktop_.set_dark(false);
  set_tray_icon_variant(app_, 1);
  EXPECT_EQ(shell_.tray_icon(), icons.images[1]);
  set_tray_icon_variant(app_, 0);
  EXPECT_EQ(shell_.tray_icon(), icons.images[0]);

  desktop_.set_dark(true);
  // The variant is set again after the theme changes, because the tint is chosen at the moment the
  // picture is set.
  set_tray_icon_variant(app_, 0);
  const RgbaImage& white = shell_.tray_icon();
  ASSERT_EQ(white.rgba.size(), icons.images[0].rgba.size());
  for (std::size_t i = 0; i < white.rgba.size(); i += 4) {
    // On a dark desktop black ink becomes white, while alpha keeps its value and with it the shape
    // and the soft edges.
    ASSERT_EQ(white.rgba[i], 255);
    ASSERT_EQ(white.rgba[i + 2], 255);
    ASSERT_EQ(white.rgba[i + 3], icons.images[0].rgba[i + 3]);
  }
  // An unknown theme counts as light.
  desktop_.set_dark(std::nullopt);
  set_tray_icon_variant(app_, 1);
  EXPECT_EQ(shell_.tray_icon(), icons.images[1]);

  // Only 0 and 1 name a picture.
  set_tray_icon_variant(app_, 2);
  // Neither number may disturb the faded picture set just before, which the next line checks.
  set_tray_icon_variant(app_, -1);
  EXPECT_EQ(shell_.tray_icon(), icons.images[1]);
}

TEST_F(TrayVariantTest, WithoutTheIconMainNothingHappens) {
  // The shell has an icon, but not one the app made as "main".
  ASSERT_TRUE(shell_.create_tray({.id = "other"}, [](const std::string&) {}));
  app_.tray_ids.push_back("other");
  testing::internal::CaptureStderr();
  set_tray_icon_variant(app_, 0);
  // An app without a "main" icon is no error, so nothing is printed and the other icon keeps its
  // empty picture.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(shell_.tray_icon().rgba.empty());
}

TEST_F(TrayVariantTest, APictureTheShellRefusesIsReportedOnStandardError) {
  app_.tray_ids.push_back("main");  // recorded, but the shell holds no icon to change
  testing::internal::CaptureStderr();
  set_tray_icon_variant(app_, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tray icon: no tray icon\n");
}

TEST_F(TrayVariantTest, FromAnotherThreadTheChangeIsMadeOnTheMainThread) {
  make_tray();
  std::thread worker([&] { set_tray_icon_variant(app_, 1); });
  // The deadline bounds the wait, so a change that is never posted fails the checks below and does
  // not hang the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shell_.pending() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Both values are read before run_posted, which empties the queue and sets the picture. They are
  // compared after the join.
  const std::size_t queued = shell_.pending();
  const bool unchanged = shell_.tray_icon().rgba.empty();  // not yet: waits for the main thread
  shell_.run_posted();
  worker.join();
  EXPECT_EQ(queued, 1u);
  EXPECT_TRUE(unchanged);
  EXPECT_EQ(shell_.tray_icon(), menubar_icons()->images[1]);
}

TEST_F(TrayVariantTest, TheCastHookSwitchesThePicture) {
  make_tray();
  // The hook takes the variant number alone, with the app already bound. Peak alpha tells the two
  // pictures apart whatever the tint: 115 for the faded one and 255 for the full one.
  auto hook = tray_icon_variant_hook(app_);
  hook(1);
  EXPECT_EQ(max_alpha(shell_.tray_icon()), 115);
  hook(0);
  EXPECT_EQ(max_alpha(shell_.tray_icon()), 255);
}

}  // namespace
}  // namespace bw::app
