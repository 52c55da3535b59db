#include "packs/design_pick.h"

namespace bw::packs {

void DesignPickSlot::put(PendingDesignPick pick) {
  {
    std::lock_guard lock(mutex_);
    pick_ = std::move(pick);
    wake_ = true;
  }
  wake_cv_.notify_all();
}

void DesignPickSlot::wake() {
  {
    std::lock_guard lock(mutex_);
    wake_ = true;
  }
  wake_cv_.notify_all();
}

std::optional<PendingDesignPick> DesignPickSlot::begin_step() {
  std::lock_guard lock(mutex_);
  wake_ = false;
  return pick_;
}

std::optional<PendingDesignPick> DesignPickSlot::take_if(
    const std::function<bool(const PendingDesignPick&)>& ready) {
  std::lock_guard lock(mutex_);
  if (!pick_ || !ready(*pick_)) return std::nullopt;
  std::optional<PendingDesignPick> taken = std::move(pick_);
  pick_.reset();
  return taken;
}

void DesignPickSlot::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (wake_) return;
  // One wait: a notification (or a spurious wake-up) ends it early; the caller's next pass
  // looks at the slot again.
  wake_cv_.wait_for(lock, timeout);
}

}  // namespace bw::packs
