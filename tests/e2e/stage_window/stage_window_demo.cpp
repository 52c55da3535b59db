// Opens one stage window on the real shell, from a worker thread as the stage loop does, over
// a page that is transparent but for one opaque square ("the pet") at (200, 200), 40 points
// wide. Prints "stage open" once the window is built, then runs until killed.
#include <cstdio>
#include <memory>

#include "core/app.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/x11/x11_desktop.h"
#include "stage/stage_window.h"
#include "util/thread.h"

namespace {

using namespace bw;

constexpr const char* kStagePage = R"(<!doctype html>
<html><head><style>
html, body { margin: 0; background: transparent; }
#pet { position: fixed; left: 200px; top: 200px; width: 40px; height: 40px; background: #ff00ff; }
</style></head><body><div id="pet"></div></body></html>
)";

class DemoPages : public platform::AssetProvider {
 public:
  std::optional<platform::Asset> get(const std::string& key) override {
    if (key != "/stage.html") return std::nullopt;
    return platform::Asset{"text/html", std::string(kStagePage),
                           "default-src 'none'; style-src 'unsafe-inline'"};
  }
};

}  // namespace

int main() {
  auto shell = platform::gtk::make_gtk_shell({.app_id = "com.orrinvale.e2e.stage"});
  auto desktop = platform::x11::make_x11_desktop();
  if (!shell || !desktop) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  core::App app{*shell, *desktop, core::Config{}};
  shell->set_asset_provider(std::make_shared<DemoPages>());
  return shell->run([&]() -> platform::Status {
    bool started = util::spawn_detached([&app] {
      auto opened = stage::open_stage_window(app, "stage", std::nullopt);
      if (opened) {
        std::printf("stage open\n");
      } else {
        std::printf("stage failed: %s\n", opened.error().c_str());
        app.shell.exit(3);
      }
      std::fflush(stdout);
    });
    if (!started) return std::unexpected(std::string("no thread"));
    return {};
  });
}
