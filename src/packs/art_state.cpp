/*
 * Builds the JSON that reports how much of each pet's art is stored. pack_art_state takes the ids
 * from wanted_pets and, inside one catalogue callback, has pet_member add up sizes and test the
 * designs against the store.
 */
#include "packs/art_state.h"

#include "packs/pack_store.h"
#include "pets/roster.h"

namespace bw::packs {

namespace {

using platform::Json;

// With no catalogue, or for a pet it does not list, the sums are 0 and the designs empty, but
// "ready" is still asked for, as it does not depend on a listing here.
Json pet_member(const PackStore& store, const PackList* catalogue, std::string_view pet_id) {
  uint64_t all = 0;
  uint64_t got = 0;
  Json designs = Json::array();
  if (catalogue) {
    if (auto pet = catalogue->pets.find(pet_id); pet != catalogue->pets.end()) {
      auto count = [&](const std::vector<PackFile>& files) {
        for (const PackFile& f : files) {
          // Both sums run over the same entries, so got cannot exceed all.
          all += f.size;
          if (pack_file_ready(store, pet_id, f)) got += f.size;
        }
      };
      count(pet->second.base);
      for (const PackDesign& d : pet->second.designs) count(d.files);
      for (const PackDesign& d : pet->second.designs)
        if (pack_design_ready(store, *catalogue, pet_id, d.name)) designs.push_back(d.name);
    }
  }
  // An object keeps its keys sorted by bytes: "all", "designs", "got", "ready".
  Json member = Json::object();
  member["all"] = all;
  member["designs"] = std::move(designs);
  member["got"] = got;
  member["ready"] = pack_ready_or_embedded(store, catalogue, pet_id);
  return member;
}

Json no_pets() { return Json{{"pets", Json::object()}}; }

}  // namespace

std::vector<std::string_view> wanted_pets() {
  std::vector<std::string_view> out;
  out.reserve(pets::ROSTER.size());
  for (const pets::RosterPet& pet : pets::ROSTER)
    if (pet.id != BUILTIN_PET) out.push_back(pet.id);
  return out;
}

Json pack_art_state(const PackState& state) {
  // Stays an empty object when there is no store.
  Json pets = Json::object();
  if (auto store = state.store()) {
    store->with_catalogue([&](const PackList* catalogue) {
      for (std::string_view id : wanted_pets())
        pets[std::string(id)] = pet_member(*store, catalogue, id);
    });
  }
  Json out = no_pets();
  out["pets"] = std::move(pets);
  return out;
}

}  // namespace bw::packs
