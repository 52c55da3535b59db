#include "stage/geometry.h"

#include <cmath>
#include <limits>

namespace bw::stage {

namespace {

int64_t round_saturating(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit) return std::numeric_limits<int64_t>::max();
  if (v < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::round(v));
}

}  // namespace

MonitorKey monitor_key(const platform::Monitor& monitor) {
  return MonitorKey{monitor.frame.x, monitor.frame.y, monitor.frame.width, monitor.frame.height,
                    round_saturating(monitor.scale * 1000.0)};
}

std::optional<platform::Monitor> find_saved_monitor(core::App& app, const MonitorKey& key) {
  auto monitors = app.desktop.monitors();
  if (!monitors) return std::nullopt;
  for (const auto& m : *monitors)
    if (monitor_key(m) == key) return m;
  return std::nullopt;
}

}  // namespace bw::stage
