// Brindlewick's entry point: builds the built-in configuration, the real shell and desktop,
// and runs the event loop on the main thread for the life of the process.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/context.h"
#include "app/dispatch.h"
#include "app/menubar_icon.h"
#include "app/run_event.h"
#include "app/setup.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/x11/x11_desktop.h"
#include "stage/cast.h"
#include "util/thread.h"

namespace {

[[noreturn]] void fail_build(const std::string& error) {
  std::fprintf(stderr, "error while building Brindlewick: %s\n", error.c_str());
  std::exit(1);
}

std::string display_name() {
  const char* d = std::getenv("DISPLAY");
  return d && *d ? d : "(DISPLAY is not set)";
}

}  // namespace

int main() {
  using namespace bw;

  // The configuration is built on a thread of its own with a large stack, and joined.
  std::optional<std::expected<app::AppContext, std::string>> built;
  bool started = util::run_joined(
      [&built] {
        try {
          built = app::build_app_context();
        } catch (const std::exception& e) {
          built = std::unexpected(std::string(e.what()));
        } catch (...) {
          built = std::unexpected(std::string("unknown failure"));
        }
      },
      util::kConfigStack);
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  if (!built || !*built) {
    std::fprintf(stderr, "unable to create the built-in configuration: %s\n",
                 built ? built->error().c_str() : "it ended abnormally");
    std::exit(101);
  }
  app::AppContext& context = **built;
  context.components["updater"] = app::updater_settings(context.config);
  // The pack-aware asset provider wraps context.assets here.

  auto shell = platform::gtk::make_gtk_shell({.app_id = context.config.identifier,
                                              .scheme = "brindlewick",
                                              .data_dir = context.config.data_dir});
  if (!shell) fail_build("cannot open the X display " + display_name());
  auto desktop = platform::x11::make_x11_desktop();
  if (!desktop) fail_build("cannot open the X display " + display_name());

  // Lives until the process ends: worker threads hold it and are never joined.
  app::App app{*shell, *desktop, context.config};
  // Until the pack store can answer, only the built-in cat counts as installed.
  app.cast = std::make_shared<stage::Cast>(
      app,
      stage::Cast::Hooks{.ready = {}, .set_tray_icon_variant = app::tray_icon_variant_hook(app)});
  shell->set_asset_provider(context.assets);
  shell->set_access_list(context.command_access);
  shell->set_command_handler(
      [&app](const std::string& label, const std::string& name, const platform::Json& args) {
        return app::dispatch_command(app, label, name, args);
      });
  shell->set_exit_request_handler(app::on_run_event);

  int code = shell->run([&app] { return app::setup_app(app); });
  // Worker threads still run and hold the app: end without tearing anything down.
  std::fflush(nullptr);
  std::_Exit(code);
}
