/*
 * Checks the file lock that keeps a second copy of the app from running on the same data
 * directory. The OneCopyLock tests call try_one_copy_lock in this process, mostly with a fake
 * clock, and play the other copy with a second open of the same file, because flock conflicts
 * between separate opens even within one process. The OneCopyProcess tests use forked children,
 * since ensure_one_copy may end the process that calls it. Pipes capture a child's output or fix
 * the order in which two copies act.
 */
#include "app/one_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/temp_dir.h"

namespace bw::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A clock that moves only when the lock sleeps; records each pause. `on_sleep` may act as
// the other copy does between tries.
struct FakeTimer {
  // The start, 1000.123456789 s, is no round number, so a deadline must be worked out from the
  // first reading.
  std::chrono::steady_clock::time_point now{std::chrono::seconds(1000) + 123456789ns};
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void()> on_sleep;
  // Both functions capture this, so the FakeTimer has to stay alive and in place while the
  // LockTimer is used.
  LockTimer timer() {
    return {.now = [this] { return now; },
            .sleep =
                [this](std::chrono::milliseconds d) {
                  // The pause is recorded and the clock moved before on_sleep runs, so the
                  // callback already counts the current pause.
                  sleeps.push_back(d);
                  now += d;
                  if (on_sleep) on_sleep();
                }};
  }
};

// Another holder of the lock: its own open file description, as another process has.
int hold_lock(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  // LOCK_NB makes a taken lock fail at once instead of blocking the test.
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Probes by taking the lock: success means nobody had it, and closing the descriptor gives it
// back. A failed open also counts as held, and a missing file is created.
bool someone_holds(const fs::path& path) {
  int fd = hold_lock(path);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

TEST(OneCopyLock, MakesTheDirectoryAndKeepsAnExistingFileUntouched) {
  test::TempDir dir;
  const fs::path path = dir / "a/b/com.test/running.lock";
  FakeTimer t;
  {
    auto first = try_one_copy_lock(path, 0ms, t.timer());
    ASSERT_EQ(first.outcome, LockOutcome::Held);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/com.test"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back right after.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this expects 0666 & ~022 = 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(someone_holds(path));
  }
  EXPECT_FALSE(someone_holds(path)) << "dropping the attempt releases the lock";

  // A file left behind does not mean a running copy; only the flock on it counts, and taking it
  // must not truncate the file.
  dir.write("a/b/com.test/running.lock", "left by an old copy");
  auto again = try_one_copy_lock(path, 0ms, t.timer());
  EXPECT_EQ(again.outcome, LockOutcome::Held);
  EXPECT_EQ(test::slurp(path), "left by an old copy");
  EXPECT_TRUE(t.sleeps.empty());
}

TEST(OneCopyLock, ASecondCopyGivesUpAtOnceWithoutHandoff) {
  test::TempDir dir;
  const fs::path path = dir / "running.lock";
  int other = hold_lock(path);
  ASSERT_GE(other, 0);
  FakeTimer t;
  auto second = try_one_copy_lock(path, 0ms, t.timer());
  EXPECT_EQ(second.outcome, LockOutcome::OtherCopy);
  // A failed attempt keeps no descriptor.
  EXPECT_LT(second.file.get(), 0);
  EXPECT_TRUE(t.sleeps.empty());
  ::close(other);
}

TEST(OneCopyLock, AHandoffCopyRetriesEvery100msAndTakesTheLockWhenFreed) {
  test::TempDir dir;
  const fs::path path = dir / "running.lock";
  int other = hold_lock(path);
  ASSERT_GE(other, 0);
  FakeTimer t;
  t.on_sleep = [&] {
    // The lock is freed during the 30th pause, so the 31st try gets it after 30 x 100 ms = 3 s.
    if (t.sleeps.size() == 30) ::close(other);  // the old copy exits after 3 s
  };
  auto attempt = try_one_copy_lock(path, HANDOFF_WAIT, t.timer());
  EXPECT_EQ(attempt.outcome, LockOutcome::Held);
  EXPECT_EQ(t.sleeps, std::vector<std::chrono::milliseconds>(30, 100ms));
}

TEST(OneCopyLock, AHandoffCopyGivesUpWhenTheDeadlinePasses) {
  test::TempDir dir;
  const fs::path path = dir / "running.lock";
  int other = hold_lock(path);
  ASSERT_GE(other, 0);
  FakeTimer t;
  auto attempt = try_one_copy_lock(path, HANDOFF_WAIT, t.timer());
  EXPECT_EQ(attempt.outcome, LockOutcome::OtherCopy);
  // Tries at 0, 0.1 ... 20.0 s: the last one finds the deadline reached.
  EXPECT_EQ(t.sleeps.size(), 200u);
  ::close(other);
}

TEST(OneCopyLock, RunsUnguardedWhenTheLockCannotBeSetUp) {
  test::TempDir dir;
  FakeTimer t;
  dir.write("plain-file", "x");
  // The path runs through a plain file, so the directory for the lock cannot be made.
  EXPECT_EQ(try_one_copy_lock(dir / "plain-file/running.lock", 20s, t.timer()).outcome,
            LockOutcome::Unguarded)
      << "the data directory is a file";
  // A directory stands where the lock file belongs, so opening it for writing fails.
  fs::create_directories(dir / "data/running.lock");
  EXPECT_EQ(try_one_copy_lock(dir / "data/running.lock", 20s, t.timer()).outcome,
            LockOutcome::Unguarded)
      << "the lock file cannot be opened";
  // Despite the 20 s allowed, a failed set-up is not retried: waiting is only for a lock that
  // another copy holds.
  EXPECT_TRUE(t.sleeps.empty());
}

TEST(OneCopyLock, HandoffWaitCountsThePresenceOfTheVariableOnly) {
  const char* saved = std::getenv(HANDOFF_VAR);
  // The value is copied because changing the environment may invalidate the pointer getenv gave.
  std::string keep = saved ? saved : "";
  ::unsetenv(HANDOFF_VAR);
  EXPECT_EQ(handoff_wait(), 0ms);
  ::setenv(HANDOFF_VAR, "", 1);
  EXPECT_EQ(handoff_wait(), 20s);
  ::setenv(HANDOFF_VAR, "0", 1);
  EXPECT_EQ(handoff_wait(), 20s);
  if (saved)
    ::setenv(HANDOFF_VAR, keep.c_str(), 1);
  else
    ::unsetenv(HANDOFF_VAR);
}

struct ChildResult {
  // Stays -1 when the pipe cannot be made, and is -1 as well when a signal kills the child.
  int exit_code = -1;
  std::string output;  // standard output and error together
};

// Runs `body` in a forked child with its output captured; the child ends with 42 when `body`
// returns.
ChildResult in_child(const std::function<void()>& body) {
  int pipefd[2];
  // The copies dup2 makes do not inherit O_CLOEXEC, so output still reaches the pipe after an exec
  // while the original ends close.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::dup2(pipefd[1], 2);
    body();
    // _Exit skips the destructors and exit handlers the child copied from the test process, which
    // belong to the parent alone.
    std::_Exit(42);
  }
  ::close(pipefd[1]);
  ChildResult r;
  char buf[4096];
  // Reading goes on until the last write end closes, which is why the parent closes its own first.
  // It comes before waitpid so that a child filling the pipe cannot block for ever.
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) r.output.append(buf, n);
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(OneCopyProcess, ASecondCopyEndsWithCodeZeroAndWritesNothing) {
  test::TempDir dir;
  ::unsetenv(HANDOFF_VAR);
  int first = hold_lock(dir / "running.lock");
  ASSERT_GE(first, 0);
  auto second = in_child([&] { ensure_one_copy(dir.path()); });
  // Code 0 and not 42 shows that ensure_one_copy ended the child itself.
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.output, "");
  // The child inherited the descriptor of `first`, but its exit does not free the lock while the
  // parent still has that open file.
  EXPECT_TRUE(someone_holds(dir / "running.lock"));
  ::close(first);

  auto alone = in_child([&] { ensure_one_copy(dir.path()); });
  EXPECT_EQ(alone.exit_code, 42) << "with the lock free the copy goes on";
  auto no_dir = in_child([&] { ensure_one_copy(fs::path()); });
  EXPECT_EQ(no_dir.exit_code, 42) << "without a data directory the copy runs unguarded";
}

TEST(OneCopyProcess, AHandoffCopyTakesTheLockWhenTheFirstCopyEnds) {
  test::TempDir dir;
  const fs::path path = dir / "running.lock";
  ::unsetenv(HANDOFF_VAR);
  // On `ready` the first copy reports that it has the lock; closing `release` tells it to end.
  int ready[2], release[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  pid_t first = ::fork();
  // The child must drop its own write end of `release`, or its read below would never see the end
  // of the file.
  if (first == 0) {
    ::close(release[1]);
    ::close(ready[0]);
    ensure_one_copy(dir.path());
    char c = 'x';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);  // until the test lets it end
    std::_Exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char c;
  // Waits until the child has the lock, so the handoff copy's first try is bound to fail. A child
  // that ended early gives 0 bytes here.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  // The handoff copy: real clock and sleeps, counting failed tries.
  std::mutex mu;
  std::condition_variable cv;
  int tries = 0;
  LockTimer timer = real_lock_timer();
  // Kept apart because the replacement below still has to sleep for real.
  auto real_sleep = timer.sleep;
  timer.sleep = [&](std::chrono::milliseconds d) {
    {
      std::lock_guard lock(mu);
      ++tries;
    }
    cv.notify_all();
    real_sleep(d);
  };
  LockAttempt attempt;
  std::thread handoff([&] { attempt = try_one_copy_lock(path, HANDOFF_WAIT, timer); });
  {
    std::unique_lock lock(mu);
    // Sleep runs only after a failed try, so two calls prove that the handoff copy is retrying
    // before the first copy is let go.
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return tries >= 2; }));
  }
  ::close(release[1]);  // the first copy ends
  int status = 0;
  ::waitpid(first, &status, 0);
  // The thread writes `attempt`, so it may be read only after the join.
  handoff.join();
  EXPECT_EQ(attempt.outcome, LockOutcome::Held);
  EXPECT_TRUE(someone_holds(path));
  ::close(ready[0]);
}

TEST(OneCopyProcess, TheLockDoesNotSurviveAnExec) {
  test::TempDir dir;
  FakeTimer t;
  auto attempt = try_one_copy_lock(dir / "running.lock", 0ms, t.timer());
  ASSERT_EQ(attempt.outcome, LockOutcome::Held);
  int flags = ::fcntl(attempt.file.get(), F_GETFD);
  EXPECT_TRUE(flags & FD_CLOEXEC);

  // What a relaunched copy would inherit: the descriptors open after exec.
  auto listing = in_child(
      [] { ::execl("/bin/sh", "sh", "-c", "ls -l /proc/$$/fd", static_cast<char*>(nullptr)); });
  // A failed execl would return and end the child with 42.
  EXPECT_EQ(listing.exit_code, 0) << listing.output;
  // Finding the pipe proves the listing really shows descriptors, so the absence of the lock file
  // below means something.
  EXPECT_NE(listing.output.find("pipe:"), std::string::npos) << listing.output;
  EXPECT_EQ(listing.output.find("running.lock"), std::string::npos) << listing.output;
}

}  // namespace
}  // namespace bw::app
