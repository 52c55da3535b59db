// The program as it ships (configuration, GTK shell, X11 desktop, cast, dispatcher, setup step
// with the stage thread), except that "stage.html" is a test page: it says "ready" and writes
// one stage.log line per script call it receives, "call <name> <arguments as JSON>", and one
// "media dark|light" line for its colour scheme at start and at each change. The end-to-end
// test reads what the stage loop sent from the log. "team.html" is a test page too: it prints
// "team media dark|light" on standard output likewise.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/context.h"
#include "app/dispatch.h"
#include "app/run_event.h"
#include "app/setup.h"
#include "bar/team_window.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/x11/x11_desktop.h"
#include "stage/stage_loop.h"
#include "util/thread.h"

namespace {

using namespace bw;

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>stage probe</title>
<style>html, body { margin: 0; background: transparent; }</style></head>
<body><script src="stage-probe.js"></script></body></html>
)";

constexpr const char* kScript = R"(
(function () {
  const post = (name, v) => window.__shell.invoke('stage_post', { name, v }).catch(() => {});
  for (const name of ['stageCast', 'stageScreen', 'stageWindows', 'stagePointer', 'stageIdle',
                      'stageKeys', 'stageDark', 'stagePrefs', 'stageLetGo', 'stageMenuClose',
                      'stageCommand']) {
    window[name] = (...args) => post('log', 'call ' + name + ' ' + JSON.stringify(args));
  }
  // The colour scheme the page is shown in, at start and at every change.
  const scheme = window.matchMedia('(prefers-color-scheme: dark)');
  const media = () => post('log', 'media ' + (scheme.matches ? 'dark' : 'light'));
  scheme.addEventListener('change', media);
  media();
  if (SCREENS) post('screens', SCREENS);
  post('ready', 1);
})();
)";

// The bar page, swapped likewise: it says which colour scheme it is shown in through the
// probe's own command.
constexpr const char* kTeamPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>team probe</title></head>
<body><script src="team-probe.js"></script></body></html>
)";

constexpr const char* kTeamScript = R"(
(function () {
  const scheme = window.matchMedia('(prefers-color-scheme: dark)');
  const say = () => window.__shell.invoke('probe_log',
    { text: 'team media ' + (scheme.matches ? 'dark' : 'light') }).catch(() => {});
  scheme.addEventListener('change', say);
  say();
  // Asks to be placed, as the bar page does: the bar shows itself then.
  window.__shell.invoke('team_place', { dock: 'bottom', length: 400, thick: 80 }).catch(() => {});
})();
)";

// The embedded files, with the stage page swapped for the test page.
class ProbeAssets : public platform::AssetProvider {
 public:
  explicit ProbeAssets(std::shared_ptr<platform::AssetProvider> inner) : inner_(std::move(inner)) {}
  std::optional<platform::Asset> get(const std::string& key) override {
    if (key == "/stage.html") return platform::Asset{"text/html", std::string(kPage), ""};
    if (key == "/team.html") return platform::Asset{"text/html", std::string(kTeamPage), ""};
    if (key == "/team-probe.js")
      return platform::Asset{"text/javascript", std::string(kTeamScript), ""};
    if (key == "/stage-probe.js") {
      // BW_PROBE_SCREENS=all asks for a stage on every screen.
      const char* screens = std::getenv("BW_PROBE_SCREENS");
      std::string script = std::string("const SCREENS = ") +
                           (screens && std::string(screens) == "all" ? "'all'" : "''") + ";" +
                           kScript;
      return platform::Asset{"text/javascript", script, ""};
    }
    return inner_->get(key);
  }

 private:
  std::shared_ptr<platform::AssetProvider> inner_;
};

}  // namespace

int main() {
  std::optional<std::expected<app::AppContext, std::string>> built;
  if (!util::run_joined([&built] { built = app::build_app_context(); }, util::kConfigStack) ||
      !built || !*built) {
    std::fputs("no built-in configuration\n", stderr);
    return 1;
  }
  app::AppContext& context = **built;

  auto shell = platform::gtk::make_gtk_shell({.app_id = context.config.identifier,
                                              .scheme = "brindlewick",
                                              .data_dir = context.config.data_dir});
  auto desktop = platform::x11::make_x11_desktop();
  if (!shell || !desktop) {
    std::fputs("cannot open the X display\n", stderr);
    return 1;
  }

  // Lives until the process ends: the stage thread holds it and is never joined.
  // With BW_PROBE_ALL_PETS set every pet's files count as present (the page loads none).
  stage::ReadyTest ready;
  if (std::getenv("BW_PROBE_ALL_PETS")) ready = [](const std::string&) { return true; };
  static app::App* app = new app::App{*shell, *desktop, context.config, ready};
  shell->set_asset_provider(std::make_shared<ProbeAssets>(context.assets));
  platform::AccessList access = context.command_access;
  access.allowed["team"].insert("probe_log");
  shell->set_access_list(std::move(access));
  shell->set_command_handler([](const std::string& label, const std::string& name,
                                const platform::Json& args) -> platform::CommandResult {
    if (name == "probe_log") {
      if (args.contains("text") && args["text"].is_string())
        std::printf("%s\n", args["text"].get<std::string>().c_str());
      std::fflush(stdout);
      return nullptr;
    }
    return app::dispatch_command(*app, label, name, args);
  });
  shell->set_exit_request_handler(app::on_run_event);
  std::fputs("started\n", stdout);
  std::fflush(stdout);
  // No pack thread: the probe downloads nothing.
  const int code = shell->run([] {
    auto set_up =
        app::setup_app(*app, {.pack = [] { return platform::Status{}; },
                              .stage = [] { return stage::spawn_stage_thread(*app, app->cast); }});
    // With BW_PROBE_BAR set the bar is opened at start too.
    if (set_up && std::getenv("BW_PROBE_BAR")) (void)bar::open_team_page(*app, "home");
    return set_up;
  });
  std::fflush(nullptr);
  std::_Exit(code);
}
