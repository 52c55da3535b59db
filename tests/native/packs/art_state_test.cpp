// The art state: what the bar shows per pet, the "art" event and the art_state command.
#include "packs/art_state.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/dispatch.h"
#include "app/pack_thread.h"
#include "packs/pack_list_support.h"
#include "packs/pack_store.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/cast.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace bw::packs {
namespace {

namespace fs = std::filesystem;
using namespace bw::packs::testing;
using platform::Json;

class ArtStateTest : public ::testing::Test {
 protected:
  fs::path art() const { return data_.path() / "art"; }
  void store_list(const json& pets) {
    fs::create_directories(art());
    ASSERT_TRUE(util::write_file_atomic(art() / "list", signer_.sign(list_body(pets))));
  }
  void store_file(const std::string& digest, uint64_t size) {
    fs::create_directories(art() / "files");
    std::ofstream(art() / "files" / digest, std::ios::binary) << std::string(size, 'x');
  }
  void set_up_store(const std::set<std::string>& names = {}) { set_up_store(state_, names); }
  void set_up_store(PackState& state, const std::set<std::string>& names = {}) {
    ASSERT_TRUE(state.init_pack_store_with_names(
        data_.path(), tools::packs::public_key_base64(signer_.key), names));
  }

  bw::test::TempDir data_;
  Signer signer_;
  PackState state_;
};

TEST_F(ArtStateTest, BeforeTheStoreIsSetThereAreNoPets) {
  EXPECT_EQ(pack_art_state(state_).dump(), R"({"pets":{}})");
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop;
  app::App app{shell, desktop, core::Config{}};
  const Json none = Json::object();
  EXPECT_EQ(app::art_state(app, {.label = "team", .args = none})->dump(), R"({"pets":{}})");
  // Through the dispatcher: no arguments, any label the access list let through.
  EXPECT_EQ(app::dispatch_command(app, "team", "art_state", Json::object())->dump(),
            R"({"pets":{}})");
}

TEST_F(ArtStateTest, WithNoListEveryWantedPetIsAnEmptyMemberInIdOrder) {
  set_up_store();
  Json state = pack_art_state(state_);
  const Json& pets = state["pets"];
  EXPECT_EQ(pets.size(), 31u);
  EXPECT_FALSE(pets.contains("cat-biscuit"));
  for (const auto& [id, member] : pets.items()) {
    SCOPED_TRACE(id);
    EXPECT_EQ(member.dump(), R"({"all":0,"designs":[],"got":0,"ready":false})");
  }
  // Byte order of ids, not roster order: the first is "bats-colony", the last "lion-c2".
  EXPECT_EQ(pets.begin().key(), "bats-colony");
  std::string last;
  for (const auto& [id, member] : pets.items()) last = id;
  EXPECT_EQ(last, "lion-c2");
  EXPECT_TRUE(state.dump().starts_with(R"({"pets":{"bats-colony":{"all":0,)"));
}

TEST_F(ArtStateTest, CountsBytesPerEntryAndListsTheDesignsThatCanBeShown) {
  // The pug: base 10 + 20, "tan" 30 (first), "plain" no files, "spots" 40 and, under another
  // path, the same bytes as the tan coat again (an entry counted each time it is listed).
  json pug = simple_pet('1');
  pug["designs"].push_back(
      json::array({"spots", json::array({file("coats/spots.webp", digest_of('7'), 40),
                                         file("coats/tan-again.webp", digest_of('3'), 30)})}));
  json beagle = simple_pet('4');  // nothing stored
  store_list({{"dog-pug", pug}, {"dog-beagle", beagle}, {"dog-unknown", simple_pet('a')}});
  store_file(digest_of('1'), 10);
  store_file(digest_of('2'), 20);
  store_file(digest_of('3'), 30);
  set_up_store();

  Json pets = pack_art_state(state_)["pets"];
  EXPECT_FALSE(pets.contains("dog-unknown"));  // listed but not a roster pet
  EXPECT_EQ(pets["dog-pug"].dump(),
            R"({"all":130,"designs":["tan","plain"],"got":90,"ready":true})");
  EXPECT_EQ(pets["dog-beagle"].dump(), R"({"all":60,"designs":[],"got":0,"ready":false})");

  // The spots coat arrives: its design can be shown, and the shared bytes count twice.
  store_file(digest_of('7'), 40);
  EXPECT_EQ(pack_art_state(state_)["pets"]["dog-pug"].dump(),
            R"({"all":130,"designs":["tan","plain","spots"],"got":130,"ready":true})");
  // A base file cut short takes every design and readiness away.
  std::filesystem::resize_file(art() / "files" / digest_of('2'), 19);
  EXPECT_EQ(pack_art_state(state_)["pets"]["dog-pug"].dump(),
            R"({"all":130,"designs":[],"got":110,"ready":false})");
}

TEST_F(ArtStateTest, AnUnlistedPetIsReadyOnlyByABuiltInDesignList) {
  store_list({{"dog-pug", simple_pet('1')}});
  set_up_store({"/3d/dog-boxer/designs.json", "/3d/dog-pug/designs.json"});
  Json pets = pack_art_state(state_)["pets"];
  EXPECT_EQ(pets["dog-boxer"].dump(), R"({"all":0,"designs":[],"got":0,"ready":true})");
  // Listed: the built-in design list counts as that file, the rest must be stored.
  EXPECT_EQ(pets["dog-pug"].dump(), R"({"all":60,"designs":[],"got":10,"ready":false})");
}

TEST_F(ArtStateTest, TheEventEmptiesTheInstalledCacheFirstThenSendsTheState) {
  store_list({{"dog-pug", simple_pet('1')}});
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop;
  app::App app{shell, desktop, core::Config{}};
  set_up_store(app.packs);
  stage::InstalledCache& cache = app.cast.installed_cache();
  EXPECT_FALSE(cache.installed("dog-pug"));  // asked once, then remembered
  store_file(digest_of('1'), 10);
  store_file(digest_of('2'), 20);
  store_file(digest_of('3'), 30);
  EXPECT_FALSE(cache.installed("dog-pug"));

  app::emit_art_event(app);
  EXPECT_TRUE(cache.installed("dog-pug"));
  auto sent = shell.emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "art");
  EXPECT_EQ(sent[0].payload, pack_art_state(app.packs));
  EXPECT_EQ(sent[0].payload["pets"]["dog-pug"]["ready"], true);
  EXPECT_EQ(app::dispatch_command(app, "team", "art_state", Json::object()).value(),
            sent[0].payload);
}

}  // namespace
}  // namespace bw::packs
