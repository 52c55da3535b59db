/*
 * Checks which pets are out on the stage and which are away, and how that choice is kept. A change
 * through set_away updates the list, saves it as away.json and refreshes the tray's labels and
 * picture; loading the file refreshes the tray in the same way. A pet counts as out when it is not
 * away and its files are installed, and at most sixteen may be brought out. Fake shell and desktop
 * objects stand in for the platform, and since changes can come from more than one thread, some
 * tests race them or run posted tasks by hand.
 */
#include "stage/cast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "util/files.h"
#include "util/json.h"

namespace bw::stage {
namespace {

namespace fs = std::filesystem;

// Turns roster positions into ids, so the sharing tests can be written in numbers and do not
// depend on the pets' names.
std::vector<std::string> ids_at(std::initializer_list<size_t> positions) {
  std::vector<std::string> out;
  for (size_t p : positions) out.emplace_back(pets::ROSTER[p].id);
  return out;
}

// A pack store with nothing downloaded: the cap never gets in the way.
bool kOnlyTheCat(const std::string&) { return false; }

// Holds a Cast over fake platform objects and a fresh temporary folder. A test makes the Cast
// itself with make_cast, since the readiness answer differs between tests; away() has nothing to
// read before that.
class CastTest : public ::testing::Test {
 protected:
  CastTest() {
    std::string tmpl = (fs::temp_directory_path() / "bw-cast-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the writable
    // buffer of tmpl and not a constant string.
    root_ = ::mkdtemp(tmpl.data());
    app_.config.data_dir = root_ / "share" / "app";  // not there yet: the first save makes it
    app_.stage.pets_shown = true;
  }
  ~CastTest() override {
    app_.stage.pets_shown = true;
    std::error_code ec;
    // The error_code form does not throw on a file system error, which matters inside a
    // destructor.
    fs::remove_all(root_, ec);
  }

  // A cast whose pack store holds the pets `ready` names (every pet when empty-handed).
  Cast& make_cast(std::function<bool(const std::string&)> ready = [](const std::string&) {
    return true;
  }) {
    // Replaces the earlier Cast, so a reference from a previous make_cast call must not be used
    // after this.
    cast_ = std::make_unique<Cast>(
        app_, Cast::Hooks{.ready = std::move(ready), .set_tray_icon_variant = [this](int v) {
                            // The hook may be called from a thread other than the test's, hence
                            // the lock here and the copy made under it in variants().
                            std::lock_guard lock(variants_mu_);
                            variants_.push_back(v);
                          }});
    return *cast_;
  }

  fs::path away_path() const { return app_.config.data_dir / "away.json"; }
  std::optional<std::string> file() const { return util::read_file(away_path()); }
  void write(std::string_view text) {
    // The data folder does not exist at first, and a test may write the file before any save has
    // created it.
    fs::create_directories(app_.config.data_dir);
    ASSERT_TRUE(util::write_file_atomic(away_path(), text));
  }
  // The guard is a temporary that lives to the end of the statement, so the list is copied out
  // while the cast is still locked.
  std::vector<std::string> away() { return cast_->lock_cast().away(); }
  std::vector<int> variants() {
    std::lock_guard lock(variants_mu_);
    return variants_;
  }

  fs::path root_;
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  // Members are built in the order they are declared, so the shell and the desktop have to stand
  // before the app that is given them.
  core::App app_{shell_, desktop_, core::Config{}};
  std::unique_ptr<Cast> cast_;
  std::mutex variants_mu_;
  std::vector<int> variants_;
};

TEST_F(CastTest, LoadingKeepsRosterIdsOnceInFileOrderAndReadsMalformedFilesAsEmpty) {
  struct Case {
    std::string_view text;
    std::vector<std::string> want;
  };
  // In the first row the second dog-pug is a repeat, 7 is not text and dog-wolf is not in the
  // roster, which leaves two ids. Ids are matched exactly, so Cat-Mau is dropped in the second
  // row.
  const Case cases[] = {
      {R"(["dog-pug","dog-pug",7,"dog-wolf","cat-mau"])", {"dog-pug", "cat-mau"}},
      {R"([null,["dog-pug"],{"id":"dog-pug"},"Cat-Mau","bfly-tails",true])", {"bfly-tails"}},
      {"[]", {}},
      {R"({"away":["dog-pug"]})", {}},
      {R"("dog-pug")", {}},
      {"not json", {}},
      {R"(["dog-pug")", {}},
      {"", {}},
  };
  Cast& cast = make_cast();
  for (const auto& c : cases) {
    // Starts each case from a known non-empty list, so that an empty result proves the file
    // replaced the list and was not merely ignored.
    write(R"(["dog-beagle"])");
    cast.load_away_list();
    ASSERT_EQ(away(), std::vector<std::string>{"dog-beagle"});
    write(c.text);
    cast.load_away_list();
    EXPECT_EQ(away(), c.want) << c.text;
  }
}

TEST_F(CastTest, LoadingAMissingFileLeavesTheListAsItIs) {
  Cast& cast = make_cast();
  cast.load_away_list();
  EXPECT_TRUE(away().empty());
  write(R"(["cat-mau"])");
  cast.load_away_list();
  fs::remove(away_path());
  // Unlike a malformed file, which empties the list, a missing one leaves cat-mau in place.
  cast.load_away_list();
  EXPECT_EQ(away(), std::vector<std::string>{"cat-mau"});
}

TEST_F(CastTest, SavesACompactArrayInAwayOrderThroughATemporaryAndARename) {
  Cast& cast = make_cast(kOnlyTheCat);
  ASSERT_TRUE(cast.set_away("dog-pug", true));
  ASSERT_TRUE(cast.set_away("cat-mau", true));
  EXPECT_EQ(file(), R"(["dog-pug","cat-mau"])");
  EXPECT_FALSE(fs::exists(app_.config.data_dir / "away.json.tmp"));

  // Putting away a pet already away moves it to the end, once.
  ASSERT_TRUE(cast.set_away("dog-pug", true));
  EXPECT_EQ(away(), (std::vector<std::string>{"cat-mau", "dog-pug"}));
  EXPECT_EQ(file(), R"(["cat-mau","dog-pug"])");

  // Bringing out a pet that is out changes nothing but writes the file again.
  fs::remove(away_path());
  ASSERT_TRUE(cast.set_away("dog-beagle", false));
  EXPECT_EQ(away(), (std::vector<std::string>{"cat-mau", "dog-pug"}));
  EXPECT_EQ(file(), R"(["cat-mau","dog-pug"])");

  ASSERT_TRUE(cast.set_away("cat-mau", false));
  EXPECT_EQ(file(), R"(["dog-pug"])");

  // A fresh start reads back what was saved.
  Cast& again = make_cast();
  again.load_away_list();
  EXPECT_EQ(away(), std::vector<std::string>{"dog-pug"});
}

TEST_F(CastTest, AFailedSaveIsSaidOnceUntilASaveWorksAgain) {
  Cast& cast = make_cast(kOnlyTheCat);
  // Captures what a single set_away call prints to stderr, and expects the call to succeed whether
  // or not the save does.
  auto away_said = [&](const char* id, bool away) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cast.set_away(id, away));
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(away_said("dog-pug", true), "") << "a save that works says nothing";
  // A folder at the temporary's name makes every save fail; the list still changes.
  const fs::path tmp = app_.config.data_dir / "away.json.tmp";
  // A folder cannot be opened for writing as a file, so the temporary cannot be created.
  fs::create_directory(tmp);
  const std::string first = away_said("cat-mau", true);
  EXPECT_NE(first.find("cannot save the pets sent away"), std::string::npos) << first;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
  EXPECT_EQ(away_said("dog-pug", false), "") << "the same failure again is not said again";
  // dog-pug and then cat-mau went away, and dog-pug came back. Both later changes happened while
  // saving failed, so the list in memory is now ahead of the file.
  EXPECT_EQ(away(), std::vector<std::string>{"cat-mau"});
  fs::remove(tmp);
  EXPECT_EQ(away_said("dog-pug", true), "");
  // The whole list is written each time, so the first save that works also brings in the changes
  // the failed ones missed.
  EXPECT_EQ(file(), R"(["cat-mau","dog-pug"])");
  fs::create_directory(tmp);
  EXPECT_NE(away_said("cat-mau", false), "") << "a failure after a success is said again";
}

TEST_F(CastTest, WithoutADataDirectoryTheListStillChanges) {
  // Cleared before the Cast is made. With no folder there is no path to save to, and set_away
  // still has to succeed.
  app_.config.data_dir.clear();
  EXPECT_FALSE(away_json_path(app_));
  Cast& cast = make_cast();
  ASSERT_TRUE(cast.set_away("dog-pug", true));
  EXPECT_EQ(away(), std::vector<std::string>{"dog-pug"});
}

TEST_F(CastTest, AnIdOutsideTheRosterNeverEntersTheList) {
  Cast& cast = make_cast();
  // An unknown id is reported as success, not as an error, but it changes no list and writes no
  // file.
  EXPECT_TRUE(cast.set_away("dog-wolf", true));
  EXPECT_TRUE(cast.set_away("Dog-Pug", true));
  EXPECT_TRUE(away().empty());
  EXPECT_FALSE(file());
}

TEST_F(CastTest, SixteenPetsOutRefusesASeventeenthWithTheFixedText) {
  Cast& cast = make_cast();
  // Every pet is ready here, so sending away position 16 and everything after it leaves exactly
  // positions 0 to 15 out.
  for (size_t i = 16; i < pets::ROSTER.size(); ++i) {
    ASSERT_TRUE(cast.set_away(pets::ROSTER[i].id, true));
  }
  ASSERT_EQ(cast.pets_out().size(), 16u);
  std::string before = *file();
  auto before_list = away();

  // Removed so that a write during the refusal would show up as a new file.
  fs::remove(away_path());
  auto refused = cast.set_away("bfly-tails", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "16 pets can be out at once, put one away first");
  EXPECT_EQ(away(), before_list);
  EXPECT_FALSE(fs::exists(away_path())) << "a refusal writes nothing";

  // One of the sixteen is already out: bringing it out succeeds.
  EXPECT_TRUE(cast.set_away("dog-pug", false));
  EXPECT_EQ(file(), before);

  // With one put away there is room again.
  ASSERT_TRUE(cast.set_away("dog-pug", true));
  EXPECT_TRUE(cast.set_away("bfly-tails", false));
  EXPECT_EQ(cast.pets_out().size(), 16u);
}

TEST_F(CastTest, PetsWithoutTheirFilesDoNotCountTowardsTheCap) {
  // dog-pug is one of the first sixteen but has no files, so 15 pets count as out after the loop.
  // Position 16 fills the last place and position 17 is refused.
  Cast& cast = make_cast([](const std::string& id) { return id != "dog-pug"; });
  for (size_t i = 16; i < pets::ROSTER.size(); ++i) {
    ASSERT_TRUE(cast.set_away(pets::ROSTER[i].id, true));
  }
  EXPECT_EQ(cast.pets_out().size(), 15u) << "the pug is not away but has no files";
  EXPECT_TRUE(cast.set_away(pets::ROSTER[16].id, false));
  EXPECT_EQ(cast.pets_out().size(), 16u);
  EXPECT_FALSE(cast.set_away(pets::ROSTER[17].id, false));
}

TEST_F(CastTest, TheCapPutsAwayEveryPetAfterTheSixteenthInRosterOrder) {
  Cast& cast = make_cast();
  // Nothing has been sent away yet and every pet is ready, so the whole roster counts as out. The
  // call returns the sixteen that stay.
  auto out = cast.enforce_out_cap();
  std::vector<std::string> all = roster_ids();
  EXPECT_EQ(out, std::vector<std::string>(all.begin(), all.begin() + 16));
  EXPECT_EQ(away(), std::vector<std::string>(all.begin() + 16, all.end()));
  auto events = shell_.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "stage-changed");
  EXPECT_TRUE(events[0].payload.is_null());

  shell_.clear_emitted();
  // The second call finds exactly sixteen out and must stay silent, so calling it repeatedly does
  // not send pages needless events.
  EXPECT_EQ(cast.enforce_out_cap(), out);
  EXPECT_TRUE(shell_.emitted().empty()) << "nothing to do: no event";
}

TEST_F(CastTest, InstalledAnswersAreCachedUntilThePackSideEmptiesTheCache) {
  std::mutex mu;
  std::map<std::string, int> asked;
  std::set<std::string> stored;
  // Counts the questions per pet, which lets the test tell a cached answer from a fresh one.
  Cast& cast = make_cast([&](const std::string& id) {
    std::lock_guard lock(mu);
    ++asked[id];
    return stored.contains(id);
  });
  EXPECT_EQ(cast.pets_out(), std::vector<std::string>{"cat-biscuit"});
  EXPECT_FALSE(asked.contains("cat-biscuit")) << "the built-in cat is never asked";
  EXPECT_EQ(asked["dog-pug"], 1);

  stored.insert("dog-pug");  // a download finished
  // The earlier no was cached as well, so a finished download stays unseen until the cache is
  // emptied.
  EXPECT_EQ(cast.pets_out(), std::vector<std::string>{"cat-biscuit"}) << "cached until emptied";
  EXPECT_EQ(asked["dog-pug"], 1);

  // Whoever changes the stored packs has to do this, or pets_out keeps giving the old answer.
  cast.installed_cache().clear();
  EXPECT_EQ(cast.pets_out(), (std::vector<std::string>{"cat-biscuit", "dog-pug"}));
  EXPECT_EQ(asked["dog-pug"], 2);
}

TEST_F(CastTest, WithoutAReadinessTestOnlyTheBuiltInCatIsInstalled) {
  InstalledCache cache;
  EXPECT_TRUE(cache.installed("cat-biscuit"));
  EXPECT_FALSE(cache.installed("dog-pug"));
}

TEST(SplitCast, ThreeWindowsShareByRosterPositionModuloThree) {
  auto roster = roster_ids();
  // The share is the roster position modulo the number of windows: 0 and 3 go to window 0, 1 and 4
  // to window 1, and 2 to window 2. It does not depend on who else is out, so a pet keeps its
  // window when others come and go.
  auto out = ids_at({0, 1, 2, 3, 4});
  EXPECT_EQ(split_cast(roster, out, 3, 0), ids_at({0, 3}));
  EXPECT_EQ(split_cast(roster, out, 3, 1), ids_at({1, 4}));
  EXPECT_EQ(split_cast(roster, out, 3, 2), ids_at({2}));
  // An index past the last window gets nothing and is no error.
  EXPECT_TRUE(split_cast(roster, out, 3, 3).empty());
  // Out ids keep their own order within a share.
  EXPECT_EQ(split_cast(roster, ids_at({30, 3, 27}), 3, 0), ids_at({30, 3, 27}));
  // An id the roster does not hold counts as position 0.
  EXPECT_EQ(split_cast(roster, std::vector<std::string>{"dog-wolf"}, 2, 0),
            std::vector<std::string>{"dog-wolf"});
}

TEST(SplitCast, OneWindowTakesEverything) {
  auto roster = roster_ids();
  auto out = ids_at({0, 5, 9});
  EXPECT_EQ(split_cast(roster, out, 1, 0), out);
  // A window count of 0 is treated like 1, so there is no division by zero and no pet is lost.
  EXPECT_EQ(split_cast(roster, out, 0, 0), out);
  EXPECT_TRUE(split_cast(roster, out, 1, 1).empty());
}

TEST_F(CastTest, TheReplyListsAwayPetsInRosterOrder) {
  Cast& cast = make_cast();
  // Sent away in an order that differs from the roster's, so the sorted reply cannot come out
  // right by chance.
  for (const char* id : {"bfly-tails", "cat-mau", "dog-pug", "cat-biscuit"}) {
    ASSERT_TRUE(cast.set_away(id, true));
  }
  Json reply;
  {
    // The lock is held while away() is read and released at the closing brace, before the reply is
    // checked.
    auto lock = cast.lock_cast();
    reply = away_state_value(true, lock.away());
  }
  EXPECT_EQ(util::dump_compact(reply),
            R"({"away":["cat-biscuit","dog-pug","cat-mau","bfly-tails"],"wanted":true})");
  // With nobody away the reply holds an empty array, not null.
  EXPECT_EQ(away_state_value(false, std::vector<std::string>{}),
            (Json{{"wanted", false}, {"away", Json::array()}}));
}

TEST_F(CastTest, PuttingAPetAwayRelabelsItsTrayItems) {
  platform::TrayOptions tray{.id = "main", .tooltip = "", .icon = {}, .menu = {}};
  // The items sit inside a submenu, so this also checks that relabelling by id reaches nested
  // entries.
  tray.menu.push_back({.id = "",
                       .text = "Pug",
                       .children = {{.id = "stage:dog-pug:sit", .text = "Sit"},
                                    {.id = "stage:dog-pug:away", .text = "Put Pug away"}}});
  tray.menu.push_back({.id = "stage:cat-mau:away", .text = "Put Egyptian Mau away"});
  ASSERT_TRUE(shell_.create_tray(tray, [](const std::string&) {}));

  Cast& cast = make_cast(kOnlyTheCat);
  EXPECT_TRUE(
      cast.set_away_items({{"dog-pug", "stage:dog-pug:away"}, {"cat-mau", "stage:cat-mau:away"}}));
  // The second map is ignored as a whole. Had it replaced the first, the next change would relabel
  // the sit item, which the checks below rule out.
  EXPECT_FALSE(cast.set_away_items({{"dog-pug", "stage:dog-pug:sit"}})) << "kept once";

  ASSERT_TRUE(cast.set_away("dog-pug", true));
  EXPECT_EQ(shell_.menu_texts()["stage:dog-pug:away"], "Bring Pug out");
  EXPECT_EQ(shell_.menu_texts()["stage:dog-pug:sit"], "Sit");
  EXPECT_EQ(shell_.menu_texts()["stage:cat-mau:away"], "Put Egyptian Mau away");
  ASSERT_TRUE(cast.set_away("dog-pug", false));
  EXPECT_EQ(shell_.menu_texts()["stage:dog-pug:away"], "Put Pug away");
  // A pet with no tray item: nothing to relabel.
  EXPECT_TRUE(cast.set_away("bats-colony", true));

  // From another thread (the stage loop's cap) the relabel waits for the main thread.
  std::atomic<bool> done{false};
  std::thread stage([&] {
    EXPECT_TRUE(cast.set_away("cat-mau", true));
    done = true;
  });
  // This thread plays the main thread and keeps running posted tasks until the worker is finished.
  // Going straight to join would leave the relabel with nobody to run it.
  while (!done) {
    if (shell_.run_posted() == 0) std::this_thread::yield();
  }
  stage.join();
  EXPECT_EQ(shell_.menu_texts()["stage:cat-mau:away"], "Bring Egyptian Mau out");
}

// The tray is built with every pet out before the stage loop reads away.json: loading it must
// leave the items and the picture as the same changes made by hand would.
TEST_F(CastTest, LoadingTheListRelabelsTheAwayPetsAndRefreshesThePicture) {
  platform::TrayOptions tray{.id = "main", .tooltip = "", .icon = {}, .menu = {}};
  tray.menu.push_back({.id = "stage:dog-pug:away", .text = "Put Pug away"});
  tray.menu.push_back({.id = "stage:cat-biscuit:away", .text = "Put Biscuit away"});
  tray.menu.push_back({.id = "stage:cat-mau:away", .text = "Put Egyptian Mau away"});
  ASSERT_TRUE(shell_.create_tray(tray, [](const std::string&) {}));
  // Only the built-in cat has its files here, so whether any pet is out depends on cat-biscuit
  // alone.
  Cast& cast = make_cast(kOnlyTheCat);
  ASSERT_TRUE(cast.set_away_items({{"dog-pug", "stage:dog-pug:away"},
                                   {"cat-biscuit", "stage:cat-biscuit:away"},
                                   {"cat-mau", "stage:cat-mau:away"}}));

  write(R"(["dog-pug","cat-biscuit"])");
  cast.load_away_list();
  EXPECT_EQ(shell_.menu_texts()["stage:dog-pug:away"], "Bring Pug out");
  EXPECT_EQ(shell_.menu_texts()["stage:cat-biscuit:away"], "Bring Biscuit out");
  EXPECT_EQ(shell_.menu_texts()["stage:cat-mau:away"], "Put Egyptian Mau away");
  // A single entry: loading refreshes the picture once for the whole list, not once per pet.
  EXPECT_EQ(variants(), std::vector<int>{1}) << "no pet out: the faded picture";

  // Choosing the item afterwards brings the pet out and says so.
  ASSERT_TRUE(cast.set_away("cat-biscuit", false));
  EXPECT_EQ(shell_.menu_texts()["stage:cat-biscuit:away"], "Put Biscuit away");
  EXPECT_EQ(variants(), (std::vector<int>{1, 0}));

  // A list read again gives back the items of pets it no longer holds.
  write(R"(["cat-mau"])");
  // The file holds only cat-mau now. The load therefore has to relabel the pets that left the list
  // as well as those that joined it; otherwise dog-pug would still offer to be brought out.
  cast.load_away_list();
  EXPECT_EQ(shell_.menu_texts()["stage:dog-pug:away"], "Put Pug away");
  EXPECT_EQ(shell_.menu_texts()["stage:cat-mau:away"], "Bring Egyptian Mau out");
  EXPECT_EQ(shell_.menu_texts()["stage:cat-biscuit:away"], "Put Biscuit away");
  // The last 0 repeats the one before it: a load sends the picture again even when it stays the
  // same.
  EXPECT_EQ(variants(), (std::vector<int>{1, 0, 0}));
}

TEST_F(CastTest, TheTrayIconFadesWhenThePetsAreHiddenOrNoneIsOut) {
  Cast& cast = make_cast(kOnlyTheCat);
  cast.update_tray_state();
  ASSERT_TRUE(cast.set_away("cat-biscuit", true));
  ASSERT_TRUE(cast.set_away("cat-biscuit", false));
  app_.stage.pets_shown = false;
  cast.update_tray_state();
  // In order: the first update with the cat out, the cat sent away, the cat back, then the pets
  // hidden. Setting pets_shown adds no entry by itself; the update call after it does.
  EXPECT_EQ(variants(), (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(CastTest, ConcurrentSavesLeaveTheFileEqualToTheList) {
  Cast& cast = make_cast(kOnlyTheCat);
  // Many short rounds: what matters is the last two saves of each round racing each other.
  for (unsigned round = 0; round < 40; ++round) {
    // Both workers count themselves in and spin until the other has arrived, so their first saves
    // start close together.
    std::atomic<int> ready{0};
    auto worker = [&](size_t first, unsigned seed) {
      ++ready;
      while (ready < 2) std::this_thread::yield();
      for (int i = 0; i < 12; ++i) {
        // A small generator with a fixed seed per round and thread, so the choice of pets repeats
        // between runs and only the interleaving varies. Unsigned overflow wraps by definition.
        // Two of the three remainders taken below send the pet away, and the third brings it out.
        seed = seed * 1103515245u + 12345u;
        size_t pet = first + (seed >> 16) % 12;  // the two ranges overlap in 4..11
        (void)cast.set_away(pets::ROSTER[pet].id, (seed >> 8) % 3 != 0);
      }
    };
    std::thread main_side(worker, 0, 17u + round);
    std::thread stage_side(worker, 4, 91u + round);
    main_side.join();
    stage_side.join();
    auto list = away();
    // Compared once both threads are done. If an older copy of the list could be written after a
    // newer one, the file would differ from memory here.
    ASSERT_EQ(file(), away_list_json(list)) << "round " << round;
    // A set drops repeats, so equal sizes mean no pet was entered twice by the two threads.
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), list.size());
  }
  EXPECT_FALSE(fs::exists(app_.config.data_dir / "away.json.tmp"));
}

}  // namespace
}  // namespace bw::stage
