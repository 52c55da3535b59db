/*
 * Moves the stay-off settings between JSON, memory and stay-off.json, and works out from them
 * whether a listed app is in front and whether the battery saver is on. Input of the wrong shape
 * falls back to defaults instead of failing, and names are cleaned and capped as they are parsed.
 * A changed setting is compared with the current one, saved if there is a data directory, then
 * made current. The power and front-app answers keep no state here, so the caller passes in the
 * last reading or answer.
 */
#include "stage/stay_off.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <mutex>
#include <system_error>

#include "stage/window_facts.h"
#include "util/failure_line.h"
#include "util/files.h"

namespace bw::stage {

namespace {

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  int32_t i = 0;
  const auto n = static_cast<int32_t>(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  while (i < n) {
    UChar32 c;
    // U8_NEXT moves i past what it read and gives a negative c for malformed bytes, so the loop
    // needs no step of its own.
    U8_NEXT(s, i, n, c);
    out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
  }
  return out;
}

std::string utf8(const std::u32string& cps) {
  std::string out;
  for (char32_t c : cps) {
    uint8_t buf[4];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, 4, static_cast<UChar32>(c), error);
    // U8_APPEND sets the error for a value that has no UTF-8 form, such as a surrogate; that one
    // is left out and the rest is kept.
    if (!error) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  }
  return out;
}

std::u32string trimmed(const std::u32string& s) {
  size_t b = 0, e = s.size();
  while (b < e && u_isUWhiteSpace(static_cast<UChar32>(s[b]))) ++b;
  while (e > b && u_isUWhiteSpace(static_cast<UChar32>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool is_control(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

BatteryMode parse_battery(const util::Json& v) {
  if (!v.is_string()) return BatteryMode::Auto;
  const auto& s = v.get_ref<const std::string&>();
  if (s == "on") return BatteryMode::On;
  if (s == "off") return BatteryMode::Off;
  return BatteryMode::Auto;
}

// Only a JSON true counts: a missing key, a 1 or the string "true" reads as false.
bool bool_member(const util::Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::string_view battery_word(BatteryMode mode) {
  switch (mode) {
    case BatteryMode::On:
      return "on";
    case BatteryMode::Off:
      return "off";
    case BatteryMode::Auto:
      break;
  }
  return "auto";
}

std::string clean_app_name(std::string_view name) {
  std::u32string kept;
  // Trimming first keeps leading spaces from using up the limit. The second trim is needed because
  // dropping a control character or cutting at the limit can leave a space at the end: "ab",
  // space, U+0001 becomes "ab".
  for (char32_t c : trimmed(code_points(name))) {
    if (is_control(c)) continue;
    // The limit counts code points, not bytes, so a character is never cut in half and the result
    // can be up to 256 bytes long.
    if (kept.size() == kMaxAppNameChars) break;
    kept.push_back(c);
  }
  return utf8(trimmed(kept));
}

std::string app_name_key(std::string_view name) {
  const std::string t = utf8(trimmed(code_points(name)));
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), static_cast<int32_t>(t.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

StayOff parse_stay_off(const util::Json& value) {
  StayOff out;
  if (!value.is_object()) return out;
  if (auto it = value.find("battery"); it != value.end()) out.battery = parse_battery(*it);
  auto so = value.find("stayOff");
  if (so == value.end() || !so->is_object()) return out;
  out.over_fullscreen = bool_member(*so, "overFullscreen");
  out.hide_from_shares = bool_member(*so, "hideFromShares");
  auto apps = so->find("apps");
  if (apps == so->end() || !apps->is_array()) return out;
  for (const auto& item : *apps) {
    // The cap counts names kept, so non-strings, empty names and duplicates do not use up places.
    if (out.apps.size() == kMaxStayOffApps) break;
    if (!item.is_string()) continue;
    std::string name = clean_app_name(item.get_ref<const std::string&>());
    if (name.empty()) continue;
    bool seen = false;
    // Duplicates are found by exact text, so "Foo" and "foo" both stay in the list; front_listed
    // ignores the difference.
    for (const auto& kept : out.apps) seen = seen || kept == name;
    if (!seen) out.apps.push_back(std::move(name));
  }
  return out;
}

util::Json stay_off_json(const StayOff& prefs) {
  // The keys and the battery word must match what parse_stay_off reads, or a saved setting would
  // come back as its default.
  return util::Json{{"battery", std::string(battery_word(prefs.battery))},
                    {"stayOff",
                     {{"apps", prefs.apps},
                      {"hideFromShares", prefs.hide_from_shares},
                      {"overFullscreen", prefs.over_fullscreen}}}};
}

std::optional<std::filesystem::path> stay_off_json_path(const core::Config& config) {
  if (config.data_dir.empty()) return std::nullopt;
  return config.data_dir / "stay-off.json";
}

std::optional<StayOff> read_stay_off_file(const std::filesystem::path& path) {
  auto text = util::read_state_file(path, 1024 * 1024, "the stay-off settings are the defaults");
  if (!text) return std::nullopt;
  auto json = util::parse_json(*text);
  if (!json) return std::nullopt;
  // Valid JSON of another shape still gives an answer, the defaults, rather than nullopt.
  return parse_stay_off(*json);
}

std::expected<void, std::string> write_stay_off_file(const std::filesystem::path& path,
                                                     const StayOff& prefs) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return util::write_file_atomic(path, util::dump_compact(stay_off_json(prefs)));
}

bool apply_stay_off_prefs(core::App& app, const StayOff& next) {
  // Unchanged settings stop here, so sending the same ones again costs no disk write.
  if (next == app.stage.stay_off.get()) return false;
  if (auto path = stay_off_json_path(app.config)) {
    // The change still holds for this run; the user hears once that it will not outlast it.
    static util::FailureLine save_failed;
    if (auto saved = write_stay_off_file(*path, next); saved)
      save_failed.succeeded();
    else
      save_failed.failed("cannot save the stay-off settings, the change is lost at restart: " +
                         saved.error());
  }
  // Reached whether or not the save worked, and also when there is no data directory.
  app.stage.stay_off.set(next);
  return true;
}

bool front_listed(platform::Desktop& desktop, const StayOff& prefs, bool previous) {
  if (prefs.apps.empty()) return false;
  const int64_t pid = frontmost_app_pid(desktop);
  // Keeping the last answer stops the pets from flipping between hidden and shown when a click
  // briefly brings this program forward.
  if (pid <= 0 || pid == own_pid()) return previous;
  for (const auto& w : list_other_windows(desktop, kPerchListOptions)) {
    // The desktop gives the front app only as a process id, so its name is taken from its first
    // window that has one.
    if (w.pid != pid || w.owner_name.empty()) continue;
    const std::string key = app_name_key(w.owner_name);
    for (const auto& app : prefs.apps)
      if (app_name_key(app) == key) return true;
    // That first named window settles it; the app's other windows are not looked at.
    return false;
  }
  return false;
}

PowerReading power_reading_from(std::string_view source) {
  if (source == "AC Power" || source == "UPS Power") return PowerReading::Mains;
  if (source == "Battery Power") return PowerReading::Battery;
  return PowerReading::Unknown;
}

bool power_read_due(BatteryMode mode, uint64_t tick, PowerReading current) {
  if (mode != BatteryMode::Auto) return false;
  // Tick 0 is due. Tick 40 is due only while the reading is Unknown, and tick 100 is due whatever
  // the reading.
  return tick % 100 == 0 || (tick % 20 == 0 && current == PowerReading::Unknown);
}

bool saver_on(BatteryMode mode, PowerReading reading) {
  switch (mode) {
    case BatteryMode::On:
      return true;
    case BatteryMode::Off:
      return false;
    case BatteryMode::Auto:
      break;
  }
  // On Auto an Unknown reading leaves the saver off.
  return reading == PowerReading::Battery;
}

std::string prefs_js(bool saver, bool over_fullscreen) {
  // The test before the call makes the script do nothing on a page that has not defined stagePrefs
  // yet.
  std::string out = "window.stagePrefs && stagePrefs({\"saver\":";
  out += saver ? "true" : "false";
  out += ",\"overFullscreen\":";
  out += over_fullscreen ? "true" : "false";
  out += "})";
  return out;
}

}  // namespace bw::stage
