#include "stage/stage_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "stage/cast.h"
#include "stage/script_calls.h"
#include "stage/stage_log.h"
#include "stage/stage_messages.h"
#include "stage/stage_window.h"
#include "stage/window_facts.h"
#include "util/numbers.h"
#include "util/thread.h"

namespace bw::stage {

namespace {

// The main display's pixel rows in another screen's pixels, when the two scales differ.
std::vector<PerchPixels> scale_rows(std::vector<PerchPixels> rows, double factor) {
  if (!std::isnormal(factor) || factor == 1.0) return rows;
  for (auto& r : rows) {
    r.x0 = util::round_saturating(static_cast<double>(r.x0) * factor);
    r.y0 = util::round_saturating(static_cast<double>(r.y0) * factor);
    r.x1 = util::round_saturating(static_cast<double>(r.x1) * factor);
    r.y1 = util::round_saturating(static_cast<double>(r.y1) * factor);
  }
  return rows;
}

bool has_label(const std::vector<std::string>& labels, std::string_view label) {
  return std::ranges::find(labels, label) != labels.end();
}

void print_not_opened(std::string_view label, const std::string& error) {
  std::fprintf(stderr, "%.*s window not opened: %s\n", static_cast<int>(label.size()), label.data(),
               error.c_str());
}

}  // namespace

// What every window of one tick shares.
struct StageLoop::TickFacts {
  bool showing = false;
  StayOff prefs;
  std::vector<std::string> out;
  // Each window's pets: index 0 the primary screen's, k the k-th further screen's.
  std::vector<std::string> shares[4];
  std::vector<MonitorKey> extras;
  std::vector<std::string> labels;  // the windows that exist
};

void StageFeed::reset_keeping_screen() {
  StageFeed fresh;
  fresh.monitor = monitor;
  fresh.geometry = geometry;
  fresh.full_screen = full_screen;
  *this = std::move(fresh);
}

std::vector<MonitorKey> extra_screen_keys(const MonitorKey& primary,
                                          std::span<const platform::Monitor> monitors) {
  std::vector<MonitorKey> keys;
  for (const auto& m : monitors) {
    const MonitorKey key = monitor_key(m);
    if (key != primary && key.w > 0 && key.h > 0) keys.push_back(key);
  }
  std::ranges::stable_sort(keys, [](const MonitorKey& a, const MonitorKey& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.size() > MAX_EXTRA_SCREENS) keys.resize(MAX_EXTRA_SCREENS);
  return keys;
}

StageLoop::StageLoop(core::App& app, Cast& cast, Sleeper sleep, PowerReads power_reads)
    : app_(app),
      cast_(cast),
      sleep_(std::move(sleep)),
      roster_(roster_ids()),
      power_reader_(app.desktop, power_reads) {}

void StageLoop::start() {
  if (auto path = stay_off_json_path(app_.config))
    if (auto prefs = read_stay_off_file(*path)) app_.stage.stay_off.set(std::move(*prefs));
  cast_.load_away_list();
  for (size_t k = 1; k < 4; ++k) feeds_[k] = StageFeed{};
}

std::vector<MonitorKey> StageLoop::rebuild_extra_screens() {
  if (!app_.stage.all_screens.load()) return {};
  auto primary = primary_monitor_key(app_);
  if (!primary) return {};
  auto monitors = app_.desktop.monitors();
  if (!monitors) return {};
  return extra_screen_keys(*primary, *monitors);
}

void StageLoop::check_compositing() {
  const auto now = app_.desktop.composited();
  if (!now) return;
  const bool first = !composited_read_;
  composited_read_ = true;
  if (*now == composited_ && !first) return;
  composited_ = *now;
  if (composited_ && first) return;
  const char* line =
      composited_ ? "stage: a compositing manager is running: the stage is shown"
                  : "stage: no compositing manager is running: no stage window is shown until one "
                    "starts (without one, its transparent window would cover the screen)";
  std::fprintf(stderr, "%s\n", line);
  append_stage_log(app_, line);
}

void StageLoop::tick() {
  if (sleep_) sleep_(STAGE_TICK_MS);

  TickFacts facts;
  // The cap: more than OUT_MAX out puts the rest away and tells the bar.
  facts.out = cast_.enforce_out_cap();
  tick_ += 1;
  if (!composited_read_ || tick_ % SLOW_TICKS == 0) check_compositing();
  facts.showing = app_.stage.pets_shown.load() && !facts.out.empty() && composited_;
  facts.prefs = app_.stage.stay_off.get();

  const bool slow = tick_ % SLOW_TICKS == 0 && facts.showing;
  if (slow) {
    if (auto full = screen_in_full_screen_space(app_.desktop, feeds_[0].geometry))
      main_full_screen_ = *full;
    front_listed_ = front_listed(app_.desktop, facts.prefs, front_listed_);
  }
  // Power: asked for on its ticks, taken once read; a tick never waits for the answer.
  if (facts.prefs.battery == BatteryMode::Auto) {
    if (power_read_due(facts.prefs.battery, tick_, power_)) power_reader_.request();
    if (auto reading = power_reader_.take()) power_ = *reading;
  } else {
    power_ = PowerReading::Unknown;
    (void)power_reader_.take();  // an answer asked for under Auto is stale now
  }

  if (tick_ % SCREEN_TICKS == 1) extra_screens_.set(rebuild_extra_screens());
  facts.extras = extra_screens_.get();
  const size_t n = facts.extras.size() + 1;
  for (size_t k = 1; k <= MAX_EXTRA_SCREENS; ++k)
    facts.shares[k] = split_cast(roster_, facts.out, n, k);
  facts.shares[0] = n == 1 ? facts.out : split_cast(roster_, facts.out, n, 0);
  // One trip to the main thread answers which stage windows exist this tick.
  facts.labels = app_.shell.window_labels();

  for (size_t k = 1; k <= MAX_EXTRA_SCREENS; ++k) tick_extra(k, facts);
  tick_main(facts);
}

void StageLoop::tick_extra(size_t k, const TickFacts& facts) {
  StageFeed& f = feeds_[k];
  const std::string label(core::STAGE_LABELS[k]);
  const std::optional<MonitorKey> slot =
      k <= facts.extras.size() ? std::optional(facts.extras[k - 1]) : std::nullopt;
  const auto& share = facts.shares[k];
  const bool exists = has_label(facts.labels, label);

  if (tick_ % SLOW_TICKS == 0 && facts.showing)
    if (auto full = screen_in_full_screen_space(app_.desktop, f.geometry)) f.full_screen = *full;

  const bool hide =
      (f.full_screen && !facts.prefs.over_fullscreen) || !facts.showing || front_listed_;
  const bool same_screen = f.monitor && slot && *f.monitor == *slot;
  const bool keep = !hide && !share.empty() && slot && (!exists || same_screen);

  if (!keep) {
    if (exists) {
      post_destroy_pet_window(app_, label);
      app_.stage.windows.remove(label);
      // Still on the same screen: keep what is known of it, so the full-screen test goes on.
      if (same_screen) {
        f.reset_keeping_screen();
      } else {
        f = StageFeed{};
      }
    } else if (!same_screen && !(!f.monitor && !slot)) {
      f = StageFeed{};
    }
    return;
  }

  if (!exists) {
    f = StageFeed{};
    f.monitor = slot;
    if (auto opened = open_stage_window(app_, label, slot); !opened)
      print_not_opened(label, opened.error());
    return;
  }

  feed_window(k, facts);
}

void StageLoop::tick_main(const TickFacts& facts) {
  const std::string label(core::STAGE_LABELS[0]);
  const bool exists = has_label(facts.labels, label);
  if (!facts.showing || (main_full_screen_ && !facts.prefs.over_fullscreen) || front_listed_) {
    if (exists) close_stage_window(app_);
    return;
  }
  if (!exists) {
    if (auto opened = open_stage_window(app_, label, std::nullopt); !opened)
      std::fprintf(stderr, "stage window not opened: %s\n", opened.error().c_str());
    return;  // a new window is fed from the next tick
  }
  const uint64_t generation = app_.stage.generation.load();
  if (generation != seen_generation_) {
    seen_generation_ = generation;
    feeds_[0] = StageFeed{};
  }
  feed_window(0, facts);
}

StageLoop::GeometryStep StageLoop::update_geometry(size_t index) {
  StageFeed& f = feeds_[index];
  const std::string label(core::STAGE_LABELS[index]);
  if (index == 0) {
    const auto primary = primary_monitor_key(app_);
    const auto built_on = app_.stage.main_monitor.get();
    if (primary && built_on && *primary != *built_on) {
      // The primary screen changed: "stage" is built again there next tick.
      close_stage_window(app_);
      return GeometryStep::EndTick;
    }
    auto monitor = app_.desktop.primary_monitor();
    if (monitor && *monitor)
      if (auto g = stage_screen_geometry(app_, label, **monitor)) f.geometry = *g;
    return GeometryStep::Go;
  }
  // A further screen that is gone waits for the next rebuild of the screen list.
  if (!f.monitor) return GeometryStep::Skip;
  auto monitor = find_saved_monitor(app_, *f.monitor);
  if (!monitor) return GeometryStep::Skip;
  if (auto g = stage_screen_geometry(app_, label, *monitor)) f.geometry = *g;
  return GeometryStep::Go;
}

bool StageLoop::feed_window(size_t index, const TickFacts& facts) {
  StageFeed& f = feeds_[index];
  const std::string label(core::STAGE_LABELS[index]);
  const bool main = index == 0;
  platform::Shell& shell = app_.shell;
  platform::Desktop& desktop = app_.desktop;

  auto protect = [&] {
    if (f.protection != facts.prefs.hide_from_shares) {
      shell.set_content_protected(label, facts.prefs.hide_from_shares);
      f.protection = facts.prefs.hide_from_shares;
    }
  };
  // The shell keeps the window above the others; over a full-screen one only when allowed.
  if (f.over_full_screen != facts.prefs.over_fullscreen) {
    shell.set_over_full_screen(label, facts.prefs.over_fullscreen);
    f.over_full_screen = facts.prefs.over_fullscreen;
  }

  // Content protection, then geometry (the other way round for the further screens, whose
  // geometry decides whether they are fed at all).
  if (main) protect();
  if (tick_ % SCREEN_TICKS == 0 || !f.geometry) {
    switch (update_geometry(index)) {
      case GeometryStep::Go:
        break;
      case GeometryStep::Skip:
        return true;
      case GeometryStep::EndTick:
        return false;
    }
  }
  if (!main) protect();
  if (!f.geometry) return true;
  const ScreenGeometry g = *f.geometry;

  auto copied = app_.stage.windows.copy(label);
  if (!copied) return true;
  StageWindowState state = std::move(*copied);
  std::vector<Box> rects = state.rects;
  if (state.box) rects.push_back(*state.box);

  // A page that said "ready" again was reloaded: it has lost everything sent before.
  if (state.ready && state.ready_seq != f.ready_seq) {
    f.ready_seq = state.ready_seq;
    f.last_cast.clear();
    f.last_screen.clear();
    f.last_windows.clear();
    f.last_dark.clear();
    f.last_prefs.clear();
    f.last_pointer.reset();
    f.last_button.reset();
  }

  // Let-go: a pet held across a lost button-up is dropped on the 6th tick with the left
  // button up. A grab the page posted after the copy is a new one and stays.
  bool grab = state.grab;
  if (grab) {
    const bool left = desktop.buttons().left;
    if (let_go_tick(f.let_go_count, true, left)) {
      bool cleared = false;
      app_.stage.windows.with(label, [&](StageWindowState& s) {
        if (s.grab_seq == state.grab_seq) {
          s.grab = false;
          cleared = true;
        }
      });
      if (cleared) {
        stage_let_go(shell, label);
        grab = false;
      }
    }
  } else {
    f.let_go_count = 0;
  }

  const auto cursor = desktop.pointer();
  if (cursor) {
    const double s = util::normalised_scale(g.scale);
    const double x = (cursor->x - g.x) / s;
    const double y = g.h / s - (cursor->y - g.y) / s;

    // Menu close: a press outside the open pet menu closes it.
    bool held = false;
    bool left = false;
    if (state.box) {
      held = mouse_button_held(desktop);
      left = desktop.buttons().left;
    }
    std::optional<Box> previous;
    if (f.last_box && f.last_box->box && f.last_box->count == state.box_count) previous = state.box;
    const auto press =
        menu_press_outside(state.box, previous, held, left, f.menu_latch, rects, x, y);
    f.menu_latch = press.latch;
    f.last_box = SeenBox{state.box, state.box_count};
    if (state.box && press.close) {
      const Box box = *state.box;
      app_.stage.windows.with(label, [&](StageWindowState& s) {
        if (s.box && *s.box == box) s.box.reset();
      });
      rects.pop_back();
      shell.eval(label, stage_menu_close_script(box));
    }

    // Click-through, switched only when the answer changes.
    const bool take = catches(grab, rects, x, y);
    if (take != f.catching) {
      shell.set_click_through(label, !take);
      f.catching = take;
    }

    const bool button = desktop.buttons().left;
    if (!state.ready) return true;
    if (!f.last_pointer || std::abs(x - f.last_pointer->x) > POINTER_STEP ||
        std::abs(y - f.last_pointer->y) > POINTER_STEP || f.last_button != button) {
      if (auto text = stage_pointer_script(button, x, y)) shell.eval(label, *text);
      f.last_pointer = platform::PointD{x, y};
      f.last_button = button;
    }
  } else if (!state.ready) {
    return true;
  }

  // Cast and screen.
  eval_if_changed(shell, label, f.last_cast, stage_cast_script(facts.shares[index]));
  // The screen text only changes with the geometry.
  if (f.last_screen.empty() || f.screen_sent_for != g) {
    f.screen_sent_for = g;
    if (auto screen = stage_screen_script(g)) {
      // A new screen shape moves every perch: send the windows again at once.
      if (eval_if_changed(shell, label, f.last_screen, *screen)) f.last_windows.clear();
    }
  }

  // Other apps' windows.
  if (f.last_windows.empty() || tick_ % (state.poll ? POLL_TICKS : SLOW_TICKS) == 0) {
    auto rows = perches_on_main_display(desktop);
    if (!main) {
      double factor = 1;
      if (auto primary = desktop.primary_monitor(); primary && *primary)
        factor = g.scale / (*primary)->scale;
      rows = scale_rows(std::move(rows), factor);
    }
    const auto perches = perches_for_screen(rows, g);
    eval_if_changed(shell, label, f.last_windows, stage_windows_script(perches));
  }

  // Idle and key seconds once a second, whether changed or not; dark and prefs on change.
  if (tick_ % SLOW_TICKS == 0) {
    if (auto text = stage_idle_script(desktop.seconds_since_input())) shell.eval(label, *text);
    if (auto text = stage_keys_script(desktop.seconds_since_key())) shell.eval(label, *text);
  }
  if (tick_ % SLOW_TICKS == 0 || f.last_dark.empty()) {
    if (auto theme = shell.theme(label))
      eval_if_changed(shell, label, f.last_dark, stage_dark_script(*theme == "dark"));
  }
  const bool saver = saver_on(facts.prefs.battery, power_);
  eval_if_changed(shell, label, f.last_prefs, prefs_js(saver, facts.prefs.over_fullscreen));
  return true;
}

void stage_loop(core::App& app, Cast& cast) {
  StageLoop loop(app, cast, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
  loop.start();
  for (;;) loop.tick();
}

void stage_thread(core::App& app, Cast& cast) { stage_loop(app, cast); }

platform::Status spawn_stage_thread(core::App& app, Cast& cast, const ThreadSpawner& spawn) {
  if (!spawn([&app, &cast] { stage_thread(app, cast); }, util::kWorkerStack))
    return std::unexpected(std::string("failed to spawn thread"));
  return {};
}

}  // namespace bw::stage
