// Identifying a screen across ticks: a monitor's position, size and scale, compared whole.
#pragma once

#include <cstdint>
#include <optional>

#include "app/app.h"
#include "platform/types.h"

namespace bw::stage {

struct MonitorKey {
  int64_t x = 0;  // position, physical pixels
  int64_t y = 0;
  int64_t w = 0;  // size, physical pixels
  int64_t h = 0;
  int64_t k = 0;  // round(scale x 1000), half away from zero, saturating, NaN gives 0
  bool operator==(const MonitorKey&) const = default;
};

MonitorKey monitor_key(const platform::Monitor& monitor);

// The first available monitor whose key equals `key`; nullopt when none does or the monitors
// cannot be read.
std::optional<platform::Monitor> find_saved_monitor(app::App& app, const MonitorKey& key);

}  // namespace bw::stage
