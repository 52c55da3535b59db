#include "app/setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/one_copy.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "temp_dir.h"

namespace bw::app {
namespace {

using platform::fake::FakeDesktop;
using platform::fake::FakeShell;

class CountingDesktop : public FakeDesktop {
 public:
  int watches = 0;
  void watch_workspace(std::function<void()> changed) override {
    ++watches;
    FakeDesktop::watch_workspace(std::move(changed));
  }
};

std::vector<std::string> events(const FakeShell& shell) {
  std::vector<std::string> out;
  for (const auto& e : shell.emitted()) out.push_back(e.event + " " + e.payload.dump());
  return out;
}

// The one test of the process-wide setup: the lock, the accessory policy and the hook.
TEST(SetupApp, TakesTheLockThenGoesAccessoryThenHooksWorkspaceChanges) {
  test::TempDir dir;
  ::unsetenv(HANDOFF_VAR);
  FakeShell shell;
  CountingDesktop desktop;
  Config config;
  config.data_dir = dir / "share/com.orrinvale.app";
  App app{shell, desktop, config};

  ASSERT_TRUE(setup_app(app));

  int probe = ::open((config.data_dir / "running.lock").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock is held by this copy";
  ::close(probe);
  EXPECT_TRUE(shell.accessory());
  EXPECT_EQ(desktop.watches, 1);
  EXPECT_TRUE(shell.built().empty()) << "setup opens no window itself";

  desktop.switch_workspace();
  desktop.switch_workspace();
  EXPECT_EQ(events(shell), (std::vector<std::string>{"space-changed null", "space-changed null"}));
  EXPECT_FALSE(space_change_hook().set([] {})) << "the process-wide slot is set once";
}

TEST(SpaceChangeHook, IsSetOnceAndTheWatchInstalledOnce) {
  FakeShell first_shell, second_shell;
  CountingDesktop desktop;
  App first{first_shell, desktop, Config{}};
  App second{second_shell, desktop, Config{}};
  SpaceChangeHook slot;
  std::once_flag installed;
  EXPECT_FALSE(slot.is_set());
  slot.fire();  // nothing set: nothing happens

  hook_space_changes(first, slot, installed);
  hook_space_changes(second, slot, installed);
  EXPECT_TRUE(slot.is_set());
  EXPECT_EQ(desktop.watches, 1);

  desktop.switch_workspace();
  EXPECT_EQ(events(first_shell), (std::vector<std::string>{"space-changed null"}));
  EXPECT_TRUE(events(second_shell).empty()) << "the second callback was dropped";
}

}  // namespace
}  // namespace bw::app
