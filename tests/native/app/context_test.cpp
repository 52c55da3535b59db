/*
 * Checks what the app is put together from: the built context, the list of commands a window label
 * may call, the answer to an exit request and the updater's settings. The access list is tested
 * twice, first as data and then inside a fake shell, where a refused call must stop before the
 * command handler. The other tests call one function and compare its whole result, so an added or
 * dropped entry fails as surely as a wrong one.
 */
#include "app/context.h"

#include <gtest/gtest.h>

#include "app/run_event.h"
#include "platform/fake/fake_shell.h"

namespace bw::app {
namespace {

using platform::fake::FakeShell;

TEST(AppContext, BuiltInValues) {
  auto context = build_app_context();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->config.product_name, "Brindlewick");
  EXPECT_EQ(context->config.version, "1.0.51");
  EXPECT_EQ(context->config.identifier, "com.orrinvale.app");
  EXPECT_EQ(context->security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src 'self'");
  ASSERT_TRUE(context->assets);
  EXPECT_TRUE(context->assets->get("/stage.html"));
  EXPECT_TRUE(context->assets->get("/team.html"));
  EXPECT_EQ(context->command_access.allowed, COMMAND_ACCESS.allowed);
}

TEST(AppContext, RefusesATableThatCannotServeThePages) {
  assets::EmbeddedFile stage{.key = "/stage.html"};
  assets::EmbeddedFile team{.key = "/team.html"};
  assets::EmbeddedFile other{.key = "/a.css"};
  // In key order and short of one page, so the missing page is what gets refused. Sorted order
  // here is /a.css, /stage.html, /team.html.
  std::vector<assets::EmbeddedFile> missing_team = {other, stage};
  auto no_team = build_app_context(core::Config{}, missing_team);
  ASSERT_FALSE(no_team);
  EXPECT_EQ(no_team.error(), "the built-in page /team.html is missing");
  // Both pages are present, but /team.html stands before /stage.html, so this refusal comes from
  // the order alone.
  std::vector<assets::EmbeddedFile> unsorted = {team, stage};
  EXPECT_FALSE(build_app_context(core::Config{}, unsorted));
  std::vector<assets::EmbeddedFile> good = {other, stage, team};
  EXPECT_TRUE(build_app_context(core::Config{}, good));
}

TEST(CommandAccess, StageWindowsMayPostAndNothingElse) {
  // Bar commands and shell operations go into one list, so a name added to either constant is
  // checked against the stage labels without a change here.
  std::vector<std::string> refused(TEAM_COMMANDS.begin(), TEAM_COMMANDS.end());
  refused.insert(refused.end(), TEAM_SHELL_OPS.begin(), TEAM_SHELL_OPS.end());
  for (auto label : {"stage", "stage-1", "stage-2", "stage-3"}) {
    // The whole set is compared, so one extra permitted name fails even if it is missing from the
    // refused list.
    EXPECT_EQ(COMMAND_ACCESS.allowed.at(label), (std::set<std::string>{"stage_post"})) << label;
    for (const auto& name : refused) EXPECT_FALSE(COMMAND_ACCESS.admits(label, name)) << name;
  }
}

TEST(CommandAccess, TheBarMayCallItsCommandsAndTheShellOperationsItUses) {
  std::set<std::string> expected = {"art_state",
                                    "open_apps",
                                    "stage_away",
                                    "stage_look",
                                    "stage_prefs",
                                    "stage_state",
                                    "team_drag",
                                    "team_place",
                                    "shell:listen",
                                    "shell:emit",
                                    "shell:close",
                                    "shell:set_position",
                                    "shell:set_size",
                                    "shell:set_always_on_top",
                                    "shell:set_ignore_cursor_events",
                                    "shell:window_query"};
  EXPECT_EQ(COMMAND_ACCESS.allowed.at("team"), expected);
  EXPECT_FALSE(COMMAND_ACCESS.admits("team", "stage_post"));
  EXPECT_EQ(COMMAND_ACCESS.allowed.size(), 5u) << "four stage labels and the bar, no other";
}

TEST(CommandAccess, ARefusedCallNeverReachesTheDispatcher) {
  FakeShell shell;
  shell.set_access_list(COMMAND_ACCESS);
  std::vector<std::string> reached;
  // The handler records label and name, then answers null, which counts as success. Whatever is in
  // reached has therefore passed the access list.
  shell.set_command_handler([&](const std::string& label, const std::string& name,
                                const platform::Json&) -> platform::CommandResult {
    reached.push_back(label + " " + name);
    return nullptr;
  });
  ASSERT_TRUE(shell.build_window({.label = "stage-2", .url = "stage.html"}));
  ASSERT_TRUE(shell.build_window({.label = "team", .url = "team.html"}));
  // Three kinds of refusal: a shell operation from a stage window, a bar command from a stage
  // window, and the stage's own message from the bar.
  EXPECT_FALSE(shell.page_invoke("stage-2", "shell:listen", {}));
  EXPECT_FALSE(shell.page_invoke("stage-2", "stage_state", {}));
  EXPECT_FALSE(shell.page_invoke("team", "stage_post", {}));
  EXPECT_TRUE(reached.empty());
  EXPECT_TRUE(shell.page_invoke("stage-2", "stage_post", {}));
  EXPECT_TRUE(shell.page_invoke("team", "art_state", {}));
  EXPECT_EQ(reached, (std::vector<std::string>{"stage-2 stage_post", "team art_state"}));
}

TEST(ExitVeto, OnlyAnExitWithACodeEndsTheLoop) {
  // True means the exit is prevented. A request without a code is held back, while 0 is a code
  // like 3 and lets the loop end.
  EXPECT_TRUE(on_run_event(std::nullopt));
  EXPECT_FALSE(on_run_event(0));
  EXPECT_FALSE(on_run_event(3));

  FakeShell shell;
  shell.set_exit_request_handler(on_run_event);
  EXPECT_TRUE(shell.request_exit_without_code()) << "the last window closing is prevented";
  // The prevented request must leave no exit code behind, otherwise the 0 checked below could not
  // be told from an earlier one.
  EXPECT_FALSE(shell.exit_code());
  shell.exit(0);
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST(UpdaterSettings, FirstKeySignedVersionsQuietInstall) {
  core::Config config;
  // Two keys are configured and the expected JSON holds just the first, as one string and not a
  // list.
  config.update_keys = {"KEY-ONE", "KEY-TWO"};
  EXPECT_EQ(updater_settings(config), (platform::Json{{"pubkey", "KEY-ONE"},
                                                      {"requireSignedVersion", true},
                                                      {"windows", {{"installMode", "quiet"}}}}));
  EXPECT_EQ(updater_settings(core::Config{})["pubkey"], "");
}

}  // namespace
}  // namespace bw::app
