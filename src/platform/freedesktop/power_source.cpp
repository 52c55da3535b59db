/*
 * Asks UPower first and reads sysfs only when UPower gives no usable answer. Both routes end in
 * the same three strings, so a caller cannot tell which one answered; the empty string comes only
 * from the sysfs route. No answer is kept, so each read repeats the blocking bus calls or file
 * reads.
 */
#include "platform/freedesktop/power_source.h"

#include <filesystem>
#include <optional>

#include "platform/freedesktop/gio.h"
#include "util/files.h"

namespace bw::platform::freedesktop {

namespace {

// The limit holds for each property call on its own: on battery there are two, so a slow UPower
// can hold the caller for up to about 4 seconds.
constexpr int kTimeoutMs = 2000;
constexpr uint32_t kUpowerTypeUps = 3;

VariantPtr upower_property(GDBusConnection* bus, const char* path, const char* iface,
                           const char* property) {
  return call_for_value(bus, "org.freedesktop.UPower", path, "org.freedesktop.DBus.Properties",
                        "Get", g_variant_new("(ss)", iface, property), kTimeoutMs);
}

std::optional<std::string> from_upower() {
  BusPtr system = bus(G_BUS_TYPE_SYSTEM);
  if (!system) return std::nullopt;
  auto on_battery = upower_property(system.get(), "/org/freedesktop/UPower",
                                    "org.freedesktop.UPower", "OnBattery");
  if (!on_battery || !g_variant_is_of_type(on_battery.get(), G_VARIANT_TYPE_BOOLEAN))
    return std::nullopt;
  if (!g_variant_get_boolean(on_battery.get())) return "AC Power";
  auto type = upower_property(system.get(), "/org/freedesktop/UPower/devices/DisplayDevice",
                              "org.freedesktop.UPower.Device", "Type");
  // Being on battery is already known here, so a missing or oddly typed Type is not a failure;
  // only a confirmed UPS changes the answer.
  if (type && g_variant_is_of_type(type.get(), G_VARIANT_TYPE_UINT32) &&
      g_variant_get_uint32(type.get()) == kUpowerTypeUps)
    return "UPS Power";
  return "Battery Power";
}

std::string sysfs_word(const std::filesystem::path& dir, const char* name) {
  auto text = util::read_outside_file(dir / name, 4096);
  if (!text) return {};
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  return *text;
}

std::string from_sysfs() {
  std::error_code ec;
  bool mains_seen = false, mains_online = false, battery_seen = false;
  bool battery_discharging = false, ups_discharging = false;
  // With the error code a missing directory yields an empty range: every flag stays false and the
  // answer is empty.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", ec)) {
    const auto& dir = entry.path();
    const std::string type = sysfs_word(dir, "type");
    if (sysfs_word(dir, "scope") == "Device") continue;  // a mouse's or headset's battery
    const bool discharging = sysfs_word(dir, "status") == "Discharging";
    if (type == "Battery") {
      battery_seen = true;
      battery_discharging = battery_discharging || discharging;
    } else if (type == "UPS") {
      ups_discharging = ups_discharging || discharging;
    } else if (!type.empty()) {
      // Any other named type counts as mains, USB supplies included.
      mains_seen = true;
      mains_online = mains_online || sysfs_word(dir, "online") == "1";
    }
  }
  if (mains_online) return "AC Power";
  // Mains that is present but offline means battery whatever the status says: online 0 with status
  // Full gives "Battery Power". A battery alone that is not discharging proves nothing and falls
  // through.
  if (battery_discharging || (battery_seen && mains_seen)) return "Battery Power";
  if (ups_discharging) return "UPS Power";
  return {};
}

}  // namespace

std::string read_power_source() {
  if (auto answer = from_upower()) return *answer;
  return from_sysfs();
}

}  // namespace bw::platform::freedesktop
