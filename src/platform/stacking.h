// Keeping a window the window manager does not manage above the ones it does: the one
// restack, if any, that puts it back in place after the stacking changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace bw::platform {

// One top-level window of the screen, as the stacking lists it.
struct StackedWindow {
  uint64_t id = 0;
  bool managed = false;      // mapped and the window manager's (not override-redirect)
  bool full_screen = false;  // a managed window holding a full-screen client
  bool operator==(const StackedWindow&) const = default;
};

// Just over or just under the sibling.
enum class StackMode { Over, Under };

struct Restack {
  uint64_t sibling = 0;
  StackMode mode = StackMode::Over;
  bool operator==(const Restack&) const = default;
};

// `stack` lists the screen's top-level windows bottom to top; `own` is the kept window. It
// belongs above every managed window, or, without `over_full_screen`, above every managed
// window but the full-screen ones and below those. Other unmanaged windows (menus, tooltips)
// keep their places: the window goes just above the topmost window it must cover, never to
// the very top. Answers nothing when it is in place or not listed.
std::optional<Restack> keep_above_step(std::span<const StackedWindow> stack, uint64_t own,
                                       bool over_full_screen);

}  // namespace bw::platform
