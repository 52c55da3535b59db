// The bar window's frame: from the page's request (dock, length, thickness), the screens' work
// areas and a centre (given, remembered or the dock's default) to a size and a top-left inside
// one screen's work area. Also the remembered centre's file, bar-place.json.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "platform/types.h"

namespace bw::bar {

inline constexpr double kMinLength = 280;
inline constexpr double kMaxLength = 682;
inline constexpr double kDefaultThick = 64;
// The page's glass inset, 9 points on each side.
inline constexpr double kGlassMargin = 18;
// Along the screen the bar keeps this much of the work area free, and is never shorter than
// kMinSide.
inline constexpr double kScreenMargin = 24;
inline constexpr double kMinSide = 82;
// The default centre lies this far in from the docked edge.
inline constexpr double kDockInset = 53;
inline constexpr std::string_view kNoScreen = "no screen";

// Logical points, desktop space (origin top-left, y down).
struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const Rect&) const = default;
};

struct ScreenList {
  std::vector<Rect> areas;  // one work area per monitor, in the window system's order
  size_t primary = 0;
};

bool is_dock_word(std::string_view dock);

// Every monitor's work area divided by its scale (not a positive finite number counts as 1);
// primary is the first entry equal to the primary's work area, else 0. Empty when unreadable.
ScreenList screen_work_areas(platform::Desktop& desktop);

// The window's outer frame divided by its scale; none when any part cannot be read.
std::optional<Rect> window_logical_frame(platform::Shell& shell, const std::string& label);
std::optional<platform::PointD> window_centre(platform::Shell& shell, const std::string& label);

// The first usable screen (w > 0, h > 0) nearest the point; ties keep the earlier one.
std::optional<size_t> nearest_screen(const std::vector<Rect>& areas, double px, double py);

// The bar's frame for a request on `screens`, around `centre` when given, else around the
// dock's default place on the primary screen. Fails with "no screen".
std::expected<Rect, std::string> bar_frame(const core::BarPlacement& request,
                                           const ScreenList& screens,
                                           std::optional<platform::PointD> centre);

// bar-place.json in the app data directory; none without one.
std::optional<std::filesystem::path> bar_place_json_path(const core::Config& config);
// The centre a bar-place.json text holds; none unless it is an object with finite numbers
// "x" and "y".
std::optional<platform::PointD> parse_bar_place(std::string_view text);
std::optional<platform::PointD> load_bar_place(const core::Config& config);
// Writes {"x", "y"} through bar-place.json.tmp and a rename; failures are dropped.
void save_bar_place(const core::Config& config, platform::PointD centre);

// [main] Sizes and places the bar window `label` from the last request, around `centre` (or
// the remembered one, or the dock's default); with `save` the new centre is remembered and
// written. Nothing is placed before the page's first request.
std::expected<void, std::string> place_team_bar(core::App& app, const std::string& label,
                                                std::optional<platform::PointD> centre, bool save);

}  // namespace bw::bar
