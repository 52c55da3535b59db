// What the bar keeps across threads for the life of the process: the page's last placement
// request, the remembered centre, the last place the program itself gave the window, the drag
// flags and the hooks its worker threads sleep and start through (tests replace them).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/guarded.h"
#include "platform/types.h"
#include "util/thread.h"

namespace bw::core {

// The page's last `team_place`: no dock until the first one of the run.
struct BarPlacement {
  std::optional<std::string> dock;
  double length = 0;
  double thick = 64;
  bool operator==(const BarPlacement&) const = default;
};

// The last top-left the program gave the bar window, logical points.
struct LastPlaced {
  bool valid = false;
  double x = 0;
  double y = 0;
};

// The remembered centre: loaded from bar-place.json at most once per run.
class SavedCentre {
 public:
  // The centre, loading it with `load` the first time.
  std::optional<platform::PointD> get(
      const std::function<std::optional<platform::PointD>()>& load) {
    std::lock_guard lock(mu_);
    if (!loaded_) {
      centre_ = load();
      loaded_ = true;
    }
    return centre_;
  }
  void set(platform::PointD centre) {
    std::lock_guard lock(mu_);
    centre_ = centre;
    loaded_ = true;
  }

 private:
  std::mutex mu_;
  bool loaded_ = false;
  std::optional<platform::PointD> centre_;
};

struct BarShared {
  Guarded<BarPlacement> placement;
  SavedCentre saved_centre;
  Guarded<LastPlaced> last_placed;
  // A drag or a user move is being settled: placements by the page and the layout watch wait.
  std::atomic<bool> dragging{false};
  // The follow loop runs (at most one at a time).
  std::atomic<bool> following{false};
  // The screen-layout watcher has been started (once per run).
  std::atomic<bool> layout_watch_started{false};
  // Bumped by every drag and user move; an older settle watcher retires when it changes.
  std::atomic<uint64_t> drag_generation{0};
  // How the bar's worker threads sleep and start: real by default, stepped in tests.
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds ms) {
    std::this_thread::sleep_for(ms);
  };
  std::function<bool(std::function<void()>)> spawn = [](std::function<void()> body) {
    return util::spawn_detached(std::move(body));
  };
};

}  // namespace bw::core
