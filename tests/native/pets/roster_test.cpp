/*
 * Checks the pet table and the lookups that turn kinds, move keys and action names into command
 * words. The first test walks the whole table for form and totals; the others probe the lookups
 * with exact and near-miss input. A miss comes back as a null pointer, an empty list or an empty
 * optional depending on the lookup, so callers have to test the result before using it. The tests
 * share no state of their own and can run in any order.
 */
#include "pets/roster.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace bw::pets {
namespace {

TEST(Roster, IdsAreUniqueFolderNamesAndKindsAreCounted) {
  std::set<std::string_view> ids;
  std::map<std::string_view, int> kinds;
  for (const auto& pet : ROSTER) {
    // insert().second is false when the id was already in the set, which is how a duplicate shows
    // up.
    EXPECT_TRUE(ids.insert(pet.id).second) << pet.id;
    for (char c : pet.id) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << pet.id;
    }
    EXPECT_FALSE(pet.name.empty()) << pet.id;
    ++kinds[pet.kind];
  }
  EXPECT_EQ(kinds, (std::map<std::string_view, int>{
                       {"cat", 1}, {"dog", 22}, {"bird", 4}, {"bat", 1}, {"butterfly", 4}}));
  // The stage order is shared with the pages: spot-check its ends and a turn-over point.
  EXPECT_EQ(ROSTER.front().id, "cat-biscuit");
  // An id's prefix does not decide its kind: position 13 starts with cat- but is counted among the
  // dogs, so code has to read kind and not parse the id.
  EXPECT_EQ(ROSTER[13].id, "cat-sphynx");
  EXPECT_EQ(ROSTER[13].kind, "dog");
  EXPECT_EQ(ROSTER.back().id, "bfly-electric");
}

TEST(Roster, LookupsAreExact) {
  ASSERT_NE(find_roster_pet("dog-jrterrier"), nullptr);
  EXPECT_EQ(find_roster_pet("dog-jrterrier")->name, "Jack Russell Terrier");
  EXPECT_EQ(find_roster_pet("Dog-Pug"), nullptr);
  EXPECT_EQ(find_roster_pet("dog-pug "), nullptr);
  EXPECT_EQ(find_roster_pet(""), nullptr);

  EXPECT_EQ(moves_for_kind("cat").size(), 10u);
  EXPECT_EQ(moves_for_kind("dog").size(), 14u);
  EXPECT_TRUE(moves_for_kind("Dog").empty());
  // The roster holds bats and butterflies, yet they have no moves here, so an empty result does
  // not mean the kind is unknown.
  EXPECT_TRUE(moves_for_kind("bat").empty());
  EXPECT_TRUE(moves_for_kind("butterfly").empty());

  const PetMove* come = find_move(DOG_MOVES, "come");
  ASSERT_NE(come, nullptr);
  EXPECT_EQ(come->word, "follow");
  EXPECT_EQ(find_move(CAT_MOVES, "sit"), nullptr) << "the built-in cat has no sit";
  EXPECT_EQ(find_move(DOG_MOVES, "follow"), nullptr) << "words are not keys";
}

TEST(Roster, MoveKeysDifferFromWordsOnlyWhereTheTablesSaySo) {
  // A set, so a key renamed in both tables is listed once.
  std::set<std::string_view> renamed;
  for (auto rows : {std::span<const PetMove>(CAT_MOVES), std::span<const PetMove>(DOG_MOVES)}) {
    for (const auto& row : rows) {
      if (row.key != row.word) renamed.insert(row.key);
    }
  }
  EXPECT_EQ(renamed, (std::set<std::string_view>{"come", "coat-tuxedo", "coat-bw", "coat-orange",
                                                 "coat-white", "coat-black", "acc-1-on",
                                                 "acc-1-off", "acc-2-on", "acc-2-off", "acc-3-on",
                                                 "acc-3-off", "acc-4-on", "acc-4-off"}));
}

TEST(Roster, DesignWordsAreOneBlankAndTheSlotWithoutLeadingZeros) {
  ASSERT_EQ(DESIGN_WORDS.size(), static_cast<size_t>(DESIGN_SLOTS));
  for (int slot = 1; slot <= DESIGN_SLOTS; ++slot) {
    EXPECT_EQ(DESIGN_WORDS[static_cast<size_t>(slot - 1)], "design " + std::to_string(slot));
  }
}

TEST(Roster, DesignFallbackTakesOnlyCanonicalSlotsForDogsAndBats) {
  struct Case {
    std::string_view kind, action;
    std::optional<std::string_view> word;
  };
  // The accepted slots end at 64: design-0 and design-65 both give nothing. A slot has one
  // spelling, so design-07 is refused although 7 is in range.
  const Case cases[] = {
      {"dog", "design-1", "design 1"},     {"dog", "design-64", "design 64"},
      {"bat", "design-7", "design 7"},     {"dog", "design-10", "design 10"},
      {"cat", "design-3", std::nullopt},  // coats, not slots
      {"bird", "design-3", std::nullopt},  {"butterfly", "design-3", std::nullopt},
      {"Dog", "design-3", std::nullopt},   {"dog", "design-07", std::nullopt},
      {"dog", "design-0", std::nullopt},   {"dog", "design-00", std::nullopt},
      {"dog", "design-65", std::nullopt},  {"dog", "design-99", std::nullopt},
      {"dog", "design-100", std::nullopt}, {"dog", "design-+5", std::nullopt},
      {"dog", "design-", std::nullopt},    {"dog", "design-3x", std::nullopt},
      {"dog", "design- 3", std::nullopt},  {"dog", "Design-3", std::nullopt},
      {"dog", "design3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(design_command_fallback(c.kind, c.action), c.word) << c.kind << " " << c.action;
  }
}

TEST(Roster, SlotKeys) {
  // The bare prefix design- is enough here, while design_command_fallback refuses it for lack of a
  // number.
  for (std::string_view key : {"design-12", "design-", "acc-2-on", "acc-4-off"}) {
    EXPECT_TRUE(is_slot_key(key)) << key;
  }
  for (std::string_view key : {"coat-bw", "sit", "design", "acc", "Design-1", ""}) {
    EXPECT_FALSE(is_slot_key(key)) << key;
  }
}

}  // namespace
}  // namespace bw::pets
