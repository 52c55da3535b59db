#include "app/program.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/dispatch.h"
#include "app/run_event.h"
#include "app/setup.h"
#include "packs/pack_assets.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/x11/x11_desktop.h"
#include "util/thread.h"

namespace bw::app {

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

void run_program(const ContextBuilder& build_context) {
  // The configuration is built on a thread of its own with a large stack, and joined.
  std::optional<std::expected<AppContext, std::string>> built;
  bool started = util::run_joined(
      [&built, &build_context] {
        try {
          built = build_context();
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
  AppContext& context = **built;
  context.components["updater"] = updater_settings(context.config);

  auto shell = platform::gtk::make_gtk_shell({.app_id = context.config.identifier,
                                              .scheme = "brindlewick",
                                              .data_dir = context.config.data_dir});
  if (!shell) fail_build("cannot open the X display " + display_name());
  auto desktop = platform::x11::make_x11_desktop();
  if (!desktop) fail_build("cannot open the X display " + display_name());

  // Lives until the process ends: worker threads hold it and are never joined.
  App app{*shell, *desktop, context.config};
  // The pages are served from the built-in files and the pack store. The store adopts the list
  // stored by an earlier run here, before any window exists, so pets downloaded then are shown
  // at once, offline too.
  shell->set_asset_provider(
      packs::pack_assets_setup(context.assets, app.packs, context.config, context.security_policy));
  shell->set_access_list(context.command_access);
  shell->set_command_handler(
      [&app](const std::string& label, const std::string& name, const platform::Json& args) {
        return dispatch_command(app, label, name, args);
      });
  shell->set_exit_request_handler(on_run_event);

  int code = shell->run([&app] { return setup_app(app); });
  // Worker threads still run and hold the app: end without tearing anything down.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace bw::app
