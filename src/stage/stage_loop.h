// The stage loop: on its own thread for the life of the process it wakes every 50 ms, keeps at
// most 16 pets out, decides which stage windows must exist (one on the primary screen, up to
// three on further screens), builds and closes them, keeps each click-through except over the
// pets and the open pet menu, and feeds each page its screen, other apps' windows and the
// user's input by script calls, each only when its text changed.
//
// It is the only one that builds or closes stage windows; the stage messages only record what
// the pages ask for, and the loop acts on it at its next tick. It never touches a window
// itself: reads wait for the main thread, writes and closes are posted to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "platform/shell.h"
#include "stage/cast.h"
#include "stage/geometry.h"
#include "stage/power_reader.h"
#include "stage/stay_off.h"
#include "stage/window_state.h"
#include "util/thread.h"

namespace bw::stage {

inline constexpr std::chrono::milliseconds STAGE_TICK_MS{50};
// Every 20th tick (1 s): full-screen and stay-off tests, idle and key seconds, dark re-check,
// windows when not polling.
inline constexpr uint64_t SLOW_TICKS = 20;
// Windows every 5th tick (250 ms) while a pet is on or climbing a window.
inline constexpr uint64_t POLL_TICKS = 5;
// The extra-screen list is rebuilt when tick % 40 == 1; geometry re-read when tick % 40 == 0.
inline constexpr uint64_t SCREEN_TICKS = 40;
// The power source every 100th tick (5 s), or every 20th while it is unknown.
inline constexpr uint64_t POWER_TICKS = 100;
inline constexpr size_t MAX_EXTRA_SCREENS = 3;
// Points the pointer must move before it is sent again.
inline constexpr double POINTER_STEP = 0.5;

// The further screens that get a stage window, at most three; only the loop writes and reads
// it, under a lock of its own.
class ExtraScreens {
 public:
  std::vector<MonitorKey> get() const {
    std::lock_guard lock(mu_);
    return keys_;
  }
  void set(std::vector<MonitorKey> keys) {
    std::lock_guard lock(mu_);
    keys_ = std::move(keys);
  }

 private:
  mutable std::mutex mu_;
  std::vector<MonitorKey> keys_;
};

// The further screens among `monitors`: every one with a positive size whose key differs from
// `primary`, sorted by position (x, then y), without a repeat of the one before, the first 3.
std::vector<MonitorKey> extra_screen_keys(const MonitorKey& primary,
                                          std::span<const platform::Monitor> monitors);

// An open pet-menu box as seen on one tick, with the box count seen with it.
struct SeenBox {
  std::optional<Box> box;
  uint64_t count = 0;
  bool operator==(const SeenBox&) const = default;
};

// What the loop last gave one stage window and last saw of it.
struct StageFeed {
  std::optional<MonitorKey> monitor;  // extra windows: the screen it was built for
  std::optional<ScreenGeometry> geometry;
  bool full_screen = false;              // extra windows: the full-screen test of its screen
  bool catching = false;                 // takes the pointer (false = click-through, as when built)
  std::optional<bool> protection;        // content protection last set; none = never set
  std::optional<bool> over_full_screen;  // the window's stay-over-full-screen last set
  bool menu_latch = false;
  std::optional<SeenBox> last_box;
  uint32_t let_go_count = 0;
  std::optional<platform::PointD> last_pointer;
  std::optional<bool> last_button;  // left button sent with the pointer; none = never sent
  std::string last_cast;
  std::string last_screen;
  std::string last_windows;
  std::string last_dark;
  std::string last_prefs;
  std::optional<ScreenGeometry> screen_sent_for;  // the geometry last_screen was made from
  uint64_t ready_seq = 0;                         // the page's "ready" these texts were sent after

  // Everything but the screen (monitor, geometry and full-screen test) back to its start.
  void reset_keeping_screen();
  bool operator==(const StageFeed&) const = default;
};

using Sleeper = std::function<void(std::chrono::milliseconds)>;

class StageLoop {
 public:
  // `sleep` waits STAGE_TICK_MS at the start of every tick (tests pass one that returns);
  // `power_reads` says where the power source is read (tests stepping ticks read inline).
  StageLoop(core::App& app, Cast& cast, Sleeper sleep,
            PowerReads power_reads = PowerReads::OnWorker);

  // Before the first tick: the stay-off settings from stay-off.json and the away list from
  // away.json.
  void start();

  // One tick: sleep, the cap, then every stage window built, closed or fed.
  void tick();

  uint64_t ticks() const { return tick_; }
  const StageFeed& feed(size_t index) const { return feeds_[index]; }
  std::vector<MonitorKey> extra_screens() const { return extra_screens_.get(); }
  bool front_listed_flag() const { return front_listed_; }
  PowerReading power() const { return power_; }
  bool composited() const { return composited_; }

 private:
  struct TickFacts;

  std::vector<MonitorKey> rebuild_extra_screens();
  void check_compositing();
  void tick_extra(size_t k, const TickFacts& facts);
  void tick_main(const TickFacts& facts);
  // Feeds one existing window; answers false when the tick must end at once (the main
  // screen changed and "stage" was closed).
  bool feed_window(size_t index, const TickFacts& facts);
  enum class GeometryStep { Go, Skip, EndTick };
  GeometryStep update_geometry(size_t index);

  core::App& app_;
  Cast& cast_;
  Sleeper sleep_;
  const std::vector<std::string> roster_;
  uint64_t tick_ = 0;
  bool main_full_screen_ = false;
  bool front_listed_ = false;
  PowerReading power_ = PowerReading::Unknown;
  PowerReader power_reader_;
  // Without a compositing manager a transparent window is drawn opaque and would hide the
  // whole screen: no stage window is shown until one runs. Read at the first tick, then
  // once a second; an unknown answer keeps the last one.
  bool composited_ = true;
  bool composited_read_ = false;
  uint64_t seen_generation_ = 0;
  ExtraScreens extra_screens_;
  StageFeed feeds_[4];
};

// Runs the loop for the life of the process; never returns.
[[noreturn]] void stage_loop(core::App& app, Cast& cast);

// The stage thread's body.
[[noreturn]] void stage_thread(core::App& app, Cast& cast);

// Starts a detached thread running a body with the given stack size; false when it cannot.
using ThreadSpawner = std::function<bool(std::function<void()> body, size_t stack_bytes)>;

// Starts the stage thread (2 MiB stack, never joined). Called once, last, by the setup step;
// a failure ("failed to spawn thread") is fatal to it.
platform::Status spawn_stage_thread(core::App& app, Cast& cast,
                                    const ThreadSpawner& spawn = util::spawn_detached);

}  // namespace bw::stage
