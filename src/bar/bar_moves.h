// Moving the bar: the page's placement request, the drag it starts when a press travels, the
// settling after a move the program did not make, and the watch that re-places the bar when
// the screens change. Worker threads never touch a window: each posts a main-thread task.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bar/placement.h"
#include "core/app.h"
#include "platform/shell.h"

namespace bw::bar {

inline constexpr auto kFollowStep = std::chrono::milliseconds(8);
inline constexpr auto kFollowWait = std::chrono::milliseconds(1000);
inline constexpr auto kSettleDelay = std::chrono::milliseconds(300);
inline constexpr auto kSettlePoll = std::chrono::milliseconds(50);
inline constexpr auto kLayoutPoll = std::chrono::milliseconds(2000);
// A move within this many points of the program's own placement is its own.
inline constexpr double kOwnMoveSlack = 2;
// X11 window coordinates are 16-bit: a top-left is kept inside that range before it is
// converted.
inline constexpr double kMaxCoordinate = 32767;

// [main] The page's placement request from the window `label`: records dock, length and
// thickness, places the bar (unless a drag is under way) and shows it, focusing a bar that was
// hidden. The first success starts the screen-layout watch. Fails with "not now" for a dock
// word or length out of range, or with the placement's or the window's text.
std::expected<void, std::string> team_place(core::App& app, std::string_view dock, double length,
                                            double thick);

// [main] The page's drag start at the grab point (page coordinates): starts the follow loop
// unless one runs or a value is not finite.
void team_drag(core::App& app, double grab_x, double grab_y);

// [main] The bar window's event handler; only moves are looked at.
void on_team_window_event(core::App& app, const platform::WindowEvent& event);

// Thread bodies and their main-thread tasks.
void drag_settle_watcher(core::App& app, uint64_t generation, bool pressed);
void settle_bar_task(core::App& app, uint64_t generation, bool pressed);
void team_drag_follow_loop(core::App& app, double grab_x, double grab_y);
void follow_bar_drag_task(core::App& app, double grab_x, double grab_y, bool pressed);

// The layout watch's last sample of the screens, shared by the watcher and its tasks.
struct StoredScreens {
  std::mutex mu;
  std::vector<Rect> areas;
};

// Every 2 seconds posts check_screen_layout_task; ends only when the main loop is gone.
void screen_layout_watcher(core::App& app, std::shared_ptr<StoredScreens> stored);
// [main] Re-places a visible bar when the work areas differ from the last sample.
void check_screen_layout_task(core::App& app, StoredScreens& stored);

}  // namespace bw::bar
