/*
 * Carries out the bar page's commands on arguments whose types are already checked, so the bodies
 * read them with get and get_ref directly. What remains here is checking values, such as a known
 * pet or a permitted key, before the work is handed to the cast, the pet menu's actions, the
 * stay-off settings or the bar. Asking for the state and putting a pet away share one answer,
 * built after any change.
 */
#include "app/bar_commands.h"

#include <algorithm>

#include "app/pet_menu_actions.h"
#include "bar/bar_moves.h"
#include "pets/pet_menu_id.h"
#include "pets/roster.h"
#include "stage/stay_off.h"
#include "stage/window_facts.h"

namespace bw::app {

namespace {

using platform::CommandResult;
using platform::Json;
using namespace std::string_literals;

// The cast lock is held until the answer is built, since the away list is read through it.
Json current_state(App& app) {
  const bool wanted = app.stage.pets_shown.load();
  auto lock = app.cast.lock_cast();
  return stage::away_state_value(wanted, lock.away());
}

// Tested before the key is joined into a menu id, so stage_look cannot be used to reach other pet
// menu actions. Only the prefix of a coat key is looked at; the menu id parser judges the rest.
bool is_look_key(std::string_view key) {
  return pets::is_slot_key(key) || key.starts_with("coat-");
}

}  // namespace

CommandResult stage_state(App& app, const CommandCall&) { return current_state(app); }

CommandResult stage_away(App& app, const CommandCall& call) {
  const auto& id = call.args["id"].get_ref<const std::string&>();
  const pets::RosterPet* pet = pets::find_roster_pet(id);
  if (!pet) return std::unexpected("not one of ours"s);
  // The cast is given the roster's own id, not the page's text.
  if (auto set = app.cast.set_away(pet->id, call.args["away"].get<bool>()); !set)
    return std::unexpected(set.error());
  return current_state(app);
}

CommandResult stage_look(App& app, const CommandCall& call) {
  const auto& id = call.args["id"].get_ref<const std::string&>();
  const auto& key = call.args["key"].get_ref<const std::string&>();
  if (!is_look_key(key)) return std::unexpected("not a look"s);
  // A look takes the same path as a menu choice: id "a" with key "coat-b" becomes
  // "stage:a:coat-b", which is parsed and applied like a clicked item.
  auto item = pets::parse_pet_menu_id("stage:" + id + ":" + key);
  if (!item) return std::unexpected("not one of ours"s);
  apply_pet_menu_item(app, *item);
  return nullptr;
}

CommandResult stage_prefs(App& app, const CommandCall& call) {
  const Json& v = call.args["v"];
  // The dispatcher admits any sound JSON for this argument, so the object check has to be made
  // here.
  if (!v.is_object()) return std::unexpected("settings: an object"s);
  // The whole-file writer: a crash mid-write never costs the user the rules already saved.
  (void)stage::apply_stay_off_prefs(app, stage::parse_stay_off(v));
  return nullptr;
}

CommandResult team_place(App& app, const CommandCall& call) {
  const Json& thick = call.args["thick"];
  // A missing thickness arrives as null, on which get<double> would throw, so null is swapped for
  // the default first.
  auto placed = bar::team_place(app, call.args["dock"].get_ref<const std::string&>(),
                                call.args["length"].get<double>(),
                                thick.is_null() ? bar::kDefaultThick : thick.get<double>());
  if (!placed) return std::unexpected(placed.error());
  return nullptr;
}

CommandResult team_drag(App& app, const CommandCall& call) {
  bar::team_drag(app, call.args["grabX"].get<double>(), call.args["grabY"].get<double>());
  return nullptr;
}

// The first window with a given key decides the spelling shown. Front to back, "Notes", "calc",
// "notes" keeps "Notes" and "calc", and sorting by key answers "calc", "Notes".
std::vector<std::string> open_app_names(const std::vector<platform::WindowInfo>& windows,
                                        int64_t own_pid) {
  struct Named {
    std::string name;
    std::string key;
  };
  std::vector<Named> kept;
  for (const auto& w : windows) {
    if (!stage::is_perch_window(w, own_pid)) continue;
    std::string name = stage::clean_app_name(w.owner_name);
    if (name.empty()) continue;
    std::string key = stage::app_name_key(name);
    if (std::any_of(kept.begin(), kept.end(), [&](const Named& n) { return n.key == key; }))
      continue;
    kept.push_back({std::move(name), std::move(key)});
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Named& a, const Named& b) { return a.key < b.key; });
  std::vector<std::string> out;
  // The cap comes after the sort, so names late in the order are dropped, not the windows furthest
  // back.
  for (size_t i = 0; i < kept.size() && i < kMaxOpenApps; ++i) out.push_back(kept[i].name);
  return out;
}

CommandResult open_apps(App& app, const CommandCall&) {
  return Json(open_app_names(stage::list_other_windows(app.desktop, stage::kPerchListOptions),
                             stage::own_pid()));
}

}  // namespace bw::app
