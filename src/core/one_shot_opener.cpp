/*
 * A single atomic flag, claimed by exchange, admits one request until its task begins, or until
 * starting the thread or posting the task fails.
 */
#include "core/one_shot_opener.h"

#include "util/thread.h"

namespace bw::core {

bool OneShotOpener::spawn(platform::Shell& shell, platform::Task task) {
  if (pending_->exchange(true)) return false;
  auto pending = pending_;
  bool started = util::spawn_detached([&shell, pending, task = std::move(task)]() mutable {
    bool posted = shell.post([pending, task = std::move(task)] {
      // Cleared before the task runs, so the task itself can make a new request.
      pending->store(false);
      task();
    });
    if (!posted) pending->store(false);
  });
  if (!started) pending_->store(false);
  return started;
}

}  // namespace bw::core
