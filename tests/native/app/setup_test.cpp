#include "app/setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/menubar_icon.h"
#include "app/one_copy.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "support/temp_dir.h"

namespace bw::app {
namespace {

using platform::fake::FakeDesktop;
using platform::fake::FakeShell;

// Where each step of the setup shows itself, in the order it happened.
struct Steps {
  std::vector<std::string> order;
  // Has to be set before the setup runs, because note() probes this path at the first step.
  std::filesystem::path lock_path;
  bool lock_held() const {
    // Opened without O_CREAT, so probing never makes the file, and a missing one counts as not
    // held. This separate open conflicts with a lock of the same process too.
    int fd = ::open(lock_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }
  void note(const std::string& step) {
    // Taking the lock calls nothing that could be recorded, so the first step to arrive looks for
    // it. "lock" at the front therefore means it was held before anything else was noted; a lock
    // taken later would not appear.
    if (order.empty() && lock_held()) order.push_back("lock");
    order.push_back(step);
  }
};

class RecordingShell : public FakeShell {
 public:
  explicit RecordingShell(Steps& steps) : steps_(steps) {}
  // When set, create_tray fails with this text.
  std::optional<std::string> fail_tray;
  void set_accessory_policy() override {
    steps_.note("accessory");
    FakeShell::set_accessory_policy();
  }
  platform::Status create_tray(const platform::TrayOptions& options,
                               platform::MenuHandler handler) override {
    // Noted before the failure is returned, so the log shows the attempt as well.
    steps_.note("tray");
    if (fail_tray) return std::unexpected(*fail_tray);
    return FakeShell::create_tray(options, std::move(handler));
  }
  platform::Status set_tray_icon(const platform::RgbaImage& icon) override {
    // Only the first icon image counts as the full picture; the log tells it from the tray's
    // earlier one.
    steps_.note(icon == menubar_icons()->images[0] ? "full picture" : "other picture");
    return FakeShell::set_tray_icon(icon);
  }

 private:
  Steps& steps_;
};

class CountingDesktop : public FakeDesktop {
 public:
  // Without a log the desktop only counts its watches.
  explicit CountingDesktop(Steps* steps = nullptr) : steps_(steps) {}
  int watches = 0;
  void watch_workspace(std::function<void()> changed) override {
    ++watches;
    if (steps_) steps_->note("workspace watch");
    // Passed on so that switch_workspace can reach the callback.
    FakeDesktop::watch_workspace(std::move(changed));
  }

 private:
  Steps* steps_;
};

// Threads that only note that they were started.
SetupThreads threads(Steps& steps) {
  // Each starter reports success without starting a thread, and refers to `steps`, which must
  // outlive it.
  return {.update = [&steps]() -> platform::Status {
            steps.note("update thread");
            return {};
          },
          .pack = [&steps]() -> platform::Status {
            steps.note("pack thread");
            return {};
          },
          .stage = [&steps]() -> platform::Status {
            steps.note("stage thread");
            return {};
          }};
}

std::vector<std::string> events(const FakeShell& shell) {
  std::vector<std::string> out;
  // The payload is written as JSON, so an event without one reads "space-changed null".
  for (const auto& e : shell.emitted()) out.push_back(e.event + " " + e.payload.dump());
  return out;
}

// The one test of the whole setup (the lock is taken once per process).
TEST(SetupApp, RunsItsStepsInOrder) {
  test::TempDir dir;
  ::unsetenv(HANDOFF_VAR);
  Steps steps;
  RecordingShell shell(steps);
  CountingDesktop desktop(&steps);
  desktop.set_dark(false);
  core::Config config;
  // This directory does not exist yet; making it is part of taking the lock.
  config.data_dir = dir / "share/com.orrinvale.app";
  steps.lock_path = config.data_dir / "running.lock";
  App app{shell, desktop, config};

  ASSERT_TRUE(setup_app(app, threads(steps)));

  EXPECT_EQ(steps.order,
            (std::vector<std::string>{"lock", "accessory", "workspace watch", "update thread",
                                      "pack thread", "tray", "full picture", "stage thread"}));
  EXPECT_TRUE(steps.lock_held()) << "the lock stays held after the setup";
  EXPECT_TRUE(shell.accessory());
  EXPECT_EQ(desktop.watches, 1);
  EXPECT_TRUE(shell.built().empty()) << "setup opens no window itself";

  desktop.switch_workspace();
  desktop.switch_workspace();
  // One event for each switch, so the single watch is really connected to the shell.
  EXPECT_EQ(events(shell), (std::vector<std::string>{"space-changed null", "space-changed null"}));
  // The setup has already filled the slot, so another callback is refused.
  EXPECT_FALSE(app.space_change.set([] {})) << "the app's slot is set once";
}

TEST(SetupApp, ATrayThatCannotBeMadeEndsTheSetupWithItsError) {
  test::TempDir dir;
  // lock_path is not set and the desktop gets no log, so only shell and thread steps are noted
  // here.
  Steps steps;
  RecordingShell shell(steps);
  shell.fail_tray = "no tray for you";
  CountingDesktop desktop;
  core::Config config;
  config.data_dir = dir / "data";
  App app{shell, desktop, config};
  auto result = setup_app(app, threads(steps));
  ASSERT_FALSE(result);
  // The shell's own error text comes back unchanged.
  EXPECT_EQ(result.error(), "no tray for you");
  EXPECT_TRUE(shell.accessory()) << "the steps before the tray have run";
  EXPECT_EQ(steps.order.back(), "tray") << "the stage thread is not started";
}

TEST(SpaceChangeHook, IsSetOnceAndTheWatchInstalledOnce) {
  FakeShell shell;
  CountingDesktop desktop;
  core::App app{shell, desktop, core::Config{}};
  EXPECT_FALSE(app.space_change.is_set());
  app.space_change.fire();  // nothing set: nothing happens

  hook_space_changes(app);
  // The second call must not add a watch, or one switch would send two events.
  hook_space_changes(app);
  EXPECT_TRUE(app.space_change.is_set());
  EXPECT_EQ(desktop.watches, 1);

  desktop.switch_workspace();
  EXPECT_EQ(events(shell), (std::vector<std::string>{"space-changed null"}))
      << "the second callback was dropped";

  // The same rule on a bare hook: the return value tells whether the callback was taken.
  core::SpaceChangeHook slot;
  EXPECT_TRUE(slot.set([] {}));
  EXPECT_FALSE(slot.set([] {})) << "a second set is refused";
}

}  // namespace
}  // namespace bw::app
