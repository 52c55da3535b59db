/*
 * Checks the arithmetic that turns dock struts, or a ready list of work areas, into the usable
 * part of one screen. Raw property values go through strut_from with the root rectangle, and the
 * struts that come out are applied to each of two screens of unequal height. That layout matters
 * because struts are measured from the desktop's edges, not from the screen's.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/x11_work_areas.h"

namespace bw::platform::x11 {
namespace {

// Two screens side by side on a 2560 x 800 desktop: a 1280 x 800 one, and a 1280 x 600 one to
// its right whose bottom edge is 200 pixels above the desktop's.
const RectI kRoot{0, 0, 2560, 800};
const RectI kLeft{0, 0, 1280, 800};
const RectI kRight{1280, 0, 1280, 600};

// The result is dereferenced unchecked, so v must have one of the lengths strut_from accepts: 4 or
// 12 values.
Strut partial(std::vector<unsigned long> v) { return *strut_from(v, kRoot); }

TEST(WorkAreaFromStruts, EachScreenLosesOnlyWhatReachesIntoIt) {
  struct Case {
    const char* why;
    std::vector<std::vector<unsigned long>> struts;
    RectI left, right;
  };
  // The values run left, right, top, bottom, then a start and end for each edge in that order. A
  // bottom strut of 240 starts at y = 800 - 240 = 560, which cuts the 600 high right screen to
  // 560. One of 30 starts at 770, below that screen, and leaves it whole.
  const Case cases[] = {
      {"no dock", {}, kLeft, kRight},
      {"a 40 px panel along the right screen's bottom (800 - 560 from the desktop's bottom)",
       {{0, 0, 0, 240, 0, 0, 0, 0, 0, 0, 1280, 2559}},
       kLeft,
       {1280, 0, 1280, 560}},
      {"a 30 px panel along the left screen's bottom",
       {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1279}},
       {0, 0, 1280, 770},
       kRight},
      {"a bottom strut across the whole desktop reaches only the screen whose edge it is in",
       {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 2559}},
       {0, 0, 1280, 770},
       kRight},
      {"a top bar on both screens",
       {{0, 0, 24, 0, 0, 0, 0, 0, 0, 2559, 0, 0}},
       {0, 24, 1280, 776},
       {1280, 24, 1280, 576}},
      {"a left dock on the right screen crosses the left one from the desktop's edge",
       {{1280 + 48, 0, 0, 0, 0, 599, 0, 0, 0, 0, 0, 0}},
       kLeft,
       {1328, 0, 1232, 600}},
      {"a right dock on the right screen",
       {{0, 64, 0, 0, 0, 0, 0, 599, 0, 0, 0, 0}},
       kLeft,
       {1280, 0, 1216, 600}},
      {"a left dock whose span is below the right screen",
       {{1300, 0, 0, 0, 700, 799, 0, 0, 0, 0, 0, 0}},
       kLeft,
       kRight},
      {"the larger of two struts on one edge wins",
       {{0, 0, 0, 240, 0, 0, 0, 0, 0, 0, 1280, 2559}, {0, 0, 0, 260, 0, 0, 0, 0, 0, 0, 2000, 2100}},
       kLeft,
       {1280, 0, 1280, 540}},
      {"a strut as wide as the screen is not believed",
       {{2560, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}},
       kLeft,
       kRight},
      {"a plain strut covers its whole edge", {{0, 0, 0, 30}}, {0, 0, 1280, 770}, kRight},
  };
  for (const auto& c : cases) {
    std::vector<Strut> struts;
    for (const auto& v : c.struts) struts.push_back(partial(v));
    // Both screens get the same struts, so each case also shows that a strut does not leak into
    // the other screen.
    EXPECT_EQ(work_area_from_struts(kLeft, kRoot, struts), c.left) << c.why;
    EXPECT_EQ(work_area_from_struts(kRight, kRoot, struts), c.right) << c.why;
  }
}

TEST(WorkAreaFromStruts, OnlyTheTwoPropertyLengthsAreStruts) {
  const std::vector<unsigned long> plain{1, 2, 3, 4};
  // Without spans of its own, a plain strut gets the root's full length on each edge. The ends are
  // inclusive, hence 799 and 2559 for a root of 2560 x 800.
  EXPECT_EQ(strut_from(plain, kRoot), (Strut{1, 2, 3, 4, 0, 799, 0, 799, 0, 2559, 0, 2559}));
  EXPECT_FALSE(strut_from(std::vector<unsigned long>{1, 2, 3}, kRoot));
  // Thirteen values are refused outright, not read as twelve with one left over.
  EXPECT_FALSE(strut_from(std::vector<unsigned long>(13, 0), kRoot));
}

TEST(WorkAreaFromList, TheAreaOverlappingTheScreenMostCutToIt) {
  // The list is flat, four values (x, y, width, height) to an area, so this one holds two areas.
  const std::vector<unsigned long> list{0, 0, 1280, 770, 1280, 24, 1280, 576};
  EXPECT_EQ(work_area_from_list(kLeft, list), (RectI{0, 0, 1280, 770}));
  EXPECT_EQ(work_area_from_list(kRight, list), (RectI{1280, 24, 1280, 576}));
  // Larger than the screen: cut to it.
  const std::vector<unsigned long> wide{0, 10, 2560, 790};
  // The area runs from y = 10 to 800 but the screen ends at 600, so 590 rows remain.
  EXPECT_EQ(work_area_from_list(kRight, wide), (RectI{1280, 10, 1280, 590}));
  // The screen starts at x = 3000, past both areas, so nothing overlaps it.
  EXPECT_FALSE(work_area_from_list(RectI{3000, 0, 100, 100}, list));
  EXPECT_FALSE(work_area_from_list(kLeft, std::vector<unsigned long>{0, 0, 1280}));
}

}  // namespace
}  // namespace bw::platform::x11
