/*
 * Checks the pet menus and what their ids do, from the item id through the cast or the pack store
 * to the script a stage window receives. The first fixture builds an App over a fake shell and
 * desktop and can replace it with one whose cast finds other pets' files. The second adds a pack
 * store on disk, because a design pick goes to the stage at once only when its files are there or
 * no list covers it; otherwise it waits in a slot and is replayed later by its menu id. The shell
 * and the data directory outlive each App, so open windows and stored files carry over from one to
 * the next.
 */
#include "app/pet_menu_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/menubar.h"
#include "pets/roster.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/cast.h"
#include "support/temp_dir.h"

namespace bw::app {
namespace {

namespace fs = std::filesystem;
using pets::is_slot_key;
using pets::parse_pet_menu_id;
using pets::ROSTER;
using pets::RosterPet;
using platform::MenuItem;

class PetMenuTest : public ::testing::Test {
 protected:
  PetMenuTest() {
    std::string tmpl = (fs::temp_directory_path() / "bw-petmenu-XXXXXX").string();
    // root_ has to be set before use_cast, which copies it into the config.
    root_ = ::mkdtemp(tmpl.data());
    use_cast(few_downloaded);
  }
  // A few pets downloaded, far from the 16-pet cap.
  static bool few_downloaded(const std::string& id) {
    // Only these two pets count as downloaded, so the others play no part in the cast's limit.
    return id == "dog-beagle" || id == "bats-colony";
  }
  // A fresh app over the same shell, desktop and data directory, whose cast finds the files of
  // the pets `ready` names.
  void use_cast(stage::ReadyTest ready) {
    core::Config config;
    config.data_dir = root_;
    // emplace ends the old App before it makes the new one, so cast and pack state start afresh
    // while shell_ and desktop_ stay the same objects.
    app_.emplace(shell_, desktop_, std::move(config), std::move(ready));
  }
  ~PetMenuTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The pet menus inside a tray, as the setup makes them, so their texts can change.
  void make_menus() {
    // The handler does nothing because the tests call handle_pet_menu_id themselves; the tray is
    // only there so the shell has texts to change.
    ASSERT_TRUE(shell_.create_tray({.id = "main", .menu = build_pet_menus(*app_)},
                                   [](const std::string&) {}));
  }
  // The object lock_cast returns lives until the list has been copied out, so the caller holds
  // nothing afterwards.
  std::vector<std::string> away() { return app_->cast.lock_cast().away(); }
  std::string text(const std::string& id) { return shell_.menu_texts().at(id); }

  fs::path root_;
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  // Declared after the shell and desktop it refers to, so it is destroyed before them.
  std::optional<App> app_;
};

std::vector<std::string> texts(const MenuItem& submenu) {
  std::vector<std::string> out;
  // A separator has no text of its own to compare, so it is written as "-".
  for (const auto& item : submenu.children) out.push_back(item.separator ? "-" : item.text);
  return out;
}

TEST_F(PetMenuTest, EachPetsSubmenuHoldsItsKindsMenuMoves) {
  auto menus = build_pet_menus(*app_);
  ASSERT_EQ(menus.size(), ROSTER.size());
  // The last line names Biscuit outright, so this list fits only while Biscuit is the roster's one
  // cat.
  const std::vector<std::string> cat = {"Fresh water",       "Climb",
                                        "Come down",         "Pounce on the pointer",
                                        "Coat: Tuxedo",      "Coat: Black and white",
                                        "Coat: Orange",      "Coat: Solid White",
                                        "Coat: Solid Black", "-",
                                        "Put Biscuit away"};
  for (std::size_t i = 0; i < ROSTER.size(); ++i) {
    const RosterPet& pet = ROSTER[i];
    const MenuItem& submenu = menus[i];
    SCOPED_TRACE(std::string(pet.id));
    EXPECT_EQ(submenu.text, pet.name);
    // The submenu itself carries no id; only its items can be acted on.
    EXPECT_TRUE(submenu.id.empty());
    std::vector<std::string> expected;
    if (pet.kind == "cat") {
      expected = cat;
    } else if (pet.kind == "dog") {
      expected = {"Fresh water", "Climb", "Come down",
                  "Sit",         "-",     "Put " + std::string(pet.name) + " away"};
    } else {
      // Pets that are neither cat nor dog get no moves, just the away item after the separator.
      expected = {"-", "Put " + std::string(pet.name) + " away"};
    }
    EXPECT_EQ(texts(submenu), expected);
    for (const MenuItem& item : submenu.children) {
      if (item.separator) continue;
      // Every item is a live pet menu id of this pet.
      auto parsed = parse_pet_menu_id(item.id);
      ASSERT_TRUE(parsed) << item.id;
      EXPECT_EQ(parsed->pet_id(), pet.id);
      // The key is what follows the last colon: "stage:cat-biscuit:coat-tuxedo" gives
      // "coat-tuxedo".
      const std::string key = item.id.substr(item.id.rfind(':') + 1);
      // The handler understands "come" and the numbered slots such as designs, but the menu must
      // not offer them.
      EXPECT_NE(key, "come");
      EXPECT_FALSE(is_slot_key(key));
      if (pet.kind == "dog") {
        EXPECT_NE(key, "pounce");
      }
      EXPECT_TRUE(item.children.empty());
    }
  }
  EXPECT_EQ(menus[0].children[0].id, "stage:cat-biscuit:water");
  // Index 4 is the first coat, after water, climb, come down and pounce.
  EXPECT_EQ(menus[0].children[4].id, "stage:cat-biscuit:coat-tuxedo");
  EXPECT_EQ(menus[8].children[3].id, "stage:dog-pug:sit");
  // A dog's away item is at 5 because the separator takes index 4.
  EXPECT_EQ(menus[8].children[5].id, "stage:dog-pug:away");
}

TEST_F(PetMenuTest, PuttingAPetAwayTwiceBringsItBackAndRelabelsItsItem) {
  make_menus();
  EXPECT_EQ(text("stage:dog-beagle:away"), "Put Beagle away");
  handle_pet_menu_id(*app_, "stage:dog-beagle:away");
  // The same id puts the pet away and brings it back, so the item's text has to name what the next
  // click will do.
  EXPECT_EQ(away(), std::vector<std::string>{"dog-beagle"});
  EXPECT_EQ(text("stage:dog-beagle:away"), "Bring Beagle out");
  handle_pet_menu_id(*app_, "stage:dog-beagle:away");
  EXPECT_TRUE(away().empty());
  EXPECT_EQ(text("stage:dog-beagle:away"), "Put Beagle away");

  // Hide and Out do not toggle.
  handle_pet_menu_id(*app_, "stage:bats-colony:hide");
  handle_pet_menu_id(*app_, "stage:bats-colony:hide");
  // Two hides leave one entry, not two and not none.
  EXPECT_EQ(away(), std::vector<std::string>{"bats-colony"});
  // The text changes on the "away" item although the id handled was "hide": the label follows the
  // cast, not the click.
  EXPECT_EQ(text("stage:bats-colony:away"), "Bring Bats out");
  handle_pet_menu_id(*app_, "stage:bats-colony:out");
  handle_pet_menu_id(*app_, "stage:bats-colony:out");
  EXPECT_TRUE(away().empty());
}

TEST_F(PetMenuTest, AtTheCapHideOfAnAwayPetAndOutOfAnotherChangeNoPetOut) {
  // With every pet's files present the cap of 16 is what limits the cast, not missing downloads.
  use_cast([](const std::string&) { return true; });
  make_menus();
  // 16 out: the first 16 of the roster; the rest away.
  for (std::size_t i = 16; i < ROSTER.size(); ++i)
    ASSERT_TRUE(app_->cast.set_away(ROSTER[i].id, true));
  // Kept to compare the whole list later, since an equal count could hide one pet swapped for
  // another.
  const auto out_before = app_->cast.pets_out();
  ASSERT_EQ(out_before.size(), 16u);

  ::testing::internal::CaptureStderr();
  handle_pet_menu_id(*app_, "stage:bfly-tails:hide");  // away already
  handle_pet_menu_id(*app_, "stage:bfly-tails:out");   // a 17th: refused
  handle_pet_menu_id(*app_, "stage:bfly-tails:away");  // toggles to out: refused as well
  // Being refused at the cap is an expected outcome, so nothing is written to standard error.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(app_->cast.pets_out(), out_before);
  EXPECT_EQ(text("stage:bfly-tails:away"), "Bring Tails & Tricks out");
  // The refusal sends no event and does not open the bar either.
  EXPECT_TRUE(shell_.emitted().empty());
  EXPECT_FALSE(shell_.window("team"));
}

TEST_F(PetMenuTest, AMoveGoesToEveryOpenStageWindow) {
  // "team" is open as well but is no stage window, so it must receive no command.
  for (const char* label : {"stage", "stage-2", "team"}) {
    ASSERT_TRUE(shell_.build_window({.label = label}));
  }
  handle_pet_menu_id(*app_, "stage:dog-pug:come");
  handle_pet_menu_id(*app_, "stage:cat-biscuit:coat-bw");
  // The word sent can differ from the menu key: "come" becomes "follow", and "coat-bw" becomes
  // "coat bw_photo".
  const std::string pug = "window.stageCommand && stageCommand(\"dog-pug\",\"follow\")";
  const std::string coat = "window.stageCommand && stageCommand(\"cat-biscuit\",\"coat bw_photo\")";
  // Two moves times two stage windows. Each move goes to all windows before the next, so 0 and 1
  // are the Pug's and 2 and 3 the cat's.
  ASSERT_EQ(shell_.evals().size(), 4u);
  EXPECT_EQ(shell_.evals()[0].label, "stage");
  EXPECT_EQ(shell_.evals()[0].script, pug);
  EXPECT_EQ(shell_.evals()[1].label, "stage-2");
  EXPECT_EQ(shell_.evals()[1].script, pug);
  EXPECT_EQ(shell_.evals()[3].script, coat);

  // Texts that do not parse do nothing.
  shell_.clear_evals();
  // In order: no pet, no action, an empty action, a move this pet does not have, an unknown pet,
  // and one part too many.
  for (const char* id : {"stage:", "stage:dog-pug", "stage:dog-pug:", "stage:bfly-tails:climb",
                         "stage:dog-wolf:sit", "stage:dog-pug:sit:now"}) {
    handle_pet_menu_id(*app_, id);
  }
  EXPECT_TRUE(shell_.evals().empty());
  // None of the ids may count as a toggle either.
  EXPECT_TRUE(away().empty());
}

TEST_F(PetMenuTest, TheBarItemOpensTheBarAtHomeFromAThreadOfItsOwn) {
  handle_pet_menu_id(*app_, "stage:dog-pug:bar");
  EXPECT_FALSE(shell_.has_window("team"));  // nothing on the caller's stack
  // The other thread posts its work at a time of its own, so the test polls for up to 10 s. If
  // nothing comes, the window check below fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shell_.pending() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Posted work runs here, on the test's thread; the window does not exist before this call.
  shell_.run_posted();
  auto bar = shell_.window("team");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->options.url, "team.html?page=home");
}

TEST_F(PetMenuTest, AReplayCarriesTheMenuIdOutAgain) {
  ASSERT_TRUE(shell_.build_window({.label = "stage"}));
  // No pack store is set up in this App, so the design goes straight to the stage.
  replay_pet_menu_task(*app_, "stage:dog-pug:design-3");
  ASSERT_EQ(shell_.evals().size(), 1u);
  EXPECT_EQ(shell_.evals()[0].script,
            "window.stageCommand && stageCommand(\"dog-pug\",\"design 3\")");
  // The way back from a stage word to its menu id: the space in "design 3" becomes the hyphen in
  // "design-3".
  EXPECT_EQ(design_pick_menu_id("dog-pug", "design 3"), "stage:dog-pug:design-3");
  EXPECT_EQ(design_pick_menu_id("bats-colony", "design 64"), "stage:bats-colony:design-64");
}

}  // namespace
}  // namespace bw::app

namespace bw::app {
namespace {

// Design picks against a pack store on disk: the Pug and the bats are listed, each look's files
// are stored or not as a case needs.
class DesignPickTest : public PetMenuTest {
 protected:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  DesignPickTest() { EXPECT_TRUE(shell_.build_window({.label = "stage"})); }

  static packs::PackFile file(char digit, uint64_t size) {
    // One digit names the whole file: '3' gives path "f3" and a hash of 64 threes. The bytes
    // store() writes do not match that hash, so in these tests a file counts as present without
    // its content being hashed.
    return {.path = std::string("f") + digit, .sha256 = std::string(64, digit), .size = size};
  }
  // The Pug: base file 1, designs "Fawn" (file 2), "Black" (no files of its own), "Apricot"
  // (file 3), "Brindle", "Silver" (file 5). The bats: base file 6, "Night" and "Dusk" (file 7).
  static std::shared_ptr<const packs::PackList> list() {
    auto list = std::make_shared<packs::PackList>();
    // Slots in menu ids count from 1 in this order, so "design-3" is Apricot and "design-5" is
    // Silver.
    list->pets["dog-pug"] = {.base = {file('1', 10)},
                             .designs = {{"Fawn", {file('2', 20)}},
                                         {"Black", {}},
                                         {"Apricot", {file('3', 30)}},
                                         {"Brindle", {file('4', 40)}},
                                         {"Silver", {file('5', 50)}}},
                             .first = "Fawn"};
    list->pets["bats-colony"] = {.base = {file('6', 60)},
                                 .designs = {{"Night", {}}, {"Dusk", {file('7', 70)}}},
                                 .first = "Night"};
    return list;
  }
  void set_up_store(bool with_list = true) {
    ASSERT_TRUE(app_->packs.init_pack_store(root_, ""));
    // Without the list the store exists but knows no designs, which is a case of its own below.
    if (with_list) app_->packs.store()->replace_catalogue(list());
  }
  void store(const packs::PackFile& f) {
    // Files are stored under their hash, not their path, and with exactly the listed size: file 2
    // becomes 20 bytes.
    fs::create_directories(root_ / "art" / "files");
    std::ofstream(root_ / "art" / "files" / f.sha256, std::ios::binary) << std::string(f.size, 'x');
  }
  // The pick waiting in the slot (the pack thread's look at it).
  std::optional<packs::PendingDesignPick> waiting() { return app_->packs.picks().begin_step(); }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    // The record is cleared after reading, so each call returns only what was sent since the one
    // before.
    for (const auto& e : shell_.evals()) out.push_back(e.script);
    shell_.clear_evals();
    return out;
  }
  static std::string command(const char* pet, const char* word) {
    return std::string("window.stageCommand && stageCommand(\"") + pet + "\",\"" + word + "\")";
  }
};

TEST_F(DesignPickTest, AnUnreadyListedDesignWaitsInTheSlotAndANewerPickReplacesIt) {
  set_up_store();
  // The Pug's base file is there but Apricot's file 3 is not, and one missing file is enough to
  // make the pick wait.
  store(file('1', 10));
  handle_pet_menu_id(*app_, "stage:dog-pug:design-3");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(waiting(), (packs::PendingDesignPick{"dog-pug", "Apricot", "stage:dog-pug:design-3"}));

  handle_pet_menu_id(*app_, "stage:dog-pug:design-5");
  EXPECT_TRUE(sent().empty());
  // The slot holds one pick, so the newer Silver takes the place of Apricot.
  EXPECT_EQ(waiting(), (packs::PendingDesignPick{"dog-pug", "Silver", "stage:dog-pug:design-5"}));

  // The bats follow the same rule; the base file missing is enough to wait.
  handle_pet_menu_id(*app_, "stage:bats-colony:design-1");
  EXPECT_TRUE(sent().empty());
  // Night lists no files of its own; it waits only because base file 6 is missing.
  EXPECT_EQ(waiting(),
            (packs::PendingDesignPick{"bats-colony", "Night", "stage:bats-colony:design-1"}));

  // Once the files are stored, the replay reaches the stage.
  store(file('6', 60));
  // Base file 6 is all that Night needs, so the pick now passes the check that held it back.
  replay_pet_menu_task(*app_, "stage:bats-colony:design-1");
  EXPECT_EQ(sent(), std::vector<std::string>{command("bats-colony", "design 1")});
}

TEST_F(DesignPickTest, EverythingElseGoesToTheStageAtOnce) {
  // `action` is the menu key and `word` what the stage should be told, as "acc-1-on" and "acc 1
  // on".
  struct Case {
    const char* name;
    bool store_set_up;
    bool with_list;
    const char* pet;
    const char* action;
    const char* word;
  };
  const Case cases[] = {
      {"no pack store", false, false, "dog-pug", "design-3", "design 3"},
      {"no pack list held", true, false, "dog-pug", "design-3", "design 3"},
      {"a slot beyond the pet's designs", true, true, "dog-pug", "design-6", "design 6"},
      {"a pet the list does not have", true, true, "dog-beagle", "design-1", "design 1"},
      {"a ready design without files of its own", true, true, "dog-pug", "design-2", "design 2"},
      {"a ready design with files of its own", true, true, "dog-pug", "design-1", "design 1"},
      {"no design word", true, true, "dog-pug", "sit", "sit"},
      {"an accessory", true, true, "dog-pug", "acc-1-on", "acc 1 on"},
  };
  // With files 1 and 2 stored, Fawn and Black are ready. File 3 is left out, so in the first two
  // cases design-3 goes out because no list is held, not because it is ready. The files stay in
  // root_ when use_cast changes the App.
  store(file('1', 10));
  store(file('2', 20));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_cast(few_downloaded);  // a fresh pack state
    if (c.store_set_up) set_up_store(c.with_list);
    handle_pet_menu_id(*app_, std::string("stage:") + c.pet + ":" + c.action);
    EXPECT_EQ(sent(), std::vector<std::string>{command(c.pet, c.word)});
    // A pick that went to the stage must not also wait, or a replay would send it twice.
    EXPECT_FALSE(waiting());
  }
}

TEST(UnreadyDesignPick, OnlyDesignWordsWithinTheListAreLookedUp) {
  bw::test::TempDir dir;
  // Nothing is stored here, so the one listed design is unready and any other answer comes from
  // the word alone.
  packs::PackStore store(dir.path(), std::nullopt, {});
  packs::PackList list;
  list.pets["dog-pug"] = {
      .base = {}, .designs = {{"Fawn", {{"a", std::string(64, 'a'), 1}}}}, .first = "Fawn"};
  EXPECT_TRUE(unready_design_pick(store, list, "dog-pug", "design 1"));
  // Slots run from 1 to the number of designs, so 0 and 2 are both outside. The number must be
  // plain digits to the end, and one too large for an integer must be refused and not wrap round
  // to a valid slot.
  for (const char* word : {"design 0", "design 2", "design", "design ", "design 1x", "design +1",
                           "design -1", "design 99999999999999999999999", "designs 1", "sit"}) {
    EXPECT_FALSE(unready_design_pick(store, list, "dog-pug", word)) << word;
  }
}

}  // namespace
}  // namespace bw::app
