// A short-lived thread that posts one main-thread task, as the openers that pages can trigger
// ("visit_tag", a pet menu's Bar item) do. At most one is pending per opener: while its task
// has not run yet, a new request is dropped, so a flood of messages cannot start threads
// without bound. The request it stands for (open the bar) is about to happen anyway.
#pragma once

#include <atomic>
#include <memory>

#include "platform/shell.h"

namespace bw::core {

class OneShotOpener {
 public:
  // Starts a detached thread (2 MiB stack) that posts `task` to the main thread, unless one
  // is pending already. False when the request was dropped or the thread could not start.
  bool spawn(platform::Shell& shell, platform::Task task);
  // A thread started and its task not yet run.
  bool pending() const { return pending_->load(); }

 private:
  // Shared with the thread and the posted task, which clear it.
  std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace bw::core
