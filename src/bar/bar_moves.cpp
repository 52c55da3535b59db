/*
 * The page's request, the end of a drag, a settled move and a change of screens all place the bar
 * through place_team_bar. During a drag a worker thread samples the mouse button and posts one
 * step at a time; a move reported by a window event waits in another worker until the button is
 * up. The flag dragging holds off the page's and the layout watch's placements, following allows
 * one follow loop, and drag_generation makes an older settle worker give up when a newer move or
 * drag begins.
 */
#include "bar/bar_moves.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>

#include "bar/team_window.h"

namespace bw::bar {

namespace {

using platform::PointD;

const std::string kLabel(core::TEAM_LABEL);

bool left_down(core::App& app) { return app.desktop.buttons().left; }

double primary_scale(platform::Desktop& desktop) {
  auto primary = desktop.primary_monitor();
  if (!primary || !*primary) return 1;
  const double s = (*primary)->scale;
  return std::isfinite(s) && s > 0 ? s : 1;
}

// std::clamp would pass NaN through, so NaN becomes 0 first; 40000 becomes 32767.
double clamp_coordinate(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

// Set once by the main-thread task the follow loop waits for.
struct DoneSignal {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  void signal() {
    std::lock_guard lock(mu);
    done = true;
    cv.notify_all();
  }
  void wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, limit, [this] { return done; });
  }
};

void follow_step(core::App& app, double grab_x, double grab_y, bool pressed) {
  if (!app.shell.has_window(kLabel)) return;
  auto pointer = app.desktop.pointer();
  if (!pointer) {
    if (!pressed) (void)place_team_bar(app, kLabel, window_centre(app.shell, kLabel), true);
    return;
  }
  // The pointer is divided by the primary screen's scale, then the grab point is taken off:
  // pointer x 1500 at scale 2 with a grab of 40 puts the left edge at 710.
  const double scale = primary_scale(app.desktop);
  const double x = clamp_coordinate(pointer->x / scale - grab_x);
  const double y = clamp_coordinate(pointer->y / scale - grab_y);
  // Stored before the move, so that a Moved event handled after the loop ends can still match it
  // and start no settling.
  app.bar.last_placed.set({true, x, y});
  (void)app.shell.set_position(kLabel, {x, y});
  if (pressed) return;
  std::optional<PointD> centre;
  if (auto frame = window_logical_frame(app.shell, kLabel)) {
    centre = PointD{x + frame->w / 2, y + frame->h / 2};
  } else {
    centre = window_centre(app.shell, kLabel);
  }
  (void)place_team_bar(app, kLabel, centre, true);
}

}  // namespace

std::expected<void, std::string> team_place(core::App& app, std::string_view dock, double length,
                                            double thick) {
  if (!is_dock_word(dock)) return std::unexpected("not now");
  if (!std::isfinite(length) || length < kMinLength || length > kMaxLength)
    return std::unexpected("not now");
  const bool was_visible = app.shell.is_visible(kLabel).value_or(false);
  app.bar.placement.set({std::string(dock), length, thick});
  // A request during a drag is only recorded; the placement that ends the drag reads it.
  if (!app.bar.dragging.load()) {
    if (auto placed = place_team_bar(app, kLabel, std::nullopt, false); !placed) return placed;
  }
  if (auto shown = app.shell.show(kLabel); !shown) return shown;
  if (!was_visible) (void)app.shell.focus(kLabel);
  if (!app.bar.layout_watch_started.exchange(true)) {
    auto stored = std::make_shared<StoredScreens>();
    (void)app.bar.spawn([&app, stored] { screen_layout_watcher(app, stored); });
  }
  return {};
}

void team_drag(core::App& app, double grab_x, double grab_y) {
  if (!std::isfinite(grab_x) || !std::isfinite(grab_y)) return;
  if (app.bar.following.exchange(true)) return;
  app.bar.dragging.store(true);
  // Outdates settle workers still waiting, which would otherwise place the bar and clear dragging
  // in the middle of this drag.
  app.bar.drag_generation.fetch_add(1);
  if (!app.bar.spawn([&app, grab_x, grab_y] { team_drag_follow_loop(app, grab_x, grab_y); })) {
    // No loop to clear them: a drag that cannot start must not freeze the bar.
    app.bar.dragging.store(false);
    app.bar.following.store(false);
  }
}

void on_team_window_event(core::App& app, const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::Moved) return;
  if (app.bar.following.load()) return;
  auto frame = window_logical_frame(app.shell, kLabel);
  if (!frame) return;
  const core::LastPlaced last = app.bar.last_placed.get();
  // With 100 stored, a frame at 101.5 is the program's own move and one at 103 is not; both axes
  // must match.
  if (last.valid && std::abs(frame->x - last.x) <= kOwnMoveSlack &&
      std::abs(frame->y - last.y) <= kOwnMoveSlack)
    return;
  app.bar.dragging.store(true);
  const uint64_t generation = app.bar.drag_generation.fetch_add(1) + 1;
  const bool pressed = left_down(app);
  (void)app.bar.spawn(
      [&app, generation, pressed] { drag_settle_watcher(app, generation, pressed); });
}

void drag_settle_watcher(core::App& app, uint64_t generation, bool pressed) {
  app.bar.sleep(kSettleDelay);
  while (left_down(app) && app.bar.drag_generation.load() == generation) {
    // Having seen the button down counts the move as made by hand, so settle_bar_task saves the
    // place.
    pressed = true;
    app.bar.sleep(kSettlePoll);
  }
  if (app.bar.drag_generation.load() != generation) return;
  (void)app.shell.post([&app, generation, pressed] { settle_bar_task(app, generation, pressed); });
}

void settle_bar_task(core::App& app, uint64_t generation, bool pressed) {
  // Checked again on the main thread, since a newer move may have come after the post; dragging is
  // then left for that one to clear.
  if (app.bar.drag_generation.load() != generation) return;
  if (app.shell.has_window(kLabel))
    (void)place_team_bar(app, kLabel, window_centre(app.shell, kLabel), pressed);
  app.bar.dragging.store(false);
}

void follow_bar_drag_task(core::App& app, double grab_x, double grab_y, bool pressed) {
  follow_step(app, grab_x, grab_y, pressed);
}

void team_drag_follow_loop(core::App& app, double grab_x, double grab_y) {
  for (;;) {
    const bool pressed = left_down(app);
    // Shared ownership, because the wait can time out after 1000 ms and the task may still signal
    // later.
    auto done = std::make_shared<DoneSignal>();
    const bool posted = app.shell.post([&app, grab_x, grab_y, pressed, done] {
      follow_bar_drag_task(app, grab_x, grab_y, pressed);
      done->signal();
    });
    if (posted) done->wait_for(kFollowWait);
    if (!pressed) break;
    app.bar.sleep(kFollowStep);
  }
  // The order matters: a new drag can start only once following is false, so clearing dragging
  // first cannot undo a flag that drag has set.
  app.bar.dragging.store(false);
  app.bar.following.store(false);
}

void screen_layout_watcher(core::App& app, std::shared_ptr<StoredScreens> stored) {
  for (;;) {
    app.bar.sleep(kLayoutPoll);
    if (!app.shell.post([&app, stored] { check_screen_layout_task(app, *stored); })) return;
  }
}

void check_screen_layout_task(core::App& app, StoredScreens& stored) {
  auto visible = app.shell.is_visible(kLabel);
  if (!visible || !*visible) return;
  std::vector<Rect> now = screen_work_areas(app.desktop).areas;
  std::lock_guard lock(stored.mu);
  // An empty earlier sample gives nothing to compare with, so the first one only fills the store.
  const bool changed = !stored.areas.empty() && stored.areas != now;
  stored.areas = std::move(now);
  // Nothing is saved here, so the remembered centre survives and the bar can return to it when a
  // screen comes back.
  if (changed && !app.bar.dragging.load()) (void)place_team_bar(app, kLabel, std::nullopt, false);
}

}  // namespace bw::bar
