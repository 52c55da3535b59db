#include "platform/freedesktop/color_scheme.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/freedesktop/gio.h"

namespace bw::platform::freedesktop {

namespace {

constexpr int kPortalTimeoutMs = 1000;
// After the portal fails to answer it is left alone for a while, so a session without one
// does not wait on every query.
constexpr int64_t kPortalRetrySeconds = 60;
std::atomic<int64_t> g_portal_failed_at{INT64_MIN / 2};

int64_t now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<bool> portal_prefers_dark() {
  if (now_s() - g_portal_failed_at.load() < kPortalRetrySeconds) return std::nullopt;
  BusPtr session = bus(G_BUS_TYPE_SESSION);
  VariantPtr value;
  for (const char* method : {"ReadOne", "Read"}) {
    value = call_for_value(
        session.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", method,
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), kPortalTimeoutMs);
    if (value) break;
  }
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
    g_portal_failed_at = now_s();
    return std::nullopt;
  }
  switch (g_variant_get_uint32(value.get())) {
    case 1:
      return true;
    case 2:
      return false;
    default:
      return std::nullopt;
  }
}

}  // namespace bw::platform::freedesktop
