// The script calls the stage loop evaluates in a stage page: each a short text built only from
// numbers and fixed words, guarded so a page without the function ignores it. Also what the
// loop knows of a stage window's screen (its geometry and seams) and the rule that a call is
// evaluated only when its text changed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "platform/types.h"
#include "stage/geometry.h"
#include "stage/window_facts.h"
#include "stage/window_state.h"

namespace bw::stage {

// Fixed notation with one digit after the point, correctly rounded from the binary value with
// ties to even ("0.2" for 0.25, "-0.0" for negative zero); nullopt for NaN and infinities, and
// a call that needs such a number is not sent.
std::optional<std::string> fmt_num(double v);

// fmt_num of each number, joined by ","; nullopt when any one is not finite.
std::optional<std::string> fmt_nums(std::span<const double> values);

// window.stageCast && stageCast(["id",...]): only ROSTER ids, in the given order.
std::string stage_cast_script(std::span<const std::string> ids);

// window.stageScreen && stageScreen({w,h,floor,menu,left,right,seamL,seamR}) in stage points;
// nullopt when the screen has no positive finite size.
std::optional<std::string> stage_screen_script(const ScreenGeometry& g);

// window.stageWindows && stageWindows([{"id":..,"x0":..,"x1":..,"top":..,"bottom":..,"app":""}]);
// a row with a value that is not finite is left out.
std::string stage_windows_script(std::span<const PerchRow> rows);

// window.stagePointer && stagePointer(x,y,b); nullopt when x or y is not finite.
std::optional<std::string> stage_pointer_script(bool left_down, double x, double y);

// The seconds sent for idle and key times: whole milliseconds (clamped to 0 .. 2^32 - 1);
// nullopt when the system's value is not finite or is negative.
std::optional<double> input_seconds(std::optional<double> seconds);

// window.stageIdle && stageIdle(s) and window.stageKeys && stageKeys(s), from the system's
// seconds; nullopt when nothing is to be sent.
std::optional<std::string> stage_idle_script(std::optional<double> seconds);
std::optional<std::string> stage_keys_script(std::optional<double> seconds);

// window.stageDark && stageDark(true|false).
std::string stage_dark_script(bool dark);

// window.stageMenuClose && stageMenuClose([x0,x1,y0,y1]) with each number in its shortest
// exact form (an integral value keeps ".0"), null for one that is not finite.
std::string stage_menu_close_script(const Box& box);

inline constexpr std::string_view STAGE_LET_GO_SCRIPT = "window.stageLetGo && stageLetGo()";

// [posted] Tells the page of `label` that the held pet was let go.
void stage_let_go(platform::Shell& shell, const std::string& label);

// Evaluates `text` in the page of `label` unless it equals `last`; then `last` holds `text`
// (even when the evaluation fails). Answers whether it was sent.
bool eval_if_changed(platform::Shell& shell, const std::string& label, std::string& last,
                     const std::string& text);

// [blocks] The window `label`'s inner frame and scale, the work area of `monitor` and its seams
// (another monitor within one point of its left or right edge, overlapping it vertically);
// nullopt when a window read fails.
std::optional<ScreenGeometry> stage_screen_geometry(core::App& app, const std::string& label,
                                                    const platform::Monitor& monitor);

// The seams of `monitor` among `monitors` (each measured in its own points).
std::pair<bool, bool> monitor_seams(const platform::Monitor& monitor,
                                    std::span<const platform::Monitor> monitors);

// The primary monitor's key; nullopt when it cannot be read or there is none.
std::optional<MonitorKey> primary_monitor_key(core::App& app);

}  // namespace bw::stage
