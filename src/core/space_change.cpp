/*
 * Keeps one callback under a mutex and calls a copy of it after unlocking, so the callback can use
 * this hook again without deadlock.
 */
#include "core/space_change.h"

namespace bw::core {

bool SpaceChangeHook::set(std::function<void()> callback) {
  std::lock_guard lock(mu_);
  if (callback_) return false;
  callback_ = std::move(callback);
  return true;
}

bool SpaceChangeHook::is_set() const {
  std::lock_guard lock(mu_);
  return static_cast<bool>(callback_);
}

void SpaceChangeHook::fire() const {
  std::function<void()> callback;
  {
    std::lock_guard lock(mu_);
    callback = callback_;
  }
  if (callback) callback();
}

}  // namespace bw::core
