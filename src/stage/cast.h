// The cast: which pets are on the stage. A pet is out when the user has not put it away and its
// files are present. Keeps the away list (saved in away.json), brings pets out and puts them
// away under the 16-pet cap, splits the cast between stage windows, and keeps the tray's pet
// items and icon in step.
//
// Locks. The one nesting allowed is: the cast lock, then the InstalledCache lock, then the
// pack catalogue lock (taken by the readiness test on a cache miss). Nothing else is ever
// taken while one of these is held. The away.json save lock and the away-items lock are leaves:
// taken alone, never with the cast lock held. No lock is held while waiting for the main
// thread (relabelling a tray item, switching the tray icon).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "pets/roster.h"
#include "util/json.h"

namespace bw::stage {

using util::Json;

// The refusal of bringing out a pet while the stage is full.
inline constexpr std::string_view FULL = "16 pets can be out at once, put one away first";
// The most pets out at once: the stage page's WebGL budget.
inline constexpr std::size_t OUT_MAX = 16;

// Whether the pack store holds a pet's files. Takes the pack catalogue lock itself, so it is
// called with the cast and InstalledCache locks held and must take no other lock.
using ReadyTest = std::function<bool(const std::string& pet_id)>;

// Remembers each pet's installed answer between pack changes, so the stage loop (every 50 ms)
// does not repeat file-status calls. Emptied by the pack side after every list adoption and
// stored file; the next ask goes to the store again.
class InstalledCache {
 public:
  // Without a readiness test every pet but the built-in cat counts as not installed (the
  // answer of an empty pack store).
  explicit InstalledCache(ReadyTest ready = {});

  // "cat-biscuit" always (its files are built in); else the cached answer, asking the
  // readiness test on a miss.
  bool installed(const std::string& pet_id);
  void clear();

 private:
  ReadyTest ready_;
  std::mutex mu_;
  std::map<std::string, bool> answers_;
};

// Every ROSTER id in roster order (all 32).
std::vector<std::string> roster_ids();

// In roster order, each id of `roster` that is installed and not in `away`.
std::vector<std::string> cast_filter(std::span<const pets::RosterPet> roster,
                                     std::span<const std::string> away, InstalledCache& installed);

// The share of stage window `k` of `n`: with fewer than two windows window 0 shows every out
// pet; otherwise a pet goes to the window its roster position modulo n names (an id missing
// from `roster_ids` counts as position 0). Window 0 is the primary screen's.
std::vector<std::string> split_cast(std::span<const std::string> roster_ids,
                                    std::span<const std::string> out_ids, std::size_t n,
                                    std::size_t k);

// The answer of the bar's stage_state and stage_away: {"wanted": bool, "away": [ids]}.
struct StageStateReply {
  bool wanted = false;
  std::vector<std::string> away;  // roster order
};
void to_json(Json& out, const StageStateReply& reply);

// `wanted`, and every ROSTER id that `away` holds, in roster order whatever order they were put
// away in. The caller holds the cast lock while `away` is the live list.
Json away_state_value(bool wanted, std::span<const std::string> away);

// away.json's contents as an away list: from a JSON array, each string that is a ROSTER id and
// not already taken, in file order; anything else (another JSON value, not JSON) is empty.
std::vector<std::string> parse_away_list(std::string_view text);
// The compact JSON array away.json holds.
std::string away_list_json(std::span<const std::string> away);

// The app data directory joined with "away.json"; none when the data directory is unknown.
std::optional<std::filesystem::path> away_json_path(const core::App& app);

// A tray item that shows a pet's away action ("Put Pug away" / "Bring Pug out").
struct AwayMenuItem {
  std::string pet_id;
  std::string item_id;
};

class Cast {
 public:
  struct Hooks {
    // Whether the pack store holds a pet's files (see ReadyTest).
    ReadyTest ready;
    // Switches the tray icon: variant 0 full, 1 faded. May be called from any thread.
    std::function<void(int variant)> set_tray_icon_variant;
  };

  // Holds the cast lock for as long as it lives; read the away list through it.
  class Lock {
   public:
    const std::vector<std::string>& away() const { return away_; }

   private:
    friend class Cast;
    Lock(std::mutex& mu, const std::vector<std::string>& away) : lock_(mu), away_(away) {}
    std::unique_lock<std::mutex> lock_;
    const std::vector<std::string>& away_;
  };

  // The away list starts empty until load_away_list runs.
  Cast(core::App& app, Hooks hooks);
  Cast(const Cast&) = delete;
  Cast& operator=(const Cast&) = delete;

  Lock lock_cast();

  // Replaces the away list with away.json's contents (parse_away_list), then relabels the tray
  // items of every pet the file changed and refreshes the tray picture. A file that cannot be
  // read (or an unknown data directory) leaves the list as it is. Run once by the stage loop
  // before its first tick.
  void load_away_list();

  // The pets out, in roster order: installed and not away.
  std::vector<std::string> pets_out();

  // Puts a pet away (appended at the end of the list, once) or brings it out, saves away.json,
  // relabels the pet's tray items and updates the tray icon. Bringing out a pet that is not
  // among OUT_MAX or more pets already out fails with FULL and changes nothing. A failed save
  // is not reported. An id that is not a ROSTER id changes nothing. Any thread.
  std::expected<void, std::string> set_away(std::string_view pet_id, bool away);

  // The stage loop's cap: when more than OUT_MAX pets are out, puts away every one after the
  // OUT_MAX-th in roster order and sends "stage-changed" so the bar refreshes. Answers the
  // pets out afterwards.
  std::vector<std::string> enforce_out_cap();

  // Faded icon when the pets are hidden or none is out, full otherwise.
  void update_tray_state();

  // The tray items set_away relabels. Kept once: a later list is dropped (answers false).
  bool set_away_items(std::vector<AwayMenuItem> items);

  // Emptied by the pack side after each list adoption and stored pack file.
  InstalledCache& installed_cache() { return installed_; }

 private:
  void save(std::vector<std::string> away, std::uint64_t generation);
  void relabel(const pets::RosterPet& pet, bool away);

  core::App& app_;
  std::function<void(int)> set_tray_icon_variant_;
  InstalledCache installed_;

  // The cast lock: the away list and its change counter.
  std::mutex cast_mu_;
  std::vector<std::string> away_;
  std::uint64_t generation_ = 0;

  // Saves run one at a time and never write a list older than one already written, so two
  // threads saving at once leave the file holding the newest list.
  std::mutex save_mu_;
  std::uint64_t saved_generation_ = 0;

  std::mutex items_mu_;
  std::optional<std::vector<AwayMenuItem>> away_items_;
};

}  // namespace bw::stage
