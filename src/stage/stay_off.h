// The stay-off settings (when the pets keep off the screen), stay-off.json, the test for a
// listed app in front, and the battery saver.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "platform/desktop.h"
#include "util/json.h"

namespace bw::stage {

using core::BatteryMode;
using core::StayOff;

inline constexpr size_t kMaxStayOffApps = 32;
inline constexpr size_t kMaxAppNameChars = 64;

// "on", "auto" or "off".
std::string_view battery_word(BatteryMode mode);

// Reads the settings from any JSON value (the bar's whole settings object, or stay-off.json).
// Never fails: what is missing or malformed takes its default.
StayOff parse_stay_off(const util::Json& value);

// The stay-off.json document: {"battery": word, "stayOff": {"apps", "hideFromShares",
// "overFullscreen"}}.
util::Json stay_off_json(const StayOff& prefs);

// stay-off.json in the app data directory; nullopt when there is no data directory.
std::optional<std::filesystem::path> stay_off_json_path(const core::Config& config);

// The settings stored at `path`; nullopt when the file cannot be read or is not JSON.
std::optional<StayOff> read_stay_off_file(const std::filesystem::path& path);

// Writes the settings to `path` whole (through a temporary and a rename, so a crash never
// leaves a half-written file), creating the directory first.
std::expected<void, std::string> write_stay_off_file(const std::filesystem::path& path,
                                                     const StayOff& prefs);

// Makes `next` current: when it differs from the current settings it is written to
// stay-off.json (a write error is dropped) and set. Answers whether anything changed.
bool apply_stay_off_prefs(core::App& app, const StayOff& next);

// An app name as the stay-off list keeps it: trimmed, control characters dropped, at most 64
// characters, trimmed again. Empty when nothing is left.
std::string clean_app_name(std::string_view name);

// The text two app names are compared by: trimmed and lower-cased (full Unicode lower case).
std::string app_name_key(std::string_view name);

// Whether the frontmost app is one the settings list. `previous` is the last answer: it
// stands while this program or no app is in front.
bool front_listed(platform::Desktop& desktop, const StayOff& prefs, bool previous);

// ---- the battery saver ------------------------------------------------------------------

enum class PowerReading { Unknown, Mains, Battery };

// "AC Power" and "UPS Power" are mains, "Battery Power" is battery, anything else unknown.
PowerReading power_reading_from(std::string_view source);

// Whether the stage loop asks for the power source on tick number `tick`: only on Auto, every
// 100 ticks, and every 20 while the reading is unknown.
bool power_read_due(BatteryMode mode, uint64_t tick, PowerReading current);

// On: always; Off: never; Auto: only on battery power.
bool saver_on(BatteryMode mode, PowerReading reading);

// The stagePrefs script call.
std::string prefs_js(bool saver, bool over_fullscreen);

}  // namespace bw::stage
