// Numbers from outside (pages, the window system) made safe to use.
#pragma once

#include <cstdint>

namespace bw::util {

// Rounds half away from zero into the 64-bit range: beyond it saturates, NaN gives 0.
int64_t round_saturating(double v);

// A screen scale fit to multiply by: `scale` when finite and above zero, else 1.
double normalised_scale(double scale);

}  // namespace bw::util
