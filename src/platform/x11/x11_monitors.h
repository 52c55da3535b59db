// Screens from XRandR, each with its work area (x11_work_areas.h).
#pragma once

#include <vector>

#include "platform/types.h"
#include "platform/x11/x11_util.h"

namespace bw::platform::x11 {

// Physical pixels per logical point: GDK_SCALE when set to a whole number of at least 1,
// else the X resource Xft.dpi / 96, rounded (at least 1); 1 when neither is known.
double desktop_scale(Display* d, const Atoms& atoms);

// Every active monitor; the whole screen as one primary monitor when XRandR has none.
std::vector<Monitor> read_monitors(Display* d, const Atoms& atoms, double scale);

}  // namespace bw::platform::x11
