// Prints the real desktop's facts as JSON lines, one answer per command read on stdin.
// Commands: monitors, pointer, idle, windows, front, power, dark, watch, activate PID,
// perches, fullscreen (the primary screen), stayoff JSON, front_listed, quit.
// A workspace change after "watch" prints {"event":"workspace"}.
#include <glib.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/x11/x11_desktop.h"
#include "stage/stay_off.h"
#include "stage/window_facts.h"
#include "util/json.h"

namespace {

using bw::util::Json;
namespace platform = bw::platform;
namespace stage = bw::stage;

// Answers are written on the reader thread and workspace events from the callback handed to the
// desktop, so both take this lock to keep their lines from mixing.
std::mutex g_out_mu;

// std::endl flushes after each value, so a process reading through a pipe gets the answer before
// it sends its next command.
void emit(const Json& value) {
  std::lock_guard lock(g_out_mu);
  std::cout << bw::util::dump_compact(value) << std::endl;
}

Json window_json(const platform::WindowInfo& w) {
  return {{"number", w.number},
          {"pid", w.pid},
          {"layer", w.layer},
          {"alpha", w.alpha},
          {"owner", w.owner_name},
          {"path", w.owner_path},
          {"x", w.x},
          {"y", w.y},
          {"width", w.width},
          {"height", w.height},
          {"fullScreen", w.full_screen}};
}

// Rectangles become arrays in the order x, y, width, height: four plain numbers in braces make a
// JSON array, while the outer list of name and value pairs makes an object.
Json monitor_json(const platform::Monitor& m) {
  auto rect = [](const platform::RectI& r) { return Json{r.x, r.y, r.width, r.height}; };
  return {{"name", m.name},
          {"frame", rect(m.frame)},
          {"workArea", rect(m.work_area)},
          {"scale", m.scale},
          {"primary", m.primary}};
}

std::optional<stage::ScreenGeometry> primary_geometry(platform::Desktop& desktop) {
  auto primary = desktop.primary_monitor();
  // Two layers are unwrapped: the query itself may give nothing, or it may succeed and hold no
  // monitor. Both end as nullopt.
  if (!primary || !*primary) return std::nullopt;
  const auto& m = **primary;
  return stage::ScreenGeometry{.x = double(m.frame.x),
                               .y = double(m.frame.y),
                               .w = double(m.frame.width),
                               .h = double(m.frame.height),
                               .wa_x = double(m.work_area.x),
                               .wa_y = double(m.work_area.y),
                               .wa_w = double(m.work_area.width),
                               .wa_h = double(m.work_area.height),
                               .scale = m.scale};
}

// The stay-off settings the last "stayoff" command set; "front_listed" tests against them.
stage::StayOff stay_off;

Json answer(platform::Desktop& desktop, const std::string& cmd, const std::string& rest) {
  Json out{{"cmd", cmd}};
  if (cmd == "monitors") {
    auto all = desktop.monitors();
    // Set before the query is looked at, so a failed query still answers with an empty array.
    out["monitors"] = Json::array();
    if (all)
      for (const auto& m : *all) out["monitors"].push_back(monitor_json(m));
  } else if (cmd == "pointer") {
    auto p = desktop.pointer();
    // Left out altogether when the position is unknown, unlike the idle times below, which are
    // then null.
    if (p) out["pointer"] = {p->x, p->y};
    const auto b = desktop.buttons();
    out["left"] = b.left;
    out["right"] = b.right;
  } else if (cmd == "idle") {
    auto input = desktop.seconds_since_input();
    auto key = desktop.seconds_since_key();
    out["input"] = input ? Json(*input) : Json();
    out["key"] = key ? Json(*key) : Json();
  } else if (cmd == "windows") {
    out["windows"] = Json::array();
    for (const auto& w : desktop.windows()) out["windows"].push_back(window_json(w));
  } else if (cmd == "front") {
    out["pid"] = desktop.frontmost_app_pid();
  } else if (cmd == "power") {
    out["power"] = desktop.power_source();
  } else if (cmd == "dark") {
    auto dark = desktop.dark_mode();
    out["dark"] = dark ? Json(*dark) : Json();
  } else if (cmd == "watch") {
    // The callback captures nothing, so it stays valid after this call returns. The command's own
    // answer holds just its name.
    desktop.watch_workspace([] { emit({{"event", "workspace"}}); });
  } else if (cmd == "activate") {
    // std::stoll throws when the PID is absent or not a number, and the reader loop turns that
    // into an error line.
    out["ok"] = desktop.activate_app(std::stoll(rest));
  } else if (cmd == "perches") {
    out["rows"] = Json::array();
    for (const auto& r : stage::perches_on_main_display(desktop))
      out["rows"].push_back({r.number, r.x0, r.y0, r.x1, r.y1});
    // The perches are asked for a second time here, so the two lists can differ if a window moves
    // in between. With no primary monitor this one stays empty.
    out["screenRows"] = Json::array();
    if (auto g = primary_geometry(desktop))
      for (const auto& r : stage::perches_for_screen(stage::perches_on_main_display(desktop), *g))
        out["screenRows"].push_back({r.id, r.x0, r.x1, r.top, r.bottom});
  } else if (cmd == "fullscreen") {
    auto full = stage::screen_in_full_screen_space(desktop, primary_geometry(desktop));
    out["fullScreen"] = full ? Json(*full) : Json();
  } else if (cmd == "stayoff") {
    // Text that does not parse is passed on as null, and the result replaces the earlier settings
    // whole. Only the reader thread touches stay_off, so it has no lock.
    auto value = bw::util::parse_json(rest);
    stay_off = stage::parse_stay_off(value ? *value : Json());
    out["apps"] = stay_off.apps;
  } else if (cmd == "front_listed") {
    out["listed"] = stage::front_listed(desktop, stay_off, false);
  } else {
    out["error"] = "unknown command";
  }
  return out;
}

}  // namespace

int main() {
  auto desktop = platform::x11::make_x11_desktop();
  if (!desktop) {
    emit({{"error", "no display"}});
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // getline blocks, so stdin gets its own thread while the main thread runs the GLib loop.
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream in(line);
      std::string cmd, rest;
      in >> cmd;
      // Takes the remainder of the line with its inner spaces, which the JSON after "stayoff"
      // needs. "activate  1234" gives "activate" and "1234"; a bare "monitors" leaves rest empty.
      std::getline(in >> std::ws, rest);
      if (cmd == "quit") break;
      if (cmd.empty()) continue;
      // An exception leaving the thread's function would end the whole process, so it becomes an
      // answer and reading goes on.
      try {
        emit(answer(*desktop, cmd, rest));
      } catch (const std::exception& e) {
        emit({{"cmd", cmd}, {"error", e.what()}});
      }
    }
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  // The thread uses loop and desktop by reference, so it must have ended before either is
  // released.
  reader.join();
  g_main_loop_unref(loop);
  return 0;
}
