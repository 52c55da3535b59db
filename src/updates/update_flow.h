// The update thread's work: the offered update's signature checks, the check and the download
// ahead of time, the retry rules, the install of a stored package and the schedule that runs
// them every minute.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "updates/update_env.h"

namespace bw::updates {

inline constexpr uint64_t CHECK_INTERVAL_S = 21'600;
inline constexpr uint64_t FAILED_CHECK_BACK_S = 19'800;  // so the next check comes 30 min later
inline constexpr uint64_t GIVE_UP_WINDOW_S = 259'200;
inline constexpr uint32_t MAX_INSTALL_TRIES = 3;
inline constexpr uint32_t INSTALL_IDLE_MS = 1'200'000;
inline constexpr std::chrono::seconds FIRST_DELAY{75};
inline constexpr std::chrono::seconds FIRST_DELAY_BAD{2};
inline constexpr std::chrono::seconds TICK{60};
inline constexpr std::chrono::seconds GOOD_START{60};
inline constexpr std::chrono::milliseconds INSTALL_PAUSE{1500};

// An offered update checked beyond the updater's own check: a package on the maker's hosts, a
// signature naming one file of ours, made with one of our keys (its global signature holding);
// answered rebuilt around that key, with its updater.
struct VerifiedUpdate {
  Updater updater;
  Update update;
};
std::optional<VerifiedUpdate> verify_update_signature(const UpdateEnv& env, const Update& update,
                                                      unsigned bucket);

// Asks the endpoints in order; the first that answers is believed. Moves last_check and saves.
CheckAnswer check_for_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state,
                             unsigned bucket, bool bad, std::chrono::seconds timeout);

// Checks and, when a new release is offered, downloads and stores its package.
void download_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state,
                     unsigned bucket, bool bad);

// Counts a failed download and sets the next check 30 min, 1, 2, 4, then 6 hours on.
void schedule_update_retry(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state);

std::expected<void, std::string> store_update_package(const UpdatePaths& paths,
                                                      std::string_view bytes);

// Installs the stored package if it is still offered and still checks out; relaunches on
// success.
void install_pending_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state,
                            unsigned bucket, bool bad);

// The thread's body: counts the start, installs a stored package, then ticks every minute.
// `ticks` bounds the loop for tests; none runs for ever.
void run_update_schedule(const UpdateEnv& env, const std::filesystem::path& data_dir,
                         std::optional<unsigned> ticks = std::nullopt);

}  // namespace bw::updates
