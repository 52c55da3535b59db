// What the update thread works with: the updater's shared context, the endpoint bases, the
// public keys, the maker's hosts, and the clocks, sleep, idle time and relaunch, injected so
// that tests run the schedule on their own time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "updates/update_state.h"
#include "updates/updater.h"

namespace bw::updates {

inline constexpr std::chrono::seconds CHECK_TIMEOUT{300};
inline constexpr std::chrono::seconds RECHECK_TIMEOUT{10};
// The signed file names of our releases begin with one of these (ASCII case ignored).
inline constexpr std::string_view UPDATE_FILE_PREFIXES[] = {"orrinvale_", "brindlewick_"};

struct UpdateEnv {
  UpdaterContext context;
  std::vector<std::string> bases;        // ".../api/update" on each update host, in order
  std::vector<std::string> keys;         // UPDATE_KEYS: base64 minisign public key files
  std::vector<std::string> maker_hosts;  // where packages may come from
  std::function<uint64_t()> now_secs = unix_now_secs;
  std::function<std::chrono::steady_clock::time_point()> monotonic = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::optional<uint32_t>()> idle_ms;  // none when it cannot be had
  // Starts the new copy and ends this one; in tests it records and returns.
  std::function<void()> relaunch;
  // Replaces the first tick's delay (test configurations only).
  std::optional<std::chrono::milliseconds> first_delay;
};

// The two addresses, in order: each base, then
// "?c=stable&t={{target}}&a={{arch}}&v={{current_version}}&b=<bucket % 100>[&bad=1]&app=orrinvale".
std::vector<std::string> update_endpoints(const std::vector<std::string>& bases, unsigned bucket,
                                          bool bad);

// An updater on the first endpoint for `key_text`, with the check's time-out.
std::expected<Updater, std::string> build_updater_for_key(const UpdateEnv& env,
                                                          const std::string& key_text,
                                                          unsigned bucket);

}  // namespace bw::updates
