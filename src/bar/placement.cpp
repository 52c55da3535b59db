/*
 * Works out where the bar goes and puts it there. place_team_bar takes the last request, reads the
 * screens, settles on a centre and lets bar_frame turn these into a frame, which it records and
 * hands to the shell. Pixel values from the window system are divided by a scale on the way in, so
 * the arithmetic after that is in logical points. bar_frame and nearest_screen touch neither
 * windows nor files, and a missing or unusable bar-place.json just leaves the dock's default
 * centre.
 */
#include "bar/placement.h"

#include <algorithm>
#include <cmath>

#include "util/files.h"
#include "util/json.h"

namespace bw::bar {

namespace {

using platform::PointD;

double usable_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1; }

Rect divided(const platform::RectI& r, double scale) {
  const double s = usable_scale(scale);
  return {static_cast<double>(r.x) / s, static_cast<double>(r.y) / s,
          static_cast<double>(r.width) / s, static_cast<double>(r.height) / s};
}

bool usable(const Rect& r) { return r.w > 0 && r.h > 0; }

// Any word but the first three means bottom. On a work area at y 25 with height 875 the bottom
// centre is y 847; a bar 82 thick then ends 12 points above the edge.
PointD dock_centre(std::string_view dock, const Rect& a) {
  if (dock == "top") return {a.x + a.w / 2, a.y + kDockInset};
  if (dock == "left") return {a.x + kDockInset, a.y + a.h / 2};
  if (dock == "right") return {a.x + a.w - kDockInset, a.y + a.h / 2};
  return {a.x + a.w / 2, a.y + a.h - kDockInset};
}

}  // namespace

bool is_dock_word(std::string_view dock) {
  return dock == "top" || dock == "left" || dock == "right" || dock == "bottom";
}

ScreenList screen_work_areas(platform::Desktop& desktop) {
  ScreenList out;
  auto monitors = desktop.monitors();
  if (!monitors) return out;
  for (const auto& m : *monitors) out.areas.push_back(divided(m.work_area, m.scale));
  auto primary = desktop.primary_monitor();
  if (primary && *primary) {
    // Both sides go through the same division, so an exact comparison of doubles can find the
    // match. With no match primary stays 0.
    const Rect p = divided((*primary)->work_area, (*primary)->scale);
    auto it = std::find(out.areas.begin(), out.areas.end(), p);
    if (it != out.areas.end()) out.primary = static_cast<size_t>(it - out.areas.begin());
  }
  return out;
}

std::optional<Rect> window_logical_frame(platform::Shell& shell, const std::string& label) {
  auto position = shell.outer_position(label);
  auto size = shell.outer_size(label);
  auto scale = shell.scale_factor(label);
  if (!position || !size || !scale) return std::nullopt;
  const double s = usable_scale(*scale);
  return Rect{static_cast<double>(position->x) / s, static_cast<double>(position->y) / s,
              size->width / s, size->height / s};
}

std::optional<PointD> window_centre(platform::Shell& shell, const std::string& label) {
  auto frame = window_logical_frame(shell, label);
  if (!frame) return std::nullopt;
  return PointD{frame->x + frame->w / 2, frame->y + frame->h / 2};
}

std::optional<size_t> nearest_screen(const std::vector<Rect>& areas, double px, double py) {
  std::optional<size_t> best;
  double best_d = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    const Rect& a = areas[i];
    if (!usable(a)) continue;
    // The gap to the nearer edge, or 0 inside: for an area from 0 to 1440, px 1500 gives
    // max(-1500, 60, 0) = 60.
    const double dx = std::max({a.x - px, px - (a.x + a.w), 0.0});
    const double dy = std::max({a.y - py, py - (a.y + a.h), 0.0});
    const double d = dx * dx + dy * dy;
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

std::expected<Rect, std::string> bar_frame(const core::BarPlacement& request,
                                           const ScreenList& screens,
                                           std::optional<PointD> centre) {
  std::optional<size_t> index;
  // A centre picks the screen it lies on or is nearest to, so a dragged bar stays on the screen it
  // was left on. With no centre and a primary without a usable size, the screen nearest the origin
  // serves.
  if (centre) {
    index = nearest_screen(screens.areas, centre->x, centre->y);
  } else if (screens.primary < screens.areas.size() && usable(screens.areas[screens.primary])) {
    index = screens.primary;
  } else {
    index = nearest_screen(screens.areas, 0, 0);
  }
  if (!index) return std::unexpected(std::string(kNoScreen));
  const Rect& a = screens.areas[*index];
  const std::string dock = request.dock.value_or("bottom");

  const bool upright = dock == "left" || dock == "right";
  const double thick = request.thick;
  // A thickness of 64 gives 82 with the margin; NaN or anything outside 64 to 200 gives 82 too.
  const double thickness = thick >= 64 && thick <= 200 ? thick + kGlassMargin : kMinSide;
  // Infinity and NaN count as the longest. 682 becomes 700, which a work area 600 wide cuts to 576
  // for a bar lying flat.
  const double length = std::isfinite(request.length)
                            ? std::clamp(request.length, kMinLength, kMaxLength) + kGlassMargin
                            : kMaxLength + kGlassMargin;
  Rect out;
  if (upright) {
    out.w = thickness;
    out.h = std::min(length, std::max(a.h - kScreenMargin, kMinSide));
  } else {
    out.w = std::min(length, std::max(a.w - kScreenMargin, kMinSide));
    out.h = thickness;
  }
  // Half the size is taken off the centre and the result held inside the area: on one from 0 to
  // 1440, a bar 700 wide centred at 1300 would start at 950 but is moved back to 740.
  const PointD c = centre ? *centre : dock_centre(dock, a);
  // The lower bound wins: a bar larger than the work area lines up with its left or top edge.
  out.x = std::max(std::min(c.x - out.w / 2, a.x + a.w - out.w), a.x);
  out.y = std::max(std::min(c.y - out.h / 2, a.y + a.h - out.h), a.y);
  return out;
}

std::optional<std::filesystem::path> bar_place_json_path(const core::Config& config) {
  if (config.data_dir.empty()) return std::nullopt;
  return config.data_dir / "bar-place.json";
}

std::optional<PointD> parse_bar_place(std::string_view text) {
  auto parsed = util::parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const util::Json& v = *parsed;
  auto x = v.find("x");
  auto y = v.find("y");
  if (x == v.end() || y == v.end() || !x->is_number() || !y->is_number()) return std::nullopt;
  const double cx = x->get<double>();
  const double cy = y->get<double>();
  if (!std::isfinite(cx) || !std::isfinite(cy)) return std::nullopt;
  return PointD{cx, cy};
}

std::optional<PointD> load_bar_place(const core::Config& config) {
  auto path = bar_place_json_path(config);
  if (!path) return std::nullopt;
  auto text = util::read_state_file(*path, 1024 * 1024, "the bar opens in its first place");
  if (!text) return std::nullopt;
  return parse_bar_place(*text);
}

void save_bar_place(const core::Config& config, PointD centre) {
  auto path = bar_place_json_path(config);
  if (!path) return;
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  util::Json doc = util::Json::object();
  // A number that is not finite is written as null, which parse_bar_place turns down, so it reads
  // back as no place.
  doc["x"] = std::isfinite(centre.x) ? util::Json(centre.x) : util::Json(nullptr);
  doc["y"] = std::isfinite(centre.y) ? util::Json(centre.y) : util::Json(nullptr);
  (void)util::write_file_atomic(*path, util::dump_compact(doc));
}

std::expected<void, std::string> place_team_bar(core::App& app, const std::string& label,
                                                std::optional<PointD> centre, bool save) {
  const core::BarPlacement request = app.bar.placement.get();
  // Without a dock there has been no request yet: this is a success with nothing touched.
  if (!request.dock) return {};
  const ScreenList screens = screen_work_areas(app.desktop);
  if (!centre) centre = app.bar.saved_centre.get([&app] { return load_bar_place(app.config); });
  auto frame = bar_frame(request, screens, centre);
  if (!frame) return std::unexpected(frame.error());
  if (save) {
    // The centre kept is that of the clamped frame, not the one asked for: the 1300 in bar_frame's
    // example is saved as 1090.
    const PointD saved{frame->x + frame->w / 2, frame->y + frame->h / 2};
    app.bar.saved_centre.set(saved);
    save_bar_place(app.config, saved);
  }
  // Recorded before the shell is told, so on_team_window_event can take the resulting Moved events
  // for the program's own.
  app.bar.last_placed.set({true, frame->x, frame->y});
  if (auto sized = app.shell.set_size(label, {frame->w, frame->h}); !sized)
    return std::unexpected(sized.error());
  if (auto moved = app.shell.set_position(label, {frame->x, frame->y}); !moved)
    return std::unexpected(moved.error());
  return {};
}

}  // namespace bw::bar
