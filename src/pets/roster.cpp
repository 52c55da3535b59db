/*
 * Looks up pets and moves by linear search in the fixed tables and turns a numbered design action
 * into its word; results point into those tables, not into the caller's text.
 */
#include "pets/roster.h"

namespace bw::pets {

std::span<const PetMove> moves_for_kind(std::string_view kind) {
  if (kind == "cat") return CAT_MOVES;
  if (kind == "dog") return DOG_MOVES;
  return {};
}

const RosterPet* find_roster_pet(std::string_view id) {
  for (const RosterPet& pet : ROSTER) {
    if (pet.id == id) return &pet;
  }
  return nullptr;
}

const PetMove* find_move(std::span<const PetMove> rows, std::string_view key) {
  for (const PetMove& row : rows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

std::optional<std::string_view> design_command_fallback(std::string_view kind,
                                                        std::string_view action) {
  if (kind != "dog" && kind != "bat") return std::nullopt;
  constexpr std::string_view prefix = "design-";
  if (!action.starts_with(prefix)) return std::nullopt;
  std::string_view digits = action.substr(prefix.size());
  // At most two digits keeps n at 99 or below, so the sum cannot overflow.
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // Gives each slot one spelling: "design-5" passes, "design-05" does not.
  if (digits.size() == 2 && digits[0] == '0') return std::nullopt;
  if (n < 1 || n > DESIGN_SLOTS) return std::nullopt;
  // Slots count from 1 and the array from 0, so "design-64" reads index 63.
  return DESIGN_WORDS[static_cast<std::size_t>(n - 1)];
}

bool is_slot_key(std::string_view key) {
  return key.starts_with("design-") || key.starts_with("acc-");
}

}  // namespace bw::pets
