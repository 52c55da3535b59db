#include "stage/stage_window.h"

#include <unistd.h>

#include <cmath>
#include <utility>
#include <vector>

#include "stage/window_state.h"
#include "util/numbers.h"

namespace bw::stage {

namespace {

platform::WindowOptions stage_window_options(std::string_view label,
                                             const platform::Monitor& monitor,
                                             bool over_full_screen) {
  const double s = util::normalised_scale(monitor.scale);
  platform::WindowOptions o;
  o.label = std::string(label);
  o.url = std::string(STAGE_PAGE);
  o.title = std::string(STAGE_TITLE);
  o.init_script = std::string(APP_NAME_JS);
  o.position = platform::PointD{static_cast<double>(monitor.frame.x) / s,
                                static_cast<double>(monitor.frame.y) / s};
  // The whole screen, not its work area: pets walk over panels too.
  o.size = platform::SizeD{static_cast<double>(monitor.frame.width) / s,
                           static_cast<double>(monitor.frame.height) / s};
  o.transparent = true;
  o.decorations = false;
  o.shadow = false;
  o.resizable = false;
  o.always_on_top = true;
  o.visible = true;
  o.focus_on_show = false;
  o.accept_first_mouse = true;
  o.sticky = true;
  // Unmanaged, so no window manager frames it, lists it, focuses it or stacks it under its
  // own windows: the shell keeps it on top.
  o.overlay = true;
  o.over_full_screen = over_full_screen;
  // Set before the window is first mapped, so no click ever lands on an empty stage.
  o.click_through = true;
  // The pets' sounds (the lion's roar) come from the stage, never from a click.
  o.autoplay = true;
  o.response_hook = stage_csp_hook;
  return o;
}

void on_pet_panel_event(core::App& app, const std::string& label,
                        const platform::WindowEvent& event) {
  if (event.kind == platform::WindowEventKind::WebProcessGone) {
    // A blank page hears nothing: the stage loop builds the window afresh on its next tick
    // and feeds the new page everything once it is ready.
    post_destroy_pet_window(app, label);
    return;
  }
  if (event.button != 1) return;
  if (event.kind == platform::WindowEventKind::ButtonPress) {
    app.stage.front_before_click.store(app.desktop.frontmost_app_pid());
  } else if (event.kind == platform::WindowEventKind::ButtonRelease) {
    const int64_t own = ::getpid();
    const int64_t previous = app.stage.front_before_click.exchange(0);
    const int64_t now = app.desktop.frontmost_app_pid();
    if (previous >= 1 && previous != own && now == own) app.desktop.activate_app(previous);
  }
}

// ---- Content-Security-Policy ------------------------------------------------------------

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool header_bytes_ok(std::string_view value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 32 || c > 126)) return false;
  return true;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::vector<std::string> words(std::string_view part) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < part.size()) {
    while (i < part.size() && is_space(part[i])) ++i;
    size_t start = i;
    while (i < part.size() && !is_space(part[i])) ++i;
    if (i > start) out.emplace_back(part.substr(start, i - start));
  }
  return out;
}

std::vector<Directive> parse_policy(std::string_view value) {
  std::vector<Directive> out;
  size_t start = 0;
  for (;;) {
    size_t end = value.find(';', start);
    auto w = words(value.substr(start, end == std::string_view::npos ? end : end - start));
    if (!w.empty()) {
      Directive d;
      d.name = std::move(w.front());
      for (char& c : d.name) c = ascii_lower(c);
      d.sources.assign(std::make_move_iterator(w.begin() + 1), std::make_move_iterator(w.end()));
      out.push_back(std::move(d));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

Directive* find_directive(std::vector<Directive>& policy, std::string_view name) {
  for (auto& d : policy)
    if (d.name == name) return &d;
  return nullptr;
}

}  // namespace

std::optional<std::string> widen_stage_csp(std::string_view value) {
  if (!header_bytes_ok(value)) return std::nullopt;
  auto policy = parse_policy(value);
  std::optional<std::vector<std::string>> defaults;
  if (auto* d = find_directive(policy, "default-src")) defaults = d->sources;

  static constexpr std::pair<std::string_view, std::string_view> kWiden[] = {
      {"script-src", "'wasm-unsafe-eval'"},
      {"connect-src", "blob:"},
      {"img-src", "blob:"},
      // The web view's media player reads no app-scheme file: a pet's sounds play from blobs.
      {"media-src", "blob:"},
  };
  for (const auto& [name, source] : kWiden) {
    Directive* d = find_directive(policy, name);
    if (!d) {
      if (!defaults) continue;
      policy.push_back(Directive{std::string(name), *defaults});
      d = &policy.back();
    }
    std::erase(d->sources, std::string("'none'"));
    bool present = false;
    for (const auto& s : d->sources) present = present || equals_ignoring_case(s, source);
    if (!present) d->sources.emplace_back(source);
  }

  std::string out;
  for (const auto& d : policy) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  if (!header_bytes_ok(out)) return std::nullopt;
  return out;
}

void stage_csp_hook(const std::string& /*key*/, platform::Headers& headers) {
  for (auto& [name, value] : headers) {
    if (!equals_ignoring_case(name, "Content-Security-Policy")) continue;
    if (auto widened = widen_stage_csp(value)) value = std::move(*widened);
    return;
  }
}

platform::Status open_stage_window(core::App& app, std::string_view label,
                                   std::optional<MonitorKey> monitor) {
  const std::string name(label);
  // A window still being destroyed counts as there: the loop builds afresh on a later tick.
  if (app.shell.has_window(name)) return {};

  platform::Monitor screen;
  if (monitor) {
    auto found = find_saved_monitor(app, *monitor);
    if (!found) return std::unexpected(std::string("that screen is gone"));
    screen = std::move(*found);
  } else {
    auto primary = app.desktop.primary_monitor();
    if (!primary) return std::unexpected(primary.error());
    if (!*primary) return std::unexpected(std::string("no screen"));
    screen = std::move(**primary);
  }

  app.stage.windows.reset(label);

  const bool over = app.stage.stay_off.get().over_fullscreen;
  if (auto built = app.shell.build_window(stage_window_options(label, screen, over)); !built)
    return std::unexpected(built.error());

  const bool main = label == core::MAIN_STAGE_LABEL;
  if (main) app.stage.main_monitor.set(monitor_key(screen));
  app.shell.set_click_through(name, true);
  if (main) app.stage.generation.fetch_add(1);
  app.shell.post([&app, name] { make_pet_panel_task(app, name); });
  return {};
}

void close_stage_window(core::App& app) {
  const std::string name(core::MAIN_STAGE_LABEL);
  if (app.shell.has_window(name)) post_destroy_pet_window(app, name);
  app.stage.windows.reset(core::MAIN_STAGE_LABEL);
}

void post_destroy_pet_window(core::App& app, const std::string& label) {
  app.shell.post([&app, label] { destroy_pet_window_task(app, label); });
}

void destroy_pet_window_task(core::App& app, const std::string& label) {
  // Our click handler goes with the window; nothing else was changed on it.
  app.shell.destroy(label);
}

void make_pet_panel_task(core::App& app, const std::string& label) {
  // Not focusable, on every workspace and above the others already (the window options);
  // what is left is handing the front back to the app the user was in before a click.
  app.shell.on_window_event(
      label, [&app, label](const platform::WindowEvent& e) { on_pet_panel_event(app, label, e); });
}

}  // namespace bw::stage
