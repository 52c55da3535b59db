/*
 * Keeps track of which roster pets are out and which are sent away, and carries each change to
 * disk, the menus and the tray icon. A pet is out when it is installed and not in away_. set_away
 * changes the list under cast_mu_, then, with that lock released, saves a numbered copy, relabels
 * the menu items and refreshes the icon. cast_mu_ guards the list and its generation, save_mu_
 * orders the file writes, and items_mu_ guards the menu items.
 */
#include "stage/cast.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "util/failure_line.h"
#include "util/files.h"
#include "util/json.h"

namespace bw::stage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBuiltInCat = "cat-biscuit";

bool contains(std::span<const std::string> list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// ---- InstalledCache ---------------------------------------------------------------------

InstalledCache::InstalledCache(ReadyTest ready) : ready_(std::move(ready)) {}

// The built-in cat needs no test. For other pets the first answer, yes or no, is kept until
// clear(), so a pet installed later is not seen before that.
bool InstalledCache::installed(const std::string& pet_id) {
  if (pet_id == kBuiltInCat) return true;
  std::lock_guard lock(mu_);
  if (auto it = answers_.find(pet_id); it != answers_.end()) return it->second;
  // Runs under the lock, so callers asking at the same moment share one test. Without a test
  // function the answer is no.
  bool answer = ready_ ? ready_(pet_id) : false;
  answers_.emplace(pet_id, answer);
  return answer;
}

void InstalledCache::clear() {
  std::lock_guard lock(mu_);
  answers_.clear();
}

// ---- pure helpers -----------------------------------------------------------------------

std::vector<std::string> roster_ids() {
  std::vector<std::string> ids;
  ids.reserve(pets::ROSTER.size());
  for (const auto& pet : pets::ROSTER) ids.emplace_back(pet.id);
  return ids;
}

// Keeps the roster's order, which decides who stays when enforce_out_cap trims. Pets sent away are
// skipped first, so no installation test runs for them.
std::vector<std::string> cast_filter(std::span<const pets::RosterPet> roster,
                                     std::span<const std::string> away, InstalledCache& installed) {
  std::vector<std::string> out;
  for (const auto& pet : roster) {
    std::string id(pet.id);
    if (contains(away, id)) continue;
    if (installed.installed(id)) out.push_back(std::move(id));
  }
  return out;
}

// Deals the pets into n shares by roster position rather than by position among those out, so one
// pet leaving does not move the others. With n = 2 and positions 0, 1 and 3 out, share 0 gets 0
// and share 1 gets 1 and 3; if 1 goes away, 3 stays in share 1.
std::vector<std::string> split_cast(std::span<const std::string> roster_ids,
                                    std::span<const std::string> out_ids, std::size_t n,
                                    std::size_t k) {
  // Covers n = 0 too, which would otherwise divide by zero in the modulo below. Share 0 gets
  // everything and other shares nothing.
  if (n < 2) {
    if (k == 0) return {out_ids.begin(), out_ids.end()};
    return {};
  }
  std::vector<std::string> share;
  for (const auto& id : out_ids) {
    auto it = std::find(roster_ids.begin(), roster_ids.end(), id);
    // An id that is not in the roster counts as position 0, so it lands in share 0 and is not
    // lost.
    std::size_t position =
        it == roster_ids.end() ? 0 : static_cast<std::size_t>(it - roster_ids.begin());
    if (position % n == k) share.push_back(id);
  }
  return share;
}

// The JSON library finds this by its name and uses it when away_state_value returns its reply as
// Json.
void to_json(Json& out, const StageStateReply& reply) {
  out = Json{{"wanted", reply.wanted}, {"away", reply.away}};
}

// Lists the away pets in roster order, whatever order they were sent away in; ids outside the
// roster drop out.
Json away_state_value(bool wanted, std::span<const std::string> away) {
  StageStateReply reply{.wanted = wanted, .away = {}};
  for (const auto& pet : pets::ROSTER) {
    if (contains(away, pet.id)) reply.away.emplace_back(pet.id);
  }
  return reply;
}

// Accepts whatever the file holds: text that is not an array gives an empty list, and elements
// that are not strings, unknown ids and repeats are skipped while the rest are kept.
std::vector<std::string> parse_away_list(std::string_view text) {
  std::vector<std::string> away;
  auto value = util::parse_json(text);
  if (!value || !value->is_array()) return away;
  for (const auto& element : *value) {
    // get_ref throws on a value of another type, so this check has to come first.
    if (!element.is_string()) continue;
    const auto& id = element.get_ref<const std::string&>();
    if (pets::find_roster_pet(id) == nullptr || contains(away, id)) continue;
    away.push_back(id);
  }
  return away;
}

std::string away_list_json(std::span<const std::string> away) {
  Json array = Json::array();
  for (const auto& id : away) array.push_back(id);
  return util::dump_compact(array);
}

// Without a data directory there is no path; loading and saving then do nothing and the list lives
// in memory only.
std::optional<fs::path> away_json_path(const core::App& app) {
  if (app.config.data_dir.empty()) return std::nullopt;
  return app.config.data_dir / "away.json";
}

// ---- Cast -------------------------------------------------------------------------------

Cast::Cast(core::App& app, Hooks hooks)
    : app_(app),
      set_tray_icon_variant_(std::move(hooks.set_tray_icon_variant)),
      installed_(std::move(hooks.ready)) {}

// Pairs the mutex with the list it guards. pets_out, set_away and load_away_list take the same
// mutex.
Cast::Lock Cast::lock_cast() { return Lock(cast_mu_, away_); }

void Cast::load_away_list() {
  auto path = away_json_path(app_);
  if (!path) return;
  auto text = util::read_state_file(*path, 64 * 1024 * 1024, "the pets sent away come out");
  if (!text) return;
  std::vector<std::string> away = parse_away_list(*text);
  std::vector<std::string> before;
  {
    std::lock_guard lock(cast_mu_);
    // Stores a copy, because the local list is still needed for the comparison after the lock is
    // released.
    before = std::exchange(away_, away);
    ++generation_;
  }
  // The tray was built before the list was read: every pet whose state the file changed gets
  // the item text and picture a change of its own would give it.
  for (const auto& pet : pets::ROSTER) {
    const bool was = contains(before, pet.id);
    const bool is = contains(away, pet.id);
    if (was != is) relabel(pet, is);
  }
  update_tray_state();
}

std::vector<std::string> Cast::pets_out() {
  std::lock_guard lock(cast_mu_);
  return cast_filter(pets::ROSTER, away_, installed_);
}

// An unknown id changes nothing and counts as success; the only error returned is FULL, when
// bringing a pet out would exceed the cap.
std::expected<void, std::string> Cast::set_away(std::string_view pet_id, bool away) {
  const pets::RosterPet* pet = pets::find_roster_pet(pet_id);
  if (pet == nullptr) return {};
  const std::string id(pet->id);

  std::vector<std::string> copy;
  std::uint64_t generation = 0;
  {
    // The cap check and the change happen under one hold of the lock, so two callers cannot
    // both pass the check and leave 17 pets out.
    std::lock_guard lock(cast_mu_);
    if (!away) {
      std::vector<std::string> out = cast_filter(pets::ROSTER, away_, installed_);
      // A pet that is already out passes even at the cap, since it adds none.
      if (out.size() >= OUT_MAX && !contains(out, id)) return std::unexpected(std::string(FULL));
    }
    // Erasing first keeps each id in the list at most once, even when a pet is sent away twice.
    std::erase(away_, id);
    if (away) away_.push_back(id);
    copy = away_;
    // Numbered under the same lock as the copy, so a higher number means a newer list.
    generation = ++generation_;
  }

  save(std::move(copy), generation);
  // Done after cast_mu_ is released: relabel can wait for the main thread, which may itself be
  // waiting for that lock.
  relabel(*pet, away);
  update_tray_state();
  return {};
}

void Cast::save(std::vector<std::string> away, std::uint64_t generation) {
  auto path = away_json_path(app_);
  if (!path) return;
  // Writers take turns here, not necessarily in order. If change 5 is written before change 4 gets
  // the lock, 4 finds saved_generation_ at 5 and returns.
  std::lock_guard lock(save_mu_);
  // A newer list has been written while this caller waited: writing this one would leave the
  // file older than the list in memory.
  if (generation <= saved_generation_) return;
  saved_generation_ = generation;
  std::error_code ec;
  // The error code is not checked here; if the directory is missing, the write below fails and
  // reports it.
  fs::create_directories(path->parent_path(), ec);
  // The list in memory has already changed and the next save retries; the user hears once
  // that the change may not outlast this run.
  static util::FailureLine save_failed;
  if (auto saved =
          util::write_file_via(*path, path->parent_path() / "away.json.tmp", away_list_json(away));
      saved)
    save_failed.succeeded();
  else
    save_failed.failed("cannot save the pets sent away, the change is lost at restart: " +
                       saved.error());
}

void Cast::relabel(const pets::RosterPet& pet, bool away) {
  // The ids are copied so that items_mu_ is free again before the wait for the main thread. A pet
  // may have several menu items.
  std::vector<std::string> items;
  {
    std::lock_guard lock(items_mu_);
    if (!away_items_) return;
    for (const auto& item : *away_items_) {
      if (item.pet_id == pet.id) items.push_back(item.item_id);
    }
  }
  if (items.empty()) return;
  std::string name(pet.name);
  // The text names what a click will do, not the present state: a pet that is away gets "Bring ...
  // out".
  std::string text = away ? "Bring " + name + " out" : "Put " + name + " away";
  auto& shell = app_.shell;
  // Menus belong to the main thread; from the stage thread this waits for it.
  shell.run_and_wait([&] {
    // The captures by reference stay valid because run_and_wait returns only after this has run.
    for (const auto& item_id : items) (void)shell.set_menu_item_text(item_id, text);
  });
}

std::vector<std::string> Cast::enforce_out_cap() {
  std::vector<std::string> out = pets_out();
  if (out.size() <= OUT_MAX) return out;
  // Keeps the first OUT_MAX pets in roster order and sends the rest away. The result can be
  // ignored, since sending a pet away never meets the cap.
  for (std::size_t i = OUT_MAX; i < out.size(); ++i) (void)set_away(out[i], true);
  // Read again so that the caller gets the list as it now stands; the event goes out once, after
  // the last change.
  out = pets_out();
  app_.shell.emit("stage-changed", nullptr);
  return out;
}

void Cast::update_tray_state() {
  // Dim when the pets are hidden or none is out. pets_out takes cast_mu_, so callers must have
  // released it.
  bool dim = !app_.stage.pets_shown.load() || pets_out().empty();
  if (set_tray_icon_variant_) set_tray_icon_variant_(dim ? 1 : 0);
}

bool Cast::set_away_items(std::vector<AwayMenuItem> items) {
  std::lock_guard lock(items_mu_);
  // The first list stays for good and later calls are refused. Until it is set, relabel has no
  // items to change and returns early.
  if (away_items_) return false;
  away_items_ = std::move(items);
  return true;
}

}  // namespace bw::stage
