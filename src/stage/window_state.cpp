/*
 * Holds the page state of the stage windows: a single permanent one for the main label and a table
 * of rows for other labels, each behind its own mutex. An extra label has state only between
 * reset_stage_state and remove_stage_state.
 */
#include "stage/window_state.h"

#include <algorithm>

namespace bw::stage {

namespace {

struct ExtraRow {
  std::string label;
  StageWindowState state;
};

std::mutex& stage_mutex() {
  // A local static is built on first use, so it is ready even for a caller that runs during static
  // initialisation.
  static std::mutex mu;
  return mu;
}

StageWindowState& main_state() {
  static StageWindowState state;
  return state;
}

std::mutex& table_mutex() {
  static std::mutex mu;
  return mu;
}

std::vector<ExtraRow>& table() {
  static std::vector<ExtraRow> rows;
  return rows;
}

void erase_rows(std::string_view label) {
  std::erase_if(table(), [&](const ExtraRow& row) { return row.label == label; });
}

}  // namespace

bool is_extra_stage_label(std::string_view label) {
  return std::ranges::find(kExtraLabels, label) != std::end(kExtraLabels);
}

StageGuard lock_stage() { return StageGuard(std::unique_lock(stage_mutex()), main_state()); }

bool with_stage_state(std::string_view label, const std::function<void(StageWindowState&)>& fn) {
  if (label == kMainLabel) {
    auto guard = lock_stage();
    // fn runs with the lock held, and std::mutex is not recursive: calling back into this state
    // from fn would deadlock.
    fn(guard.state());
    return true;
  }
  std::lock_guard lock(table_mutex());
  for (auto& row : table()) {
    if (row.label == label) {
      fn(row.state);
      return true;
    }
  }
  return false;
}

std::optional<StageWindowState> copy_stage_state(std::string_view label) {
  std::optional<StageWindowState> out;
  with_stage_state(label, [&](StageWindowState& s) { out = s; });
  return out;
}

void reset_stage_state(std::string_view label) {
  if (label == kMainLabel) {
    // The temporary guard lives to the end of the statement, so the assignment happens under the
    // lock.
    lock_stage().state() = StageWindowState{};
    return;
  }
  std::lock_guard lock(table_mutex());
  // Erasing before adding keeps one row per label.
  erase_rows(label);
  table().push_back(ExtraRow{std::string(label), StageWindowState{}});
}

void remove_stage_state(std::string_view label) {
  if (label == kMainLabel) return;
  std::lock_guard lock(table_mutex());
  erase_rows(label);
}

}  // namespace bw::stage
