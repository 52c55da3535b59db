// The access list and the dispatcher together, as a page meets them: a stage window may call
// stage_post and nothing else; the bar may call its own commands and never stage_post.
#include <gtest/gtest.h>

#include "app/context.h"
#include "app/dispatch.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/window_state.h"

namespace bw::app {
namespace {

using platform::Json;

// Tries 6 labels with 17 names, 102 pairs in all, and works out for each pair whether the list
// should let it through. The labels include one that the list does not know.
TEST(DispatchAccess, StageWindowsMayPostOnlyAndTheBarNeverPosts) {
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop;
  App app{shell, desktop, core::Config{}};
  shell.set_access_list(COMMAND_ACCESS);
  shell.set_command_handler(
      [&](const std::string& label, const std::string& name, const Json& args) {
        return dispatch_command(app, label, name, args);
      });

  const std::vector<std::string> stage_labels = {"stage", "stage-1", "stage-2", "stage-3"};
  const std::vector<std::string> team_commands = {"stage_state", "stage_away", "stage_look",
                                                  "stage_prefs", "team_place", "team_drag",
                                                  "open_apps",   "art_state"};
  const std::vector<std::string> shell_ops = {platform::shell_op::kListen,
                                              platform::shell_op::kEmit,
                                              platform::shell_op::kClose,
                                              platform::shell_op::kSetPosition,
                                              platform::shell_op::kSetSize,
                                              platform::shell_op::kSetAlwaysOnTop,
                                              platform::shell_op::kSetIgnoreCursorEvents,
                                              platform::shell_op::kWindowQuery};
  std::vector<std::string> labels = stage_labels;
  labels.push_back("team");
  // This window exists but has no entry in the access list, so all 17 names must be refused for
  // it.
  labels.push_back("other");
  for (const auto& label : labels) {
    platform::WindowOptions o;
    o.label = label;
    ASSERT_TRUE(shell.build_window(o));
    // A stage window needs a state row before it can post. Without the row, stage_post would pass
    // the list and still be answered "not now".
    if (label.starts_with("stage")) app.stage.windows.reset(label);
  }

  std::vector<std::string> names = {"stage_post"};
  names.insert(names.end(), team_commands.begin(), team_commands.end());
  names.insert(names.end(), shell_ops.begin(), shell_ops.end());
  // The v key has to be there even when its value is null, because a missing v is an argument
  // error.
  const Json post_args = {{"name", "ready"}, {"v", nullptr}};

  for (const auto& label : labels) {
    for (const auto& name : names) {
      SCOPED_TRACE(label + " calls " + name);
      const bool is_stage = std::ranges::find(stage_labels, label) != stage_labels.end();
      // A stage label may call stage_post alone, the bar may call the other 16 names, and "other"
      // may call none.
      const bool admitted = is_stage          ? name == "stage_post"
                            : label == "team" ? name != "stage_post"
                                              : false;
      auto got = shell.page_invoke(label, name, name == "stage_post" ? post_args : Json::object());
      // A call can pass the list and still fail. The bar calling team_place with an empty object,
      // for instance, lacks its arguments. Comparing the error with the list's own refusal text
      // keeps such failures from counting as refusals.
      const bool refused_by_list = !got && got.error() == platform::refusal_text(label, name);
      EXPECT_EQ(refused_by_list, !admitted);
      if (admitted && name == "stage_post") {
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, Json(nullptr));
        // The ready message must have reached this label's own row, which shows that the call went
        // through the dispatcher and was not just admitted.
        EXPECT_TRUE(app.stage.windows.copy(label)->ready);
      }
    }
  }
  // Past the list, the handler checks the label once more.
  EXPECT_EQ(dispatch_command(app, "team", "stage_post", post_args).error(), "not now");
  EXPECT_EQ(dispatch_command(app, "other", "stage_post", post_args).error(), "not now");
}

}  // namespace
}  // namespace bw::app
