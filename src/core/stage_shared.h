// What the stage shares across threads for the life of the process: the user's two switches,
// the main window's build count and screen, the click bookkeeping, the stay-off settings and
// what each stage window's page has told us. The stage loop reads it every tick; the stage
// messages, the bar's commands and the tray menu write it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.h"

namespace bw::core {

// A screen across ticks: a monitor's position, size and scale, compared whole.
struct MonitorKey {
  int64_t x = 0;  // position, physical pixels
  int64_t y = 0;
  int64_t w = 0;  // size, physical pixels
  int64_t h = 0;
  int64_t k = 0;  // round(scale x 1000), half away from zero, saturating, NaN gives 0
  bool operator==(const MonitorKey&) const = default;
};

// [x0, x1, y0, y1] in stage points (origin bottom-left, y up), x0 <= x1 and y0 <= y1.
struct Box {
  double x0 = 0;
  double x1 = 0;
  double y0 = 0;
  double y1 = 0;
  bool operator==(const Box&) const = default;
};

// What one stage window's page has told us: the open pet-menu box, the pets' rectangles for
// click-through, whether a pet is held, whether windows should be read fast, and whether the
// page listens for script calls.
struct StageWindowState {
  std::optional<Box> box;  // the open pet menu; none = no menu open
  std::vector<Box> rects;  // pet bodies and hoops, at most MAX_RECTS
  uint64_t box_count = 0;  // bumped each time a menu box opens
  bool grab = false;       // a pet or a hoop is being held
  bool poll = false;       // a pet is on a window: read the windows fast
  bool ready = false;      // the page listens for script calls
  // Bumped by every "grab" and every "ready": the loop tells a grab or a (re)loaded page that
  // arrived after it took its copy from the one it copied.
  uint64_t grab_seq = 0;
  uint64_t ready_seq = 0;
  bool operator==(const StageWindowState&) const = default;
};

enum class BatteryMode { On, Auto, Off };

// When the pets keep off the screen.
struct StayOff {
  BatteryMode battery = BatteryMode::Auto;
  bool over_fullscreen = false;   // stay on screens that show a full-screen window
  bool hide_from_shares = false;  // keep the stage out of screen shares and recordings
  std::vector<std::string> apps;  // while one of these is in front the stage closes
  bool operator==(const StayOff&) const = default;
};

// Each stage window's state, each record behind a lock held only for short work: the main
// window's always there, an extra window's only while it is open.
class StageWindows {
 public:
  // Holds the main window's lock for as long as it lives.
  class MainGuard {
   public:
    StageWindowState& state() { return *state_; }
    StageWindowState* operator->() { return state_; }

   private:
    friend class StageWindows;
    MainGuard(std::unique_lock<std::mutex> lock, StageWindowState& state)
        : lock_(std::move(lock)), state_(&state) {}
    std::unique_lock<std::mutex> lock_;
    StageWindowState* state_;
  };

  MainGuard lock_main();

  // Runs `fn` on the state of `label` under its lock: the main state for "stage", else the
  // table row of that label. False (fn not run) when the label has no state (an extra window
  // that is not, or no longer, open).
  bool with(std::string_view label, const std::function<void(StageWindowState&)>& fn);

  // A copy of the state of `label`; nullopt when it has none.
  std::optional<StageWindowState> copy(std::string_view label);

  // A fresh state for a window being built: "stage" is reset in place; an extra label loses
  // every row it had and gains one fresh row.
  void reset(std::string_view label);

  // Drops every row of an extra label (its window is closing). Does nothing for "stage".
  void remove(std::string_view label);

 private:
  struct ExtraRow {
    std::string label;
    StageWindowState state;
  };
  std::mutex main_mu_;
  StageWindowState main_;
  std::mutex rows_mu_;
  std::vector<ExtraRow> rows_;
};

struct StageShared {
  // Whether the user wants the pets on screen. Flipped only by the tray menu's "hide" item;
  // read by the stage loop, the tray icon choice and the bar's stage state. Not saved.
  std::atomic<bool> pets_shown{true};
  // Whether every screen gets a stage window (true) or only the main screen. Written only by
  // the main stage page's "screens" message; read by the stage loop. Not saved.
  std::atomic<bool> all_screens{false};
  // Builds of "stage" so far; the stage loop compares it to forget what it sent the old page.
  std::atomic<uint64_t> generation{0};
  // The pid of the app that was in front when the left button last went down on a stage
  // window; 0 = none. Written and swapped on the main thread only.
  std::atomic<int64_t> front_before_click{0};
  // The screen the current "stage" window was built on.
  Guarded<std::optional<MonitorKey>> main_monitor;
  // The current stay-off settings.
  Guarded<StayOff> stay_off;
  StageWindows windows;
};

}  // namespace bw::core
