// One stage tick at full load: 16 pets out, four screens each with a stage window whose page
// is ready, 200 other windows on the desktop and a pointer that moves every tick. The ticks
// run one after another, so the average covers every period (windows, idle, screens, power).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "pets/roster.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/cast.h"
#include "stage/stage_loop.h"
#include "stage/stage_messages.h"
#include "stage/window_state.h"

namespace {

using namespace bw;

// Ticks per run: 200 simulated seconds, a whole number of every period.
constexpr int64_t kTicks = 4000;

platform::Monitor screen(int64_t x, bool primary) {
  return platform::Monitor{"m", {x, 0, 1920, 1080}, {x, 0, 1920, 1040}, 1, primary};
}

std::vector<platform::WindowInfo> desktop_windows() {
  std::vector<platform::WindowInfo> out;
  for (int i = 0; i < 200; ++i) {
    platform::WindowInfo w;
    w.number = 1000 + i;
    w.pid = 50000 + i % 20;
    w.layer = platform::layer::kNormal;
    w.owner_name = "App" + std::to_string(i % 20);
    w.owner_path = "/usr/bin/app" + std::to_string(i % 20);
    w.x = (i * 37) % 7000 - 1000;
    w.y = (i * 53) % 800;
    w.width = 300 + i % 400;
    w.height = 200 + i % 300;
    out.push_back(std::move(w));
  }
  return out;
}

void say(core::App& app, std::string_view label, std::string_view name, const stage::Json& v) {
  app.stage.windows.with(
      label, [&](stage::StageWindowState& s) { (void)stage::parse_stage_message(s, name, v); });
}

void BM_StageTick(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "bw-bench-stage-tick";
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop;
  core::App app{shell, desktop, core::Config{}};
  app.config.data_dir = root / "data";
  app.config.log_dir = root / "log";

  desktop.set_monitors(
      {screen(0, true), screen(1920, false), screen(3840, false), screen(5760, false)});
  desktop.set_windows(desktop_windows());
  desktop.set_frontmost(50001);
  app.stage.all_screens = true;
  app.stage.pets_shown = true;

  // Every pet installed; the first 16 out.
  std::vector<std::string> away;
  for (size_t i = 16; i < pets::ROSTER.size(); ++i) away.emplace_back(pets::ROSTER[i].id);
  std::filesystem::create_directories(app.config.data_dir);
  {
    std::FILE* f = std::fopen((app.config.data_dir / "away.json").c_str(), "w");
    const std::string text = stage::away_list_json(away);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  stage::Cast cast(app, stage::Cast::Hooks{.ready = [](const std::string&) { return true; }});

  stage::StageLoop loop(app, cast, nullptr);
  loop.start();
  loop.tick();
  shell.run_posted();
  for (auto label : core::STAGE_LABELS) {
    say(app, label, "ready", nullptr);
    stage::Json rects = stage::Json::array();
    for (int i = 0; i < 4; ++i) rects.push_back({100 * i, 100 * i + 80, 0, 60});
    say(app, label, "rects", rects);
  }

  double x = 0;
  size_t evals = 0;
  for (auto _ : state) {
    desktop.set_pointer({x, 500});
    x = x > 7000 ? 0 : x + 3;
    loop.tick();
    evals += shell.evals().size();
    shell.clear_evals();
  }
  state.counters["evals"] =
      benchmark::Counter(static_cast<double>(evals), benchmark::Counter::kAvgIterations);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_StageTick)->Iterations(kTicks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
