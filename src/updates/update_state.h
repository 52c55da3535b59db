// What the self-updater remembers across runs, in updates.json beside the downloaded package
// update.pkg: the version that last started and how many of its starts died young, when the
// update endpoints last answered, the rollout bucket, the package waiting to be installed, the
// failed downloads in a row and the version given up after failed installs. Only the update
// thread touches it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/json.h"

namespace bw::updates {

// The package downloaded and waiting in update.pkg.
struct PendingUpdate {
  std::string version;
  util::Json json;  // the update's manifest as the endpoint gave it
  uint32_t tries = 0;
};

struct GaveUp {
  std::string version;  // empty: none
  uint64_t at = 0;      // Unix seconds
};

struct UpdateState {
  std::string boot_version;
  uint32_t boot_starts = 0;
  uint64_t last_check = 0;  // Unix seconds; 0 = never
  std::optional<uint8_t> bucket;
  std::optional<PendingUpdate> pending;
  uint32_t download_fails = 0;
  GaveUp gave_up;
};

struct UpdatePaths {
  std::filesystem::path state;    // updates.json
  std::filesystem::path package;  // update.pkg
};

UpdatePaths update_paths(const std::filesystem::path& data_dir);

// The file's size limit: a state is a few hundred bytes plus one manifest of at most 64 KiB.
inline constexpr size_t UPDATE_STATE_MAX_BYTES = 256 * 1024;

// The state in updates.json; a missing, unreadable, oversized or malformed file, and each
// malformed member, read as the defaults. Never fails.
UpdateState load_update_state(const std::filesystem::path& path);

// The compact JSON text of the state, members in byte order, only those worth writing.
std::string update_state_text(const UpdateState& state);

// Writes the whole state through updates.json.tmp; failures are ignored.
void save_update_state(const UpdatePaths& paths, const UpdateState& state);

// Drops the pending package and its file, then saves.
void forget_pending_update(const UpdatePaths& paths, UpdateState& state);

// Counts this start of `version`; true when the two starts before it, of the same version,
// both ended before running 60 seconds.
bool note_boot(UpdateState& state, const std::string& version);

// The bucket, drawn uniformly from 0 to 99 the first time and kept.
uint8_t roll_update_bucket(UpdateState& state);

// Wall-clock seconds since the Unix epoch; 0 before it.
uint64_t unix_now_secs();

}  // namespace bw::updates
