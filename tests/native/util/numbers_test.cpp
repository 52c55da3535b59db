// The one rounding and the one scale every screen number goes through.
#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bw::util {
namespace {

TEST(Numbers, RoundsHalfAwayFromZeroAndSaturates) {
  constexpr auto kMax = std::numeric_limits<int64_t>::max();
  constexpr auto kMin = std::numeric_limits<int64_t>::min();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int64_t out;
  };
  // A double cannot hold kMax (2^63 - 1) exactly: 9223372036854775808.0 is 2^63, one past it, so
  // it must saturate, while -2^63 is exactly kMin. NaN has no nearest integer and is expected as
  // 0.
  const Case cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {2.4999, 2},
      {-0.4, 0},
      {1000.0 * 1.5, 1500},
      {9.3e18, kMax},
      {-9.3e18, kMin},
      {inf, kMax},
      {-inf, kMin},
      {std::nan(""), 0},
      {9223372036854775808.0, kMax},
      {-9223372036854775808.0, kMin},
  };
  for (const Case& c : cases) EXPECT_EQ(round_saturating(c.in), c.out) << c.in;
}

TEST(Numbers, AScaleThatCannotBeUsedIsOne) {
  EXPECT_EQ(normalised_scale(2.0), 2.0);
  EXPECT_EQ(normalised_scale(0.75), 0.75);
  // NaN is in the list because it fails every ordered comparison, so a plain test for values at or
  // below zero would let it through.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(normalised_scale(bad), 1.0) << bad;
}

}  // namespace
}  // namespace bw::util
