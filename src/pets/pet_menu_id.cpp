#include "pets/pet_menu_id.h"

#include "pets/roster.h"

namespace bw::pets {

std::string_view PetMenuItem::pet_id() const {
  return std::visit([](const auto& a) { return a.pet_id; }, action);
}

std::optional<PetMenuItem> parse_pet_menu_id(std::string_view text) {
  constexpr std::string_view prefix = "stage:";
  if (!text.starts_with(prefix)) return std::nullopt;
  std::string_view rest = text.substr(prefix.size());
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const RosterPet* pet = find_roster_pet(rest.substr(0, colon));
  if (pet == nullptr) return std::nullopt;
  // Anything after the first ":" is the action; a further ":" in it matches nothing below.
  std::string_view action = rest.substr(colon + 1);

  // These four mean the same for every kind and come before the moves table, so no table row
  // can give them another meaning.
  if (action == "out") return PetMenuItem{PetMenuItem::Out{pet->id}};
  if (action == "bar") return PetMenuItem{PetMenuItem::Bar{pet->id}};
  if (action == "away") return PetMenuItem{PetMenuItem::Away{pet->id}};
  if (action == "hide") return PetMenuItem{PetMenuItem::Hide{pet->id}};

  if (const PetMove* move = find_move(moves_for_kind(pet->kind), action)) {
    return PetMenuItem{PetMenuItem::Move{pet->id, move->word}};
  }
  if (auto word = design_command_fallback(pet->kind, action)) {
    return PetMenuItem{PetMenuItem::Move{pet->id, *word}};
  }
  return std::nullopt;
}

}  // namespace bw::pets
