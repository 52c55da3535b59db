// Page input to the stage messages and the dispatcher's argument reading. The first byte picks
// the calling window and the command; the rest is the payload: JSON when it parses, raw bytes
// otherwise. The same bytes also go unchecked into parse_stage_message, as text that may be
// invalid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/dispatch.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/stage_messages.h"
#include "stage/window_state.h"
#include "util/json.h"

namespace {

using namespace bw;

struct World {
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop;
  app::App app{shell, desktop, core::Config{}};  // no log directory: log lines go nowhere
  World() {
    app.stage.windows.reset("stage-1");
    app.stage.windows.reset("stage-2");
  }
};

constexpr const char* kLabels[] = {"stage", "stage-1", "stage-3", "team"};
constexpr const char* kCommands[] = {"stage_post", "stage_state", "stage_away",
                                     "stage_look", "stage_prefs", "team_place",
                                     "team_drag",  "open_apps",   "art_state"};
constexpr const char* kMessages[] = {"log",    "grab",    "poll",     "rects",     "ready",
                                     "choose", "menubox", "menumove", "visit_tag", "screens"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* label = kLabels[pick & 3];
  const char* command = kCommands[(pick >> 2) % std::size(kCommands)];

  auto parsed = util::parse_json(rest);
  const platform::Json args = parsed ? std::move(*parsed) : platform::Json(std::string(rest));
  (void)app::dispatch_command(world.app, label, command, args);

  // Straight into the message check, skipping the dispatcher's text checks.
  stage::StageWindowState state;
  const char* message = kMessages[pick % std::size(kMessages)];
  (void)stage::parse_stage_message(state, message, args);
  if (args.is_object()) {
    auto name = args.find("name");
    auto v = args.find("v");
    if (name != args.end() && name->is_string() && v != args.end())
      (void)stage::parse_stage_message(state, name->get_ref<const std::string&>(), *v);
  }
  (void)stage::clean_log_text(rest);
  return 0;
}
