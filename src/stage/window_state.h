// What each stage window's page has told us: the open pet-menu box, the pets' rectangles for
// click-through, whether a pet is held, whether windows should be read fast, and whether the
// page listens for script calls. Written by the stage messages on the main thread, read every
// tick by the stage loop; each record sits behind a lock held only for short work.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw::stage {

// [x0, x1, y0, y1] in stage points (origin bottom-left, y up), x0 <= x1 and y0 <= y1.
struct Box {
  double x0 = 0;
  double x1 = 0;
  double y0 = 0;
  double y1 = 0;
  bool operator==(const Box&) const = default;
};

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

inline constexpr std::string_view kMainLabel = "stage";
inline constexpr std::string_view kExtraLabels[] = {"stage-1", "stage-2", "stage-3"};

bool is_extra_stage_label(std::string_view label);

// Guard over the main window's state ("stage").
class StageGuard {
 public:
  StageWindowState& state() { return *state_; }
  StageWindowState* operator->() { return state_; }

 private:
  friend StageGuard lock_stage();
  StageGuard(std::unique_lock<std::mutex> lock, StageWindowState& state)
      : lock_(std::move(lock)), state_(&state) {}
  std::unique_lock<std::mutex> lock_;
  StageWindowState* state_;
};

StageGuard lock_stage();

// Runs `fn` on the state of `label` under its lock: the main state for "stage", else the
// table row of that label. False (fn not run) when the label has no state (an extra window
// that is not, or no longer, open).
bool with_stage_state(std::string_view label, const std::function<void(StageWindowState&)>& fn);

// A copy of the state of `label`; nullopt when it has none.
std::optional<StageWindowState> copy_stage_state(std::string_view label);

// A fresh state for a window being built: "stage" is reset in place; an extra label loses
// every row it had and gains one fresh row.
void reset_stage_state(std::string_view label);

// Drops every row of an extra label (its window is closing). Does nothing for "stage".
void remove_stage_state(std::string_view label);

}  // namespace bw::stage
