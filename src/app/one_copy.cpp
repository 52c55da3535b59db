/*
 * Guards against two running copies with an exclusive flock on a file in the data directory.
 * ensure_one_copy takes the patience from handoff_wait, lets try_one_copy_lock make the attempts
 * and acts on the outcome. A Held attempt carries the open descriptor, and the lock lasts as long
 * as that descriptor.
 */
#include "app/one_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "util/files.h"

namespace bw::app {

namespace fs = std::filesystem;

LockTimer real_lock_timer() {
  return {
      .now = [] { return std::chrono::steady_clock::now(); },
      .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
  };
}

LockAttempt try_one_copy_lock(const fs::path& lock_path, std::chrono::milliseconds wait,
                              const LockTimer& timer) {
  std::error_code ec;
  fs::create_directories(lock_path.parent_path(), ec);
  if (ec) return {};
  LockFile file(util::open_regular(lock_path, O_WRONLY | O_CREAT, 0666));
  if (file.get() < 0) return {};
  const auto deadline = timer.now() + wait;
  for (;;) {
    // Tried before the deadline is looked at, so a wait of 0 still gets one attempt.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
      return {.outcome = LockOutcome::Held, .file = std::move(file)};
    // A signal cut the call short, which says nothing about the lock: try again without a pause.
    if (errno == EINTR) continue;
    // Only EWOULDBLOCK means that another holder exists; other errors give the default outcome,
    // Unguarded.
    if (errno != EWOULDBLOCK) return {};
    if (timer.now() >= deadline) return {.outcome = LockOutcome::OtherCopy, .file = {}};
    timer.sleep(LOCK_RETRY);
  }
}

std::chrono::milliseconds handoff_wait() {
  return std::getenv(HANDOFF_VAR) ? std::chrono::milliseconds(HANDOFF_WAIT)
                                  : std::chrono::milliseconds(0);
}

void ensure_one_copy(const fs::path& data_dir) {
  if (data_dir.empty()) return;
  auto attempt = try_one_copy_lock(data_dir / LOCK_FILE, handoff_wait(), real_lock_timer());
  switch (attempt.outcome) {
    case LockOutcome::Held: {
      // Never closed: the lock ends with the process.
      static LockFile held;
      held = std::move(attempt.file);
      return;
    }
    case LockOutcome::OtherCopy:
      std::_Exit(0);
    case LockOutcome::Unguarded:
      return;
  }
}

}  // namespace bw::app
