/*
 * Checks the store that keeps a signed pack list and its digest-named files in the "art" folder of
 * a data directory, and PackState, which holds one such store for the program. The fixture signs a
 * list, writes it to disk and then opens a store, which adopts the list only if the signature fits
 * its key. Files may be added or removed afterwards, because readiness is judged from the disk at
 * each call. Built-in names passed at opening stand in for stored files. The last test looks at
 * the key in the build's own configuration instead.
 */
#include "packs/pack_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/config.h"
#include "packs/pack_list_support.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace bw::packs {
namespace {

namespace fs = std::filesystem;
using namespace bw::packs::testing;

// Each test gets its own data directory and its own signer, so no list or file carries over
// between tests.
class PackStoreTest : public ::testing::Test {
 protected:
  fs::path art() const { return data_.path() / "art"; }

  // Writes the bytes as given, which lets a test store a damaged list. A failed ASSERT leaves only
  // this helper, not the calling test.
  void store_list_bytes(const std::string& bytes) {
    fs::create_directories(art());
    ASSERT_TRUE(util::write_file_atomic(art() / "list", bytes));
  }
  void store_list(const json& body) { store_list_bytes(signer_.sign(body)); }

  // The content is filler: the tests here depend on the file's name and length, so the size must
  // be the one the list gives.
  void store_file(const std::string& digest, uint64_t size) {
    fs::create_directories(art() / "files");
    std::ofstream(art() / "files" / digest, std::ios::binary) << std::string(size, 'x');
  }
  // Every file of simple_pet('1'): designs.json, model.glb and the "tan" coat.
  void store_simple_pet() {
    store_file(digest_of('1'), 10);
    store_file(digest_of('2'), 20);
    store_file(digest_of('3'), 30);
  }

  // Store the list before calling this, since the tests expect it to be adopted at opening. The
  // names are the built-in paths, none by default.
  std::shared_ptr<PackStore> open(const std::set<std::string>& names = {}) {
    return std::make_shared<PackStore>(data_.path(), signer_.public_key(), names);
  }
  // PackState takes the key as base64 text, while the PackStore constructor takes the key itself.
  std::string key_text() const { return tools::packs::public_key_base64(signer_.key); }

  bw::test::TempDir data_;
  Signer signer_;
};

TEST_F(PackStoreTest, FirstStartWithNothingStoredSetsUpAnEmptyStoreAndCreatesNothing) {
  PackState state;
  // Before set-up there is no store, and asking about a pet answers false instead of failing.
  EXPECT_FALSE(state.store());
  EXPECT_FALSE(state.installed("dog-pug"));
  ASSERT_TRUE(state.init_pack_store(data_.path(), key_text()));
  auto store = state.store();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->directory(), art());
  EXPECT_FALSE(store->catalogue());
  EXPECT_FALSE(fs::exists(art()));
  EXPECT_FALSE(state.installed("dog-pug"));
}

TEST_F(PackStoreTest, NoDataDirectoryLeavesTheStoreUnset) {
  PackState state;
  // With a store, this built-in design list would make "x" count as installed. Without a data
  // directory no store is set up, so the answer below stays false.
  EXPECT_FALSE(state.init_pack_store_with_names({}, key_text(), {"/3d/x/designs.json"}));
  EXPECT_FALSE(state.store());
  EXPECT_FALSE(state.installed("x"));
}

TEST_F(PackStoreTest, AdoptsTheStoredListAtStart) {
  json body = list_body({{"dog-pug", simple_pet()}}, 9);
  store_list(body);
  auto store = open();
  auto catalogue = store->catalogue();
  ASSERT_TRUE(catalogue);
  auto expected = verify_signed_pack_list(signer_.sign(body), signer_.public_key(), 0);
  ASSERT_TRUE(expected);
  EXPECT_EQ(*catalogue, *expected);
  // Loads the list through the store a second way, apart from the catalogue it holds; 9 is the
  // serial signed above.
  EXPECT_EQ(load_pack_list(*store)->n, 9u);
}

TEST_F(PackStoreTest, AStoredListThatDoesNotVerifyIsNotAdopted) {
  std::string bytes = signer_.sign(list_body({{"dog-pug", simple_pet()}}));
  // Flipping a single bit is enough to make the list fail verification.
  bytes[bytes.size() - 3] ^= 1;
  store_list_bytes(bytes);
  EXPECT_FALSE(open()->catalogue());

  // The list on disk is sound again, so the refusals that follow come from the key alone.
  store_list(list_body({{"dog-pug", simple_pet()}}));
  Signer other;
  EXPECT_FALSE(PackStore(data_.path(), other.public_key(), {}).catalogue());
  PackState bad_key;
  // Set-up succeeds even with unreadable key text, but the store then has no key and cannot adopt
  // any list.
  ASSERT_TRUE(bad_key.init_pack_store(data_.path(), "not a key"));
  EXPECT_FALSE(bad_key.store()->key());
  EXPECT_FALSE(bad_key.store()->catalogue());
  // Nothing was touched.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(art()), fs::directory_iterator()),
            std::vector<fs::path>{art() / "list"});
}

TEST_F(PackStoreTest, FileReadiness) {
  auto store = open({"/3d/dog-pug/model.glb"});
  const PackFile stored{"coats/a.webp", digest_of('a'), 8};
  EXPECT_FALSE(pack_file_ready(*store, "dog-pug", stored));  // missing
  store_file(digest_of('a'), 8);
  EXPECT_TRUE(pack_file_ready(*store, "dog-pug", stored));
  EXPECT_FALSE(pack_file_ready(*store, "dog-pug", {"coats/a.webp", digest_of('a'), 9}));  // short
  EXPECT_FALSE(pack_file_ready(*store, "dog-pug", {"coats/a.webp", digest_of('a'), 7}));  // long

  // A link is never a stored file, even to a regular file of the listed length: a link planted
  // in the store would serve whatever it points at. To a directory, or dangling, neither.
  std::ofstream(data_.path() / "target", std::ios::binary) << std::string(5, 'y');
  fs::create_symlink(data_.path() / "target", art() / "files" / digest_of('b'));
  // 5 is the target's real length, so a check that followed the link would wrongly answer true.
  EXPECT_FALSE(pack_file_ready(*store, "dog-pug", {"b", digest_of('b'), 5}));
  EXPECT_FALSE(pack_file_ready(*store, "dog-pug", {"b", digest_of('b'), 4}));
  fs::create_symlink(data_.path(), art() / "files" / digest_of('c'));
  // A small directory often reports a size of 4096, so a check of the size alone could take it for
  // a file.
  EXPECT_FALSE(pack_file_ready(*store, "dog-pug", {"c", digest_of('c'), 4096}));
  fs::create_symlink(data_.path() / "gone", art() / "files" / digest_of('d'));
  EXPECT_FALSE(pack_file_ready(*store, "dog-pug", {"d", digest_of('d'), 1}));
  fs::create_directory(art() / "files" / digest_of('e'));
  EXPECT_FALSE(pack_file_ready(*store, "dog-pug", {"e", digest_of('e'), 4096}));

  // A built-in file of that pet needs nothing stored; another pet's path does not count.
  EXPECT_TRUE(pack_file_ready(*store, "dog-pug", {"model.glb", digest_of('f'), 3}));
  // The pet's id is part of the built-in path, so the pug's model.glb does not serve the beagle.
  // Digest 'f' is never stored, which leaves the built-in name as the only way to be ready.
  EXPECT_FALSE(pack_file_ready(*store, "dog-beagle", {"model.glb", digest_of('f'), 3}));
}

// design_ready looks at a design's own files only, while pack_design_ready also asks for the pet's
// base files.
TEST_F(PackStoreTest, DesignReadiness) {
  json pet = simple_pet();
  store_list(list_body({{"dog-pug", pet}}));
  auto store = open();
  auto list = store->catalogue();
  ASSERT_TRUE(list);
  EXPECT_TRUE(design_ready(*store, *list, "dog-pug", "plain"));        // no files of its own
  EXPECT_FALSE(pack_design_ready(*store, *list, "dog-pug", "plain"));  // base missing
  EXPECT_FALSE(design_ready(*store, *list, "dog-pug", "tan"));
  EXPECT_FALSE(design_ready(*store, *list, "dog-pug", "black"));
  // An unlisted pet is not ready, even for a design name that needs no files elsewhere.
  EXPECT_FALSE(design_ready(*store, *list, "dog-beagle", "plain"));

  // These two are the pet's whole base, so "plain" becomes ready while "tan" still waits for its
  // coat, digest '3'.
  store_file(digest_of('1'), 10);
  store_file(digest_of('2'), 20);
  EXPECT_TRUE(pack_design_ready(*store, *list, "dog-pug", "plain"));  // as soon as base is
  EXPECT_FALSE(pack_design_ready(*store, *list, "dog-pug", "tan"));
  store_file(digest_of('3'), 30);
  EXPECT_TRUE(pack_design_ready(*store, *list, "dog-pug", "tan"));
  EXPECT_FALSE(pack_design_ready(*store, *list, "dog-pug", "black"));
  EXPECT_FALSE(pack_design_ready(*store, *list, "dog-beagle", "tan"));
}

TEST_F(PackStoreTest, AListedPetNeedsBaseAndFirstDesignAndNeverFallsBackToBuiltIns) {
  store_list(list_body({{"dog-pug", simple_pet()}}));
  // Even a built-in design list does not rescue a listed pet.
  auto store = open({"/3d/dog-pug/designs.json", "/3d/dog-beagle/designs.json"});
  auto list = store->catalogue();
  ASSERT_TRUE(list);
  store_file(digest_of('3'), 30);  // the first design's file
  store_file(digest_of('2'), 20);  // the model; designs.json is built in for this pet
  EXPECT_TRUE(pack_ready_or_embedded(*store, list.get(), "dog-pug"));
  // The base is now incomplete. The built-in designs.json alone would give true for an unlisted
  // pet, so this shows that being listed decides which rule applies.
  fs::remove(art() / "files" / digest_of('2'));
  EXPECT_FALSE(pack_ready_or_embedded(*store, list.get(), "dog-pug"));
  store_file(digest_of('2'), 20);
  fs::remove(art() / "files" / digest_of('3'));
  EXPECT_FALSE(pack_ready_or_embedded(*store, list.get(), "dog-pug"));

  // Unlisted pets answer by the built-in design list alone.
  EXPECT_TRUE(pack_ready_or_embedded(*store, list.get(), "dog-beagle"));
  EXPECT_FALSE(pack_ready_or_embedded(*store, list.get(), "dog-corgi"));
  // Without a list every pet is treated as unlisted, so the pug is ready again although its coat
  // file is still gone.
  EXPECT_TRUE(pack_ready_or_embedded(*store, nullptr, "dog-pug"));
  EXPECT_FALSE(pack_ready_or_embedded(*store, nullptr, "dog-corgi"));
}

// Leading slashes are stripped and only paths that then begin with "3d/" stay. "/web/3d/d" has the
// folder in the wrong place and "/3dx/e" only resembles it, so the six entries, one of them
// repeated, leave three names.
TEST_F(PackStoreTest, KeepsOnlyBuiltInNamesUnder3d) {
  auto store =
      open({"/3d/a/x.glb", "//3d/b/y.glb", "3d/c/z.glb", "/web/3d/d", "/3dx/e", "/3d/a/x.glb"});
  EXPECT_EQ(std::vector<std::string>(store->names().begin(), store->names().end()),
            (std::vector<std::string>{"3d/a/x.glb", "3d/b/y.glb", "3d/c/z.glb"}));
}

TEST_F(PackStoreTest, TheFirstSetUpWins) {
  store_list(list_body({{"dog-pug", simple_pet()}}));
  store_simple_pet();
  PackState state;
  ASSERT_TRUE(
      state.init_pack_store_with_names(data_.path(), key_text(), {"/3d/cat-biscuit/a.glb"}));
  auto first = state.store();
  bw::test::TempDir elsewhere;
  // Both later set-ups return false and change nothing, although their directory and key are
  // usable; the state keeps the same store object.
  EXPECT_FALSE(state.init_pack_store(elsewhere.path(), key_text()));
  EXPECT_FALSE(state.init_pack_store_with_names(elsewhere.path(), key_text(), {}));
  EXPECT_EQ(state.store(), first);
  EXPECT_EQ(first->directory(), art());
  EXPECT_TRUE(first->names().contains("3d/cat-biscuit/a.glb"));
  EXPECT_TRUE(state.installed("dog-pug"));
}

TEST_F(PackStoreTest, ReplacingTheCatalogueLeavesReadersTheirCopy) {
  store_list(list_body({{"dog-pug", simple_pet()}}, 1));
  auto store = open();
  // Replacing the catalogue swaps a shared pointer and does not alter the list behind it, so this
  // copy keeps serial 1 and its pet after the swap.
  auto held = store->catalogue();
  ASSERT_TRUE(held);
  auto newer = std::make_shared<const PackList>(PackList{.n = 2, .t = 1, .pets = {}});
  store->replace_catalogue(newer);
  EXPECT_EQ(store->catalogue(), newer);
  EXPECT_EQ(held->n, 1u);
  EXPECT_TRUE(held->pets.contains("dog-pug"));
  store->replace_catalogue(nullptr);  // never cleared
  EXPECT_EQ(store->catalogue(), newer);
  // The callback gets the current list as a plain pointer, and its result is handed back to the
  // caller.
  EXPECT_EQ(store->with_catalogue([](const PackList* l) { return l->n; }), 2u);
}

}  // namespace
}  // namespace bw::packs

namespace bw::packs {
namespace {

TEST(ShippedPackListKey, IsAnEd25519PublicKey) {
  const std::string key = core::shipped().pack_list_key;
  // An empty key is a permitted build setting, so the test is skipped instead of failing.
  if (key.empty()) GTEST_SKIP() << "this build directory was configured without BW_PACK_LIST_KEY";
  EXPECT_TRUE(parse_pack_list_key(key)) << key;
}

}  // namespace
}  // namespace bw::packs
