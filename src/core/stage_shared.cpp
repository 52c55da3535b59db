/*
 * Finds and changes the state kept for each stage window. The main window's record has one mutex
 * and the table of extra windows another, and no function here takes both itself, so there is no
 * lock order to keep.
 */
#include "core/stage_shared.h"

#include <algorithm>

#include "core/window_labels.h"

namespace bw::core {

StageWindows::MainGuard StageWindows::lock_main() {
  return MainGuard(std::unique_lock(main_mu_), main_);
}

bool StageWindows::with(std::string_view label, const std::function<void(StageWindowState&)>& fn) {
  if (label == MAIN_STAGE_LABEL) {
    auto guard = lock_main();
    // `fn` runs with the lock held and must not ask for the same lock again: std::mutex is not
    // recursive.
    fn(guard.state());
    return true;
  }
  std::lock_guard lock(rows_mu_);
  for (auto& row : rows_) {
    if (row.label == label) {
      fn(row.state);
      return true;
    }
  }
  return false;
}

std::optional<StageWindowState> StageWindows::copy(std::string_view label) {
  std::optional<StageWindowState> out;
  with(label, [&](StageWindowState& s) { out = s; });
  return out;
}

void StageWindows::reset(std::string_view label) {
  if (label == MAIN_STAGE_LABEL) {
    // The temporary guard lives to the end of the statement, so the whole assignment is locked.
    lock_main().state() = StageWindowState{};
    return;
  }
  std::lock_guard lock(rows_mu_);
  std::erase_if(rows_, [&](const ExtraRow& row) { return row.label == label; });
  rows_.push_back(ExtraRow{std::string(label), StageWindowState{}});
}

void StageWindows::remove(std::string_view label) {
  if (label == MAIN_STAGE_LABEL) return;
  std::lock_guard lock(rows_mu_);
  std::erase_if(rows_, [&](const ExtraRow& row) { return row.label == label; });
}

}  // namespace bw::core
