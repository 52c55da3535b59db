// One copy at a time: an advisory lock on "running.lock" in the app data directory, held
// until the process ends. A copy started by the relaunch after an update (ORRINVALE_HANDOFF
// in its environment, any value) keeps trying while the old copy exits.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "util/fd.h"

namespace bw::app {

inline constexpr const char* LOCK_FILE = "running.lock";
inline constexpr const char* HANDOFF_VAR = "ORRINVALE_HANDOFF";
inline constexpr std::chrono::seconds HANDOFF_WAIT{20};
inline constexpr std::chrono::milliseconds LOCK_RETRY{100};

// The lock file, held open (and so locked) while the object lives.
using LockFile = util::UniqueFd;

// The monotonic clock and the pause between tries; tests pass their own.
struct LockTimer {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
LockTimer real_lock_timer();

enum class LockOutcome {
  Held,       // this copy holds the lock
  Unguarded,  // the lock could not be set up: run without it
  OtherCopy,  // another copy held it past the deadline: end quietly
};

struct LockAttempt {
  LockOutcome outcome = LockOutcome::Unguarded;
  LockFile file;  // open only when Held
};

// Creates the lock file's directory (0777 less the umask, with its ancestors), opens the
// file for writing without truncating it (created 0666, close-on-exec) and tries
// flock(LOCK_EX | LOCK_NB) every LOCK_RETRY until `wait` has passed.
LockAttempt try_one_copy_lock(const std::filesystem::path& lock_path,
                              std::chrono::milliseconds wait, const LockTimer& timer);

// HANDOFF_WAIT when ORRINVALE_HANDOFF is in the environment, else no wait.
std::chrono::milliseconds handoff_wait();

// The setup step's lock in `data_dir` (empty: none can be had, run unguarded). Keeps the lock
// for the life of the process; when another copy holds it, ends the process with code 0 at
// once, writing nothing.
void ensure_one_copy(const std::filesystem::path& data_dir);

}  // namespace bw::app
