/*
 * Builds the script calls for a stage page and gathers the screen facts one of them needs. Numbers
 * mostly go through fmt_num, whose nullopt makes the caller give up the call or leave out the row;
 * the menu-close call writes null instead. stage_screen_geometry reads the window on the main
 * thread and adds the work area and seams, in the form stage_screen_script converts to points.
 * eval_if_changed evaluates a text only when it differs from the last one.
 */
#include "stage/script_calls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "pets/roster.h"
#include "util/numbers.h"

namespace bw::stage {

namespace {

void append_num_or_null_shortest(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view text(buf, ec == std::errc{} ? static_cast<size_t>(end - buf) : 0);
  // The shortest form of 12 is "12", which becomes "12.0" below; 1e+30 already has an exponent and
  // stays as it is.
  out += text;
  // A whole number keeps its ".0", as a JSON writer of floats would.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

std::optional<std::string> seconds_script(std::string_view head, std::optional<double> seconds) {
  auto s = input_seconds(seconds);
  if (!s) return std::nullopt;
  auto text = fmt_num(*s);
  if (!text) return std::nullopt;
  std::string out(head);
  out += *text;
  out += ')';
  return out;
}

// A window number from a row's id: truncated toward zero into the 64-bit range.
int64_t window_number(double id) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Converting a double outside the 64-bit range is undefined, so both ends are caught first. The
  // test is >= because 2^63 itself is one past the largest int64_t.
  if (id >= kLimit) return std::numeric_limits<int64_t>::max();
  if (id <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(id);
}

}  // namespace

std::optional<std::string> fmt_num(double v) {
  // to_chars would write "inf" or "nan" here without reporting an error, so these are turned away
  // first.
  if (!std::isfinite(v)) return std::nullopt;
  // Fixed notation of a double needs at most 309 integer digits.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  if (ec != std::errc{}) return std::nullopt;
  return std::string(buf, end);
}

// An empty span gives an empty string, not nullopt.
std::optional<std::string> fmt_nums(std::span<const double> values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    auto text = fmt_num(values[i]);
    if (!text) return std::nullopt;
    if (i) out += ',';
    out += *text;
  }
  return out;
}

std::string stage_cast_script(std::span<const std::string> ids) {
  std::string out = "window.stageCast && stageCast([";
  bool first = true;
  for (const auto& id : ids) {
    // Ids missing from the roster are dropped, which is also what allows the rest to be quoted
    // without escaping.
    if (!pets::find_roster_pet(id)) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    out += id;  // roster ids are lower-case letters, digits and "-"
    out += '"';
  }
  out += "])";
  return out;
}

std::optional<std::string> stage_screen_script(const ScreenGeometry& g) {
  const double s = util::normalised_scale(g.scale);
  const double W = g.w / s;
  const double H = g.h / s;
  // Besides refusing an empty screen, this keeps the upper bounds of the clamps below above zero;
  // std::clamp is undefined when its bounds are reversed.
  if (!std::isfinite(W) || !(W > 0) || !std::isfinite(H) || !(H > 0)) return std::nullopt;
  // The strip between the work area's bottom and the window's bottom, in points. With y 0, h 1600,
  // a work area from 50 to 1520 and a divisor of 2, floor is (1600 - 1520) / 2 = 40 and menu is 50
  // / 2 = 25.
  const double floor = std::clamp((g.y + g.h - (g.wa_y + g.wa_h)) / s, 0.0, H);
  const double menu = std::clamp((g.wa_y - g.y) / s, 0.0, H);
  // left and right are both measured from the window's left edge, so right is a position, not a
  // margin.
  const double left = std::clamp((g.wa_x - g.x) / s, 0.0, W);
  const double right = std::clamp((g.wa_x + g.wa_w - g.x) / s, 0.0, W);
  // std::clamp passes a NaN through; such a screen sends nothing.
  const double nums[] = {W, H, floor, menu, left, right};
  std::string text[6];
  for (size_t i = 0; i < 6; ++i) {
    auto t = fmt_num(nums[i]);
    if (!t) return std::nullopt;
    text[i] = std::move(*t);
  }
  std::string out = "window.stageScreen && stageScreen({w:";
  out += text[0];
  out += ",h:";
  out += text[1];
  out += ",floor:";
  out += text[2];
  out += ",menu:";
  out += text[3];
  out += ",left:";
  out += text[4];
  out += ",right:";
  out += text[5];
  out += ",seamL:";
  out += g.seamL ? '1' : '0';
  out += ",seamR:";
  out += g.seamR ? '1' : '0';
  out += "})";
  return out;
}

std::string stage_windows_script(std::span<const PerchRow> rows) {
  std::string out = "window.stageWindows && stageWindows([";
  bool first = true;
  for (const auto& r : rows) {
    if (!std::isfinite(r.id)) continue;
    // All four coordinates are formatted before anything is added to `out`, so a skipped row
    // leaves no half-written object or stray comma.
    const double coords[] = {r.x0, r.x1, r.top, r.bottom};
    std::string text[4];
    bool ok = true;
    for (size_t i = 0; i < 4 && ok; ++i) {
      auto t = fmt_num(coords[i]);
      ok = t.has_value();
      if (ok) text[i] = std::move(*t);
    }
    if (!ok) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"id\":";
    out += std::to_string(window_number(r.id));
    out += ",\"x0\":";
    out += text[0];
    out += ",\"x1\":";
    out += text[1];
    out += ",\"top\":";
    out += text[2];
    out += ",\"bottom\":";
    out += text[3];
    out += ",\"app\":\"\"}";
  }
  out += "])";
  return out;
}

std::optional<std::string> stage_pointer_script(bool left_down, double x, double y) {
  auto tx = fmt_num(x);
  auto ty = fmt_num(y);
  if (!tx || !ty) return std::nullopt;
  std::string out = "window.stagePointer && stagePointer(";
  out += *tx;
  out += ',';
  out += *ty;
  out += left_down ? ",1)" : ",0)";
  return out;
}

std::optional<double> input_seconds(std::optional<double> seconds) {
  // Negative values must be refused before the unsigned conversion below, which is undefined for
  // them.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
  const double ms = std::min(*seconds * 1000.0, 4294967295.0);
  // The cap is the largest uint32_t, and the cast drops the fraction of a millisecond: 1.2345 s is
  // 1234.5 ms, then 1234, then 1.234. The script text is coarser still, as fmt_num prints that as
  // "1.2".
  return static_cast<double>(static_cast<uint32_t>(ms)) / 1000.0;
}

std::optional<std::string> stage_idle_script(std::optional<double> seconds) {
  return seconds_script("window.stageIdle && stageIdle(", seconds);
}

std::optional<std::string> stage_keys_script(std::optional<double> seconds) {
  return seconds_script("window.stageKeys && stageKeys(", seconds);
}

std::string stage_dark_script(bool dark) {
  return dark ? "window.stageDark && stageDark(true)" : "window.stageDark && stageDark(false)";
}

std::string stage_menu_close_script(const Box& box) {
  std::string out = "window.stageMenuClose && stageMenuClose([";
  // The page receives a plain array, so the order x0, x1, y0, y1 matters, and a number that is not
  // finite becomes null to keep the others in their places.
  const double nums[] = {box.x0, box.x1, box.y0, box.y1};
  for (size_t i = 0; i < 4; ++i) {
    if (i) out += ',';
    append_num_or_null_shortest(out, nums[i]);
  }
  out += "])";
  return out;
}

void stage_let_go(platform::Shell& shell, const std::string& label) {
  shell.eval(label, std::string(STAGE_LET_GO_SCRIPT));
}

bool eval_if_changed(platform::Shell& shell, const std::string& label, std::string& last,
                     const std::string& text) {
  // `last` has to belong to one window and one kind of call; sharing it would let one text hide or
  // repeat another. Emptying it makes the next call go out again, for instance to a page that has
  // lost its state.
  if (text == last) return false;
  shell.eval(label, text);
  last = text;
  return true;
}

std::pair<bool, bool> monitor_seams(const platform::Monitor& monitor,
                                    std::span<const platform::Monitor> monitors) {
  const double c = util::normalised_scale(monitor.scale);
  // Each frame is divided by its own monitor's scale, so the edges compared below are in points,
  // not pixels.
  const double L = static_cast<double>(monitor.frame.x) / c;
  const double T = static_cast<double>(monitor.frame.y) / c;
  const double R = L + static_cast<double>(monitor.frame.width) / c;
  const double B = T + static_cast<double>(monitor.frame.height) / c;
  bool seam_l = false;
  bool seam_r = false;
  for (const auto& m : monitors) {
    const double s = util::normalised_scale(m.scale);
    const double qx = static_cast<double>(m.frame.x) / s;
    const double qy = static_cast<double>(m.frame.y) / s;
    const double qw = static_cast<double>(m.frame.width) / s;
    const double qh = static_cast<double>(m.frame.height) / s;
    // The vertical ranges must truly overlap; monitors that meet only at a corner have no seam.
    // `monitor` may itself be in the list: its right edge lies a full width from its left one, so
    // it does not match itself unless it is at most one point wide.
    if (!(B > qy && T < qy + qh)) continue;
    // The one-point tolerance absorbs the fractions left by dividing by the scale. If this monitor
    // starts at 1000, a neighbour ending at 999.5 still counts.
    if (std::abs(qx + qw - L) <= 1) seam_l = true;
    if (std::abs(qx - R) <= 1) seam_r = true;
  }
  return {seam_l, seam_r};
}

std::optional<ScreenGeometry> stage_screen_geometry(core::App& app, const std::string& label,
                                                    const platform::Monitor& monitor) {
  // One trip to the main thread for the three window reads.
  std::optional<std::expected<double, std::string>> scale;
  std::optional<std::expected<platform::PointI, std::string>> pos;
  std::optional<std::expected<platform::SizeU, std::string>> size;
  if (!app.shell.run_and_wait([&] {
        scale = app.shell.scale_factor(label);
        pos = app.shell.inner_position(label);
        size = app.shell.inner_size(label);
      }))
    return std::nullopt;
  // Each value has two layers: the optional is empty if the read never ran, and the expected
  // inside holds an error if it failed. Both must be passed before the double dereferences below.
  if (!scale || !*scale || !pos || !*pos || !size || !*size) return std::nullopt;

  std::vector<platform::Monitor> monitors;
  // If the monitors cannot be listed, the list stays empty and both seams come out false, while
  // the rest of the geometry is still returned.
  if (auto listed = app.desktop.monitors()) monitors = std::move(*listed);
  const auto [seam_l, seam_r] = monitor_seams(monitor, monitors);

  ScreenGeometry g;
  g.x = static_cast<double>((*pos)->x);
  g.y = static_cast<double>((*pos)->y);
  g.w = static_cast<double>((*size)->width);
  g.h = static_cast<double>((*size)->height);
  g.wa_x = static_cast<double>(monitor.work_area.x);
  g.wa_y = static_cast<double>(monitor.work_area.y);
  g.wa_w = static_cast<double>(monitor.work_area.width);
  g.wa_h = static_cast<double>(monitor.work_area.height);
  g.scale = **scale;
  g.seamL = seam_l;
  g.seamR = seam_r;
  return g;
}

std::optional<MonitorKey> primary_monitor_key(core::App& app) {
  auto primary = app.desktop.primary_monitor();
  // The outer test catches a failed read, the inner one a system that reports no primary monitor.
  if (!primary || !*primary) return std::nullopt;
  return monitor_key(**primary);
}

}  // namespace bw::stage
