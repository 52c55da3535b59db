// The program as it ships (configuration, GTK shell, X11 desktop, cast, dispatcher, setup step
// with the stage thread), except that "stage.html" is a test page: it says "ready" and writes
// one stage.log line per script call it receives, "call <name> <arguments as JSON>". The
// end-to-end test reads what the stage loop sent from the log.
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
  post('ready', 1);
})();
)";

// The embedded files, with the stage page swapped for the test page.
class ProbeAssets : public platform::AssetProvider {
 public:
  explicit ProbeAssets(std::shared_ptr<platform::AssetProvider> inner) : inner_(std::move(inner)) {}
  std::optional<platform::Asset> get(const std::string& key) override {
    if (key == "/stage.html") return platform::Asset{"text/html", std::string(kPage), ""};
    if (key == "/stage-probe.js")
      return platform::Asset{"text/javascript", std::string(kScript), ""};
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
  static app::App* app = new app::App{*shell, *desktop, context.config};
  shell->set_asset_provider(std::make_shared<ProbeAssets>(context.assets));
  shell->set_access_list(context.command_access);
  shell->set_command_handler(
      [](const std::string& label, const std::string& name, const platform::Json& args) {
        return app::dispatch_command(*app, label, name, args);
      });
  shell->set_exit_request_handler(app::on_run_event);
  std::fputs("started\n", stdout);
  std::fflush(stdout);
  // No pack thread: the probe downloads nothing.
  const int code = shell->run([] {
    return app::setup_app(*app,
                          {.pack = [] { return platform::Status{}; },
                           .stage = [] { return stage::spawn_stage_thread(*app, app->cast); }});
  });
  std::fflush(nullptr);
  std::_Exit(code);
}
