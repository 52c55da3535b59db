// The design-pick slot: at most one look the user picked whose files are not stored yet,
// with the wake-up that brings the pack thread to it at once. The pet menu writes it; the
// pack thread reads, takes and waits on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace bw::packs {

struct PendingDesignPick {
  std::string pet_id;
  std::string design;   // the pack list's name of the design
  std::string menu_id;  // replayed once its files are stored
  bool operator==(const PendingDesignPick&) const = default;
};

class DesignPickSlot {
 public:
  // Stores the pick (dropping an older one), sets the wake flag and wakes the pack thread.
  void put(PendingDesignPick pick);

  // Sets the wake flag and wakes the pack thread, with no pick (a stored file was found bad
  // and must be fetched again).
  void wake();

  // At each queue step: clears the wake flag and answers a copy of the pick, if any.
  std::optional<PendingDesignPick> begin_step();

  // Takes the pick out of the slot when `ready` holds for it (tested under the slot's lock).
  std::optional<PendingDesignPick> take_if(
      const std::function<bool(const PendingDesignPick&)>& ready);

  // Unless the wake flag is set, waits at most `timeout`; a wake-up ends the wait early.
  void wait(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable wake_cv_;
  std::optional<PendingDesignPick> pick_;
  bool wake_ = false;
};

}  // namespace bw::packs
