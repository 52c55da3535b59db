// Serving pack files to the pages: built-in files first, then the stored files the current list
// names, as streams, and never a stored file of the wrong length.
#include "packs/pack_assets.h"

#include <brotli/encode.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "packs/pack_list_support.h"
#include "packs/pack_store.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace bw::packs {
namespace {

namespace fs = std::filesystem;
using namespace bw::packs::testing;

// A small built-in table: the built-in cat's model and one page.
class BuiltIn {
 public:
  BuiltIn() {
    add("/3d/cat-biscuit/cat.glb", "built-in cat model");
    add("/3d/dog-pug/designs.json", "built-in pug designs");
    add("/stage.html", "<p>stage</p>");
    for (size_t i = 0; i < keys_.size(); ++i)
      rows_.push_back({.key = keys_[i],
                       .stored = stored_[i],
                       .size = sizes_[i],
                       .digest = {},
                       .inline_digests = {},
                       .style_name_ends = {}});
  }
  std::shared_ptr<assets::EmbeddedAssets> provider() const {
    return std::make_shared<assets::EmbeddedAssets>(rows_, "default-src 'self'",
                                                    [] { return std::string("n"); });
  }

 private:
  void add(std::string key, const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    size_t n = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          text.size(), reinterpret_cast<const uint8_t*>(text.data()), &n,
                          out.data());
    out.resize(n);
    keys_.push_back(std::move(key));
    stored_.push_back(std::move(out));
    sizes_.push_back(text.size());
  }
  std::vector<std::string> keys_;
  std::vector<std::vector<unsigned char>> stored_;
  std::vector<uint64_t> sizes_;
  std::vector<assets::EmbeddedFile> rows_;
};

// Whether the pack thread's wait was ended: a waiter started now returns at once when the
// wake flag is set, and only after the whole wait when it is not.
class WakeWatch {
 public:
  explicit WakeWatch(PackState& state) : state_(state) {}
  bool woken() {
    const auto start = std::chrono::steady_clock::now();
    state_.picks().wait(std::chrono::seconds(30));
    return std::chrono::steady_clock::now() - start < std::chrono::seconds(20);
  }

 private:
  PackState& state_;
};

class PackAssetsTest : public ::testing::Test {
 protected:
  fs::path art() const { return data_.path() / "art"; }
  // File `d` is `d` repeated: its length is fixed per letter, as the lists below give it.
  static uint64_t size_of(char d) {
    switch (d) {
      case '1':
      case '4':
        return 10;
      case '2':
      case '5':
        return 20;
      case '3':
      case '6':
        return 30;
      default:
        return static_cast<uint64_t>(d - '0');
    }
  }
  static std::string bytes_of(char d) { return std::string(size_of(d), d); }
  static std::string real_digest(char d) { return test::sha256_hex(bytes_of(d)); }
  // `pets` with each stand-in digest (one letter 64 times) made the real digest of its file.
  static json with_real_digests(json value) {
    if (value.is_string()) {
      const std::string text = value;
      if (text.size() == 64 && text == digest_of(text[0])) return real_digest(text[0]);
    }
    if (value.is_structured())
      for (auto& v : value) v = with_real_digests(v);
    return value;
  }
  fs::path stored(char d) const { return art() / "files" / real_digest(d); }
  void store_list(const json& pets) {
    fs::create_directories(art());
    ASSERT_TRUE(
        util::write_file_atomic(art() / "list", signer_.sign(list_body(with_real_digests(pets)))));
  }
  void store_file(char d, uint64_t size) {
    fs::create_directories(art() / "files");
    std::ofstream(stored(d), std::ios::binary) << std::string(size, d);
  }
  core::Config config() const {
    core::Config c;
    c.data_dir = data_.path();
    c.pack_list_key = tools::packs::public_key_base64(signer_.key);
    return c;
  }
  std::shared_ptr<PackAssets> setup() {
    return pack_assets_setup(builtin_.provider(), state_, config(), "default-src 'self'");
  }
  static std::optional<platform::FileBody> file_of(const std::optional<platform::Asset>& a) {
    if (!a) return std::nullopt;
    if (auto* f = std::get_if<platform::FileBody>(&a->body)) return *f;
    return std::nullopt;
  }
  static std::optional<std::string> text_of(const std::optional<platform::Asset>& a) {
    if (!a) return std::nullopt;
    if (auto* t = std::get_if<std::string>(&a->body)) return *t;
    return std::nullopt;
  }

  bw::test::TempDir data_;
  Signer signer_;
  BuiltIn builtin_;
  PackState state_;
};

TEST_F(PackAssetsTest, SetUpAdoptsTheStoredListWithTheBuiltInNames) {
  store_list({{"dog-beagle", simple_pet('1')}});
  auto assets = setup();
  auto store = state_.store();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->directory(), art());
  ASSERT_TRUE(store->catalogue());
  EXPECT_TRUE(store->catalogue()->pets.contains("dog-beagle"));
  EXPECT_EQ(store->names(), (std::set<std::string, std::less<>>{"3d/cat-biscuit/cat.glb",
                                                                "3d/dog-pug/designs.json"}));
}

TEST_F(PackAssetsTest, ServesListedStoredFilesAsStreamsUnderTheirPetFolder) {
  json beagle = simple_pet('1');
  beagle["base"].push_back(file("models/deep/path.glb", digest_of('9'), 9));
  store_list({{"dog-beagle", beagle}});
  auto assets = setup();

  // Before the file is stored: nothing.
  EXPECT_FALSE(assets->get("/3d/dog-beagle/designs.json"));
  store_file('1', 10);
  store_file('2', 20);
  store_file('9', 9);

  struct Case {
    std::string key;
    std::optional<char> digest;  // served file, or nothing
  };
  const Case cases[] = {
      {"/3d/dog-beagle/designs.json", '1'},
      {"3d/dog-beagle/designs.json", '1'},             // without the leading "/"
      {"//3d/dog-beagle/designs.json", std::nullopt},  // only one "/" is removed
      {"/3d/dog-beagle/model.glb", '2'},
      {"/3d/dog-beagle/models/deep/path.glb", '9'},
      {"/3d/dog-beagle/coats/tan.webp", std::nullopt},  // listed, not stored
      {"/3d/dog-beagle/", std::nullopt},
      {"/3d/dog-beagle", std::nullopt},  // ends right after the pet id
      {"/3d/dog-beagle/designs.json.x", std::nullopt},
      {"/3d/dog-boxer/designs.json", std::nullopt},  // a pet the list does not name
      {"/4d/dog-beagle/designs.json", std::nullopt},
      {"/3d/dog-beagle/DESIGNS.json", std::nullopt},
      {"/3d/dog-beagle/../dog-beagle/designs.json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto asset = assets->get(c.key);
    if (!c.digest) {
      EXPECT_FALSE(asset);
      continue;
    }
    auto body = file_of(asset);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->path, stored(*c.digest).string());
    EXPECT_EQ(body->size, fs::file_size(stored(*c.digest)));
    EXPECT_EQ(asset->csp, "default-src 'self'");
  }
  EXPECT_EQ(assets->get("/3d/dog-beagle/designs.json")->mime_type, "application/json");
  EXPECT_EQ(assets->get("/3d/dog-beagle/model.glb")->mime_type, "model/gltf-binary");
}

TEST_F(PackAssetsTest, AnyDesignsFileIsServedAndAStoredFileOfAnotherLengthNever) {
  store_list({{"dog-beagle", simple_pet('1')}});
  auto assets = setup();
  store_file('3', 30);  // the "tan" coat, whatever design the pet shows
  EXPECT_TRUE(file_of(assets->get("/3d/dog-beagle/coats/tan.webp")));
  fs::resize_file(stored('3'), 29);
  EXPECT_FALSE(assets->get("/3d/dog-beagle/coats/tan.webp"));
  fs::resize_file(stored('3'), 31);
  EXPECT_FALSE(assets->get("/3d/dog-beagle/coats/tan.webp"));
  fs::remove(stored('3'));
  fs::create_directory(stored('3'));
  EXPECT_FALSE(assets->get("/3d/dog-beagle/coats/tan.webp"));
  // A part file is never the file.
  fs::remove(stored('3'));
  std::ofstream(art() / "files" / (digest_of('3') + ".part")) << std::string(30, 'p');
  EXPECT_FALSE(assets->get("/3d/dog-beagle/coats/tan.webp"));
  // Nor is a link planted at its name, even to a file of the listed length outside the store.
  std::ofstream(art() / "outside", std::ios::binary) << std::string(30, 'o');
  fs::create_symlink(art() / "outside", stored('3'));
  EXPECT_FALSE(assets->get("/3d/dog-beagle/coats/tan.webp"));
}

// What a page would read from a served file body.
std::string body_bytes(const platform::FileBody& body) {
  EXPECT_TRUE(body.open);
  if (!body.open) return {};
  std::string out(body.size + 1, '\0');
  ssize_t n = ::pread(body.open->get(), out.data(), out.size(), 0);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

TEST_F(PackAssetsTest, AFileIsServedFromTheFileCheckedNotWhatIsPutAtItsNameAfter) {
  store_list({{"dog-beagle", simple_pet('1')}});
  auto assets = setup();
  store_file('1', 10);
  auto body = file_of(assets->get("/3d/dog-beagle/designs.json"));
  ASSERT_TRUE(body);
  // A link to a file outside, of the listed length, takes the name before the page reads.
  std::ofstream(art() / "outside", std::ios::binary) << std::string(10, 'o');
  fs::remove(stored('1'));
  fs::create_symlink(art() / "outside", stored('1'));
  EXPECT_EQ(body_bytes(*body), bytes_of('1'));
}

TEST_F(PackAssetsTest, AFileChangedAtTheSameLengthIsServedNowhereRemovedAndFetchedAgain) {
  // Two pets list the same bytes under two paths.
  json pug = simple_pet('4');
  pug["base"].push_back(file("shared.json", digest_of('1'), 10));
  store_list({{"dog-beagle", simple_pet('1')}, {"dog-boxer", pug}});
  auto assets = setup();
  store_file('1', 10);
  std::ofstream(stored('1'), std::ios::binary) << std::string(9, '1') << 'x';
  WakeWatch watch(state_);
  for (const char* key : {"/3d/dog-beagle/designs.json", "/3d/dog-boxer/shared.json"})
    EXPECT_FALSE(assets->get(key)) << key;
  EXPECT_FALSE(fs::exists(fs::symlink_status(stored('1'))));
  // The pack thread is woken: its wait ends at once.
  EXPECT_TRUE(watch.woken());
  EXPECT_FALSE(state_.installed("dog-beagle"));

  // Fetched again (as the pack thread would store it): served.
  store_file('1', 10);
  auto body = file_of(assets->get("/3d/dog-beagle/designs.json"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body_bytes(*body), bytes_of('1'));
}

TEST_F(PackAssetsTest, TheDigestIsCheckedOncePerFileAndAgainWhenTheFileChanges) {
  store_list({{"dog-beagle", simple_pet('1')}});
  auto assets = setup();
  store_file('1', 10);
  ASSERT_TRUE(assets->get("/3d/dog-beagle/designs.json"));
  struct stat before {};
  ASSERT_EQ(::stat(stored('1').c_str(), &before), 0);

  // Changed in place with its times put back: the same file as far as the check knows, so its
  // bytes are not read again (each request costs a status call, not a digest).
  auto rewrite = [&](char c, bool keep_times) {
    {
      std::fstream f(stored('1'), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(0);
      f.put(c);
    }
    if (keep_times) {
      const timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, stored('1').c_str(), times, 0), 0);
    }
  };
  rewrite('z', true);
  EXPECT_TRUE(assets->get("/3d/dog-beagle/designs.json"));
  // A new modification time makes it another file: checked, found bad, removed.
  rewrite('y', false);
  EXPECT_FALSE(assets->get("/3d/dog-beagle/designs.json"));
  EXPECT_FALSE(fs::exists(stored('1')));
}

TEST_F(PackAssetsTest, BuiltInFilesWinAndNeedNoStore) {
  // The pug's list names a designs.json of its own; the built-in one is served.
  store_list({{"dog-pug", simple_pet('1')}});
  store_file('1', 10);
  auto assets = setup();
  EXPECT_EQ(text_of(assets->get("/3d/dog-pug/designs.json")), "built-in pug designs");

  // No data directory: no store, built-in files still served, pack files never.
  PackState bare_state;
  PackState none_state;
  PackAssets bare(builtin_.provider(), bare_state, "p");
  auto none = pack_assets_setup(builtin_.provider(), none_state, core::Config{}, "p");
  for (PackAssets* a : {&bare, none.get()}) {
    EXPECT_EQ(text_of(a->get("/3d/cat-biscuit/cat.glb")), "built-in cat model");
    EXPECT_FALSE(a->get("/3d/dog-pug/model.glb"));
    EXPECT_FALSE(a->get("/nothing.html"));
  }
}

TEST_F(PackAssetsTest, ANewerCatalogueIsUsedAtTheNextRequest) {
  store_list({{"dog-beagle", simple_pet('1')}});
  auto assets = setup();
  store_file('1', 10);
  store_file('4', 10);
  EXPECT_EQ(file_of(assets->get("/3d/dog-beagle/designs.json"))->path, stored('1').string());
  // The pack thread replaces the list: the same path now names other bytes.
  auto list = verify_signed_pack_list(
      signer_.sign(list_body(with_real_digests({{"dog-beagle", simple_pet('4')}}), 2)),
      signer_.public_key(), 0);
  ASSERT_TRUE(list);
  state_.store()->replace_catalogue(std::make_shared<const PackList>(*list));
  EXPECT_EQ(file_of(assets->get("/3d/dog-beagle/designs.json"))->path, stored('4').string());
}

}  // namespace
}  // namespace bw::packs
