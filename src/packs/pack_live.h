// The pack thread: keeps the signed pack list current and brings every wanted pet's files into
// the pack store, one file at a time, what the user waits for first: a design just picked, then
// each pet's base files and first design, then every other design. Each file is streamed into
// its part file with a running SHA-256 and a size limit, synced, checked and renamed into place;
// the pages hear "art" after every adopted list and stored file. Passes sleep 60 s after a good
// pass and back off from 30 s to 1 hour after failed ones, on a wake-up a design pick signals.
//
// Pack files have no fixed whole-request time-out: a large file on a slow line would otherwise
// fail every pass and block every file behind it for good. Each file instead gets a deadline
// that grows with its listed length from FILE_DEADLINE_FLOOR, and a transfer that stops moving
// for FILE_STALL_TIMEOUT fails sooner. A file that runs out of either time waits a back-off of
// its own while the files behind it go on, so a host that drips one file cannot hold the rest.
//
// Failures the user would otherwise never learn of (a refused list, a file that cannot be
// fetched or stored) are said on stderr, once each until they succeed.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "net/http_client.h"
#include "packs/pack_store.h"
#include "util/failure_line.h"

namespace bw::packs {

using Seconds = std::chrono::seconds;

inline constexpr Seconds CHECK_INTERVAL{21'600};  // a good list check is repeated after this
inline constexpr Seconds HOLD_CLEAR_S{1'800};     // pets stay on hold this long
inline constexpr Seconds IDLE_WAIT_S{60};         // the wait after a good pass
inline constexpr Seconds RETRY_BASE_S{30};        // the first wait after a failed pass
inline constexpr Seconds RETRY_MAX_S{3'600};      // the longest wait
// A pack file transfer that receives nothing for this long fails.
inline constexpr Seconds FILE_STALL_TIMEOUT{60};
// A pack file's deadline: this floor (the list's whole-request time-out) plus its listed length
// at FILE_DEADLINE_RATE bytes a second, a slow line's pace.
inline constexpr std::chrono::milliseconds FILE_DEADLINE_FLOOR{60'000};
inline constexpr uint64_t FILE_DEADLINE_RATE = 16 * 1024;

// Pets whose files are not fetched for now, in id order.
using HoldSet = std::set<std::string, std::less<>>;

enum class FileOutcome {
  Stored,    // received, synced, checked and moved into place
  Refused,   // the host answered 401, 403 or 404
  Unusable,  // the answer cannot become the listed file (too long, short, other bytes, a
             // write, sync or rename failure, or an answer that is neither a file nor an error)
  Failed,    // no answer, another 4xx or 5xx, a broken body, or no part file
};

struct FileDownload {
  FileOutcome outcome = FileOutcome::Failed;
  std::string error;       // for diagnosis and the failure line; the loop acts on the outcome
  bool timed_out = false;  // Failed because the deadline or the stall time-out ran out
};

// The time `size` bytes may take: `floor` plus the length at `bytes_per_second`.
std::chrono::milliseconds file_deadline(uint64_t size, std::chrono::milliseconds floor,
                                        uint64_t bytes_per_second);

// The list and file addresses on the download host.
std::string pack_list_url(std::string_view host);
std::string pack_file_base(std::string_view host);  // followed by a file's digest

// 64 characters of "0"-"9" and "a"-"f".
bool is_digest_text(std::string_view text);

// GET the list. Any answer but 2xx, a transport error or a body past PACK_LIST_MAX_BYTES
// (tested as each chunk arrives) is an error text.
std::expected<std::string, std::string> fetch_pack_list(net::HttpClient& client,
                                                        const std::string& url);

// Streams `file_base` + file.sha256 into "files/<digest>.part", checking length and digest as
// it goes, syncs it and renames it to "files/<digest>". Nothing but a 2xx body is ever written.
// A non-zero `deadline` bounds the whole transfer.
FileDownload download_pack_file(net::HttpClient& client, const PackStore& store,
                                const std::string& file_base, const PackFile& file,
                                std::chrono::milliseconds deadline = {});

using FileQueue = std::vector<PackFile>;

// Appends each of `files` that is not ready for `pet_id` and whose digest is not in `seen`,
// adding the digest to `seen`.
void queue_missing_files(FileQueue& queue, HoldSet& seen, const PackStore& store,
                         std::string_view pet_id, const std::vector<PackFile>& files);

// The wanted pets not on hold, in roster order.
std::vector<std::string_view> next_unheld_pet(const HoldSet& hold);

// The wanted pets not on hold that `list` names with a base or design file of that digest.
std::vector<std::string_view> next_pet_using_file(const PackList& list, const HoldSet& hold,
                                                  std::string_view digest);

// The files still missing, in fetch order: a pick's base and design files (when its pet is
// listed and unheld and has that design), then each listed unheld pet's base and first
// design, then every design of each such pet. A digest appears once, at its first place.
FileQueue build_file_queue(const PackStore& store, const PackList& list, const HoldSet& hold,
                           const std::optional<PendingDesignPick>& pick);

// Removes every entry of "files" that no file of `list` names (part files included). Names
// that are not UTF-8 are left alone; failures are ignored.
void clean_up_pack_files(const PackStore& store, const PackList& list);

// The wait after `streak` failed passes in a row (streak >= 1): 30 s doubling to 3600 s.
Seconds retry_wait(uint32_t streak);

// Where the pack thread fetches from and how.
struct PackLiveSettings {
  std::filesystem::path data_dir;  // empty: the thread ends at start
  std::string key_base64;          // the list key, for the fallback store set-up
  std::string list_url;
  std::string file_base;
  net::ClientSettings list_client;  // the web-access policy's client
  net::ClientSettings file_client;  // the same, with the stall time-out for the whole-request one
  // Each file's deadline (file_deadline); tests shorten it.
  std::chrono::milliseconds deadline_floor = FILE_DEADLINE_FLOOR;
  uint64_t deadline_rate = FILE_DEADLINE_RATE;
};

// The policy's client settings for pack files: no whole-request time-out, FILE_STALL_TIMEOUT.
net::ClientSettings pack_file_client_settings(net::ClientSettings settings);

PackLiveSettings pack_live_settings(const core::Config& config);

// What the loop does outside itself; tests drive the clock and the waits. A hook left empty
// takes its default: the steady clock, the slot's own wait, and nothing for the other two.
struct PackLiveHooks {
  // The monotonic clock in whole seconds (stands still while the machine sleeps).
  std::function<Seconds()> now;
  // Sleeps at most `wait` unless the slot's wake flag is set; a wake-up ends it early.
  std::function<void(DesignPickSlot& slot, Seconds wait)> wait;
  // After each adopted list and each stored file.
  std::function<void()> emit_art;
  // Carries out a waiting design pick whose files are now stored (on the main thread).
  std::function<void(const std::string& menu_id)> replay;
  // Says a failure line; stderr by default.
  std::function<void(std::string_view line)> say;
};

class PackLive {
 public:
  PackLive(PackState& state, PackLiveSettings settings, PackLiveHooks hooks);

  // Resolves the data directory and sets the store up if nobody has. False: no data
  // directory, the thread ends.
  bool start();
  // One pass (after start). The wait it chose; nullopt when no HTTP client can be built and
  // the thread must end.
  std::optional<Seconds> run_pass();
  // Sleeps between passes.
  void wait(Seconds wait);
  // start, then passes and waits until a fatal condition.
  void run();

  const HoldSet& hold() const { return hold_; }
  uint32_t streak() const { return streak_; }
  bool cleaned() const { return cleaned_; }

 private:
  bool list_step(PackStore& store, net::HttpClient& client);
  // Whether `digest` waits out a back-off after running out of time.
  bool slow(const std::string& digest, Seconds now) const;

  struct SlowFile {
    uint32_t misses = 0;
    Seconds until{0};
  };

  PackState& state_;
  PackLiveSettings settings_;
  PackLiveHooks hooks_;
  HoldSet hold_;
  std::optional<Seconds> hold_since_;
  std::optional<Seconds> last_check_;
  uint32_t streak_ = 0;
  bool cleaned_ = false;
  std::map<std::string, SlowFile, std::less<>> slow_;
  util::FailureLines lines_;
};

}  // namespace bw::packs
