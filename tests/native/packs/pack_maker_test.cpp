// The maker's tool: key files, and pack releases that the program's own store adopts.
#include "pack_maker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "packs/pack_store.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "util/files.h"
#include "util/json.h"

namespace bw::tools::packs {
namespace {

namespace fs = std::filesystem;
using bw::packs::PackFile;

// Parent folders are made first because an ofstream does not create them. Binary mode keeps the
// bytes exact, so the digests and sizes computed from the same text match the file. An existing
// file is truncated, which lets a refusal case replace a pack.json. The stream is a temporary, so
// it is flushed and closed before the function returns.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Two pets; the pug and the bat share one picture's bytes.
void make_pack_dir(const fs::path& dir) {
  write(dir / "dog-pug/designs.json", R"({"designs":[]})");
  write(dir / "dog-pug/dog.glb", "pug model");
  write(dir / "dog-pug/coats/tan.webp", "tan coat");
  write(dir / "dog-pug/coats/black.webp", "shared picture");
  write(
      dir / "dog-pug/pack.json",
      R"({"first":"tan","designs":[["tan",["coats/tan.webp"]],["black",["coats/black.webp"]],["plain",[]]]})");
  write(dir / "bat-night/designs.json", R"({"designs":[{"id":"a","name":"A"}]})");
  write(dir / "bat-night/bat.glb", "bat model");
  // No design in this pet's pack.json names this file, so it counts as a base file: the release
  // lists three for the bat, designs.json, bat.glb and fur.webp.
  write(dir / "bat-night/fur.webp", "shared picture");
  write(dir / "bat-night/pack.json", R"({"first":"painted","designs":[["painted",[]]]})");
}

// Runs the tool through the shell; its exit status and standard output.
std::pair<int, std::string> run_tool(const std::string& args) {
  // Standard error is dropped so that the captured text holds nothing but standard output and can
  // be compared exactly with the key line.
  std::string command = std::string(BW_PACKS_TOOL) + " " + args + " 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose waits for the tool and returns a wait status, not an exit code, so it has to be
  // unpacked. A tool ended by a signal gives -1, like a failed popen, and so cannot pass for a
  // success.
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Goes the whole way from a new key to an installed pet: the tool makes the key and the release,
// the files are laid out by hand as the store expects them, and PackState then reads them with the
// printed public key.
TEST(PackTool, AReleaseItWritesVerifiesAndIsAdoptedAtStartOffline) {
  bw::test::TempDir tmp;
  const fs::path key = tmp.path() / "maker.key";
  auto [rc, printed] = run_tool("new-key " + key.string());
  ASSERT_EQ(rc, 0);
  std::string public_key = printed.substr(0, printed.find('\n'));
  // A 32-byte key in base64 is 44 characters: eleven groups of four, the last one padded.
  ASSERT_EQ(public_key.size(), 44u);
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(run_tool("public-key " + key.string()), std::make_pair(0, public_key + "\n"));
  EXPECT_NE(run_tool("new-key " + key.string()).first, 0) << "an existing key is never replaced";
  // The refused command must also have left the old key in place, so the file still gives the
  // first public key.
  EXPECT_EQ(run_tool("public-key " + key.string()).second, public_key + "\n");

  make_pack_dir(tmp.path() / "packs");
  const fs::path out = tmp.path() / "release";
  auto built = run_tool("build --key " + key.string() + " --serial 5 --time 6 " +
                        (tmp.path() / "packs").string() + " " + out.string());
  ASSERT_EQ(built.first, 0) << built.second;

  // What a finished download leaves in the data directory: the list and the stored files.
  const fs::path data = tmp.path() / "data";
  // The release is one flat folder, while the store wants the list in art and the digest-named
  // files in art/files, hence the two separate copies.
  fs::create_directories(data / "art" / "files");
  fs::copy_file(out / "list", data / "art" / "list");
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().filename() != "list")
      fs::copy_file(e.path(), data / "art" / "files" / e.path().filename());

  bw::packs::PackState state;
  // The set of built-in names is empty, so a pet can count as installed only through the copied
  // files.
  ASSERT_TRUE(state.init_pack_store_with_names(data, public_key, {}));
  auto store = state.store();
  auto list = store->catalogue();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->n, 5u);
  EXPECT_EQ(list->t, 6u);
  EXPECT_TRUE(state.installed("dog-pug"));
  EXPECT_TRUE(state.installed("bat-night"));
  for (const char* design : {"tan", "black", "plain"})
    EXPECT_TRUE(bw::packs::pack_design_ready(*store, *list, "dog-pug", design)) << design;

  // A store that misses one file no longer counts the pet as installed.
  fs::remove(data / "art" / "files" / test::sha256_hex("pug model"));
  // The same state answered true before the removal, so installed looks at the disk again instead
  // of remembering its answer. The model is a base file, which the pet needs whatever its design.
  EXPECT_FALSE(state.installed("dog-pug"));
}

TEST(PackTool, ListsBaseAndDesignFilesByDigestAndWritesEachDigestOnce) {
  bw::test::TempDir tmp;
  make_pack_dir(tmp.path() / "packs");
  SigningKey key = generate_key();
  auto summary =
      write_pack_release(tmp.path() / "packs", key, {.serial = 3, .time = 4}, tmp.path() / "out");
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->pets, 2u);
  EXPECT_EQ(summary->files, 6u);  // seven files, one picture shared

  auto bytes = util::read_file(tmp.path() / "out" / "list");
  ASSERT_TRUE(bytes);
  // The last argument equals the list's own serial, so a list with exactly that number must still
  // be accepted.
  auto list = bw::packs::verify_signed_pack_list(*bytes, key.public_key, 3);
  ASSERT_TRUE(list);
  // Builds the expected entry: a path relative to the pet's folder, the digest of the content and
  // its length, such as 9 for "pug model".
  const auto f = [](const char* path, const std::string& content) {
    return PackFile{path, test::sha256_hex(content), content.size()};
  };
  const auto& pug = list->pets.at("dog-pug");
  EXPECT_EQ(pug.first, "tan");
  // The base is what no design claims, so the two coats are absent, and so is pack.json. Comparing
  // vectors also fixes the order of the entries.
  EXPECT_EQ(pug.base, (std::vector<PackFile>{f("designs.json", R"({"designs":[]})"),
                                             f("dog.glb", "pug model")}));
  ASSERT_EQ(pug.designs.size(), 3u);
  EXPECT_EQ(pug.designs[0].name, "tan");
  EXPECT_EQ(pug.designs[0].files, (std::vector<PackFile>{f("coats/tan.webp", "tan coat")}));
  EXPECT_EQ(pug.designs[1].files, (std::vector<PackFile>{f("coats/black.webp", "shared picture")}));
  EXPECT_TRUE(pug.designs[2].files.empty());
  const auto& bat = list->pets.at("bat-night");
  EXPECT_EQ(bat.base.size(), 3u);
  for (const char* content : {"pug model", "tan coat", "shared picture", "bat model"})
    EXPECT_EQ(util::read_file(tmp.path() / "out" / test::sha256_hex(content)), content);
}

// Each case spoils one thing in a good directory. The release must then fail with an error that
// names the pet's folder, and no list may be written.
TEST(PackTool, RefusesPackDirectoriesTheListCouldNotCarry) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    // Text that the error message must contain.
    const char* names;
  };
  const Case cases[] = {
      {"a design names a missing file",
       [](const fs::path& d) {
         write(d / "dog-pug/pack.json", R"({"first":"tan","designs":[["tan",["nope.webp"]]]})");
       },
       "dog-pug"},
      {"no designs.json", [](const fs::path& d) { fs::remove(d / "bat-night/designs.json"); },
       "bat-night"},
      {"no pack.json", [](const fs::path& d) { fs::remove(d / "bat-night/pack.json"); },
       "bat-night"},
      {"first names no design",
       [](const fs::path& d) {
         // The only design here is "painted", so "x" points at nothing.
         write(d / "bat-night/pack.json", R"({"first":"x","designs":[["painted",[]]]})");
       },
       "bat-night"},
      {"a pet id the list refuses", [](const fs::path& d) { fs::create_directories(d / "Dog"); },
       "Dog"},
      {"the built-in cat", [](const fs::path& d) { fs::create_directories(d / "cat-biscuit"); },
       "cat-biscuit"},
      {"a bad path", [](const fs::path& d) { write(d / "dog-pug/.hidden", "x"); }, "dog-pug"},
      {"an empty file", [](const fs::path& d) { write(d / "dog-pug/empty.bin", ""); }, "dog-pug"},
  };
  SigningKey key = generate_key();
  for (const auto& c : cases) {
    // A new directory for each case keeps one case's damage out of the next.
    bw::test::TempDir tmp;
    make_pack_dir(tmp.path() / "packs");
    c.change(tmp.path() / "packs");
    auto r = write_pack_release(tmp.path() / "packs", key, {}, tmp.path() / "out");
    // This has to stop the test, since the next line reads the error, which exists only after a
    // failure.
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.names), std::string::npos) << c.what << ": " << r.error();
    EXPECT_FALSE(fs::exists(tmp.path() / "out" / "list")) << c.what;
  }
}

TEST(PackTool, KeyFilesRoundTrip) {
  bw::test::TempDir tmp;
  SigningKey key = generate_key();
  ASSERT_TRUE(write_key_file(tmp.path() / "k", key));
  auto back = read_key_file(tmp.path() / "k");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->public_key, key.public_key);
  EXPECT_EQ(public_key_base64(*back), public_key_base64(key));
  // The path is taken, so even a valid new key must be refused.
  EXPECT_FALSE(write_key_file(tmp.path() / "k", generate_key()));
  write(tmp.path() / "bad", "short\n");
  EXPECT_FALSE(read_key_file(tmp.path() / "bad"));
}

}  // namespace
}  // namespace bw::tools::packs
