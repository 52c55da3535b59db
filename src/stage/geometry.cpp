/*
 * Reduces a monitor to a key that can be compared for equality, and finds a remembered key among
 * the monitors present now.
 */
#include "stage/geometry.h"

#include <cmath>
#include <limits>

#include "util/numbers.h"

namespace bw::stage {

namespace {}  // namespace

MonitorKey monitor_key(const platform::Monitor& monitor) {
  // The scale enters in thousandths: 1.25 becomes 1250.
  return MonitorKey{monitor.frame.x, monitor.frame.y, monitor.frame.width, monitor.frame.height,
                    util::round_saturating(monitor.scale * 1000.0)};
}

std::optional<platform::Monitor> find_saved_monitor(core::App& app, const MonitorKey& key) {
  auto monitors = app.desktop.monitors();
  if (!monitors) return std::nullopt;
  for (const auto& m : *monitors)
    if (monitor_key(m) == key) return m;
  return std::nullopt;
}

}  // namespace bw::stage
