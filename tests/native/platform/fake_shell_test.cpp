/*
 * Checks the in-memory shell that other tests stand on: its task queue, windows, command access
 * and exit handling. Work posted to the shell sits in a queue until run_posted is called, and that
 * call returns how many tasks it ran. Destroying a window goes through the same queue, so a test
 * has to drain it before the window is gone. Page commands pass the access list first and reach
 * the handler after that.
 */
#include "platform/fake/fake_shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace bw::platform::fake {
namespace {

TEST(FakeShellOrdering, RunAndWaitRunsInlineOnMainThread) {
  FakeShell shell;
  int ran = 0;
  EXPECT_TRUE(shell.run_and_wait([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(shell.pending(), 0u);
}

TEST(FakeShellOrdering, RunAndWaitFromAnotherThreadWaitsForTheMainThread) {
  FakeShell shell;
  std::atomic<bool> returned{false};
  std::atomic<int> ran{0};
  std::thread worker([&] {
    shell.run_and_wait([&] { ran = 1; });
    returned = true;
  });
  while (shell.pending() == 0) std::this_thread::yield();
  // A pending task means the worker has queued its work and is blocked inside run_and_wait, so
  // neither flag can have changed yet.
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(shell.run_posted(), 1u);
  // Join before reading returned: run_posted can finish before the worker has woken up and stored
  // it.
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(ran.load(), 1);
}

TEST(FakeShellOrdering, PostedTasksRunInOrderIncludingOnesPostedWhileRunning) {
  FakeShell shell;
  std::vector<int> order;
  shell.post([&] {
    order.push_back(1);
    // Posted while task 1 runs, so it lands behind task 2. The same run_posted call still picks it
    // up, giving 3 tasks in the order 1, 2, 3.
    shell.post([&] { order.push_back(3); });
  });
  shell.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(shell.run_posted(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(FakeShellWindows, DestroyedWindowOperationsFailCleanly) {
  FakeShell shell;
  ASSERT_TRUE(shell.build_window({.label = "w", .url = "x.html"}));
  EXPECT_FALSE(shell.build_window({.label = "w", .url = "x.html"}));
  shell.destroy("w");
  EXPECT_TRUE(shell.has_window("w")) << "destroy is posted, not immediate";
  shell.run_posted();
  EXPECT_FALSE(shell.has_window("w"));
  EXPECT_FALSE(shell.show("w"));
  EXPECT_FALSE(shell.inner_size("w"));
  EXPECT_FALSE(shell.scale_factor("w"));
  // None of these three calls on a missing window may leave a trace in the records; between them
  // they queue a single task, and w stays listed as destroyed once.
  shell.set_click_through("w", true);
  shell.eval("w", "1");
  shell.destroy("w");
  EXPECT_EQ(shell.run_posted(), 1u);
  EXPECT_EQ(shell.destroyed(), (std::vector<std::string>{"w"}));
  EXPECT_TRUE(shell.evals().empty());
  EXPECT_TRUE(shell.click_through_changes().empty());
}

TEST(FakeShellCommands, AccessListRefusesBeforeTheHandler) {
  FakeShell shell;
  int calls = 0;
  shell.set_command_handler([&](const std::string& label, const std::string&, const Json&) {
    ++calls;
    return CommandResult(Json(label));
  });
  shell.set_access_list({.allowed = {{"a", {"cmd"}}}});
  ASSERT_TRUE(shell.build_window({.label = "a"}));
  ASSERT_TRUE(shell.build_window({.label = "b"}));
  auto ok = shell.page_invoke("a", "cmd", Json::object());
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, Json("a"));
  auto refused = shell.page_invoke("b", "cmd", Json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), refusal_text("b", "cmd"));
  EXPECT_EQ(calls, 1);
}

TEST(FakeShellExit, HandlerMayVetoAnExit) {
  FakeShell shell;
  // Returning true holds the exit back. A request without a code is therefore stopped, and exit(0)
  // carries a code and goes through.
  shell.set_exit_request_handler([](std::optional<int> code) { return !code.has_value(); });
  EXPECT_TRUE(shell.request_exit_without_code());
  EXPECT_FALSE(shell.exit_code());
  shell.exit(0);
  // The optional now holds 0, which differs from the empty one above: an exit code of zero still
  // counts as an exit.
  EXPECT_EQ(shell.exit_code(), 0);
}

}  // namespace
}  // namespace bw::platform::fake
