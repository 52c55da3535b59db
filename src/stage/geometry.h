// Identifying a screen across ticks (a monitor's position, size and scale, compared whole),
// and what the stage knows of one stage window and its screen.
#pragma once

#include <cstdint>
#include <optional>

#include "core/app.h"
#include "platform/types.h"

namespace bw::stage {

using core::MonitorKey;

// One stage window and its screen.
struct ScreenGeometry {
  double x = 0;  // the window's inner position, physical pixels (top-left origin, y down)
  double y = 0;
  double w = 0;  // the window's inner size, physical pixels
  double h = 0;
  double wa_x = 0;  // the monitor's work area, physical pixels
  double wa_y = 0;
  double wa_w = 0;
  double wa_h = 0;
  double scale = 1;
  bool seamL = false;  // another monitor touches this monitor's left edge
  bool seamR = false;  // ... its right edge
  bool operator==(const ScreenGeometry&) const = default;
};

MonitorKey monitor_key(const platform::Monitor& monitor);

// The first available monitor whose key equals `key`; nullopt when none does or the monitors
// cannot be read.
std::optional<platform::Monitor> find_saved_monitor(core::App& app, const MonitorKey& key);

}  // namespace bw::stage
