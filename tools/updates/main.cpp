// brindlewick-updates: the maker's update tool.
//   brindlewick-updates new-key KEYFILE          a new key; prints its public key text
//   brindlewick-updates public-key KEYFILE       prints the public key text
//   brindlewick-updates release KEYFILE PACKAGE VERSION URL OUTDIR [--legacy]
//       signs PACKAGE as release VERSION for this machine and writes OUTDIR/manifest.json
//       (served by the update endpoints) and OUTDIR/<file name>.minisig
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "update_maker.h"
#include "updates/updater.h"

namespace fs = std::filesystem;
using namespace bw::tools::updates;

namespace {

// Returns 2, so a script can tell a wrong command line from a run that failed, which returns 1
// through fail().
int usage() {
  std::fprintf(
      stderr,
      "usage: brindlewick-updates new-key KEYFILE\n"
      "       brindlewick-updates public-key KEYFILE\n"
      "       brindlewick-updates release KEYFILE PACKAGE VERSION URL OUTDIR [--legacy]\n");
  return 2;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "brindlewick-updates: %s\n", text.c_str());
  return 1;
}

// The arguments arrive without the command word: key file, package, version, URL, output directory
// and the optional flag. The key, package and version are all checked before the first output is
// created.
int release(const std::vector<std::string>& args) {
  if (args.size() != 5 && !(args.size() == 6 && args[5] == "--legacy")) return usage();
  auto key = read_update_key_file(args[0]);
  if (!key) return fail(key.error());
  std::ifstream in(args[1], std::ios::binary);
  if (!in) return fail(args[1] + ": cannot be read");
  // The whole package is held in memory, because signing takes it as one block and the manifest
  // gives its size.
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string package = bytes.str();
  if (!bw::updates::parse_semver(args[2]))
    return fail(args[2] + ": not a version (MAJOR.MINOR.PATCH)");
  // The name comes from the version and the build's architecture, not from PACKAGE; it also goes
  // into the trusted comment, so the signature covers it.
  const std::string name = release_file_name(args[2], bw::updates::build_arch());
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Five arguments mean no --legacy, so the package is prehashed; with the flag there are six and
  // its bytes are signed directly.
  const std::string sig =
      sign_update(*key, package, release_trusted_comment(static_cast<uint64_t>(now), name, args[2]),
                  args.size() == 5);
  const fs::path out = args[4];
  std::error_code ec;
  // The error code is not looked at here: if the directory is missing, the streams below fail to
  // open and that is reported.
  fs::create_directories(out, ec);
  std::ofstream minisig(out / (name + ".minisig"), std::ios::binary);
  minisig << sig;
  std::ofstream manifest(out / "manifest.json", std::ios::binary);
  manifest << update_manifest(args[2], args[3], sig, package.size()).dump();
  if (!minisig || !manifest) return fail(out.string() + ": cannot be written");
  std::printf("%s\n", name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return fail("libsodium cannot start");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string command = args.front();
  // With the command removed, args[0] is the key file for every command.
  args.erase(args.begin());
  if (command == "new-key" && args.size() == 1) {
    UpdateKey key = generate_update_key();
    // The key is stored before its public text is printed, so no public key is shown for a key
    // that could not be saved.
    if (auto written = write_update_key_file(args[0], key); !written) return fail(written.error());
    std::printf("%s\n", update_public_key_text(key).c_str());
    return 0;
  }
  if (command == "public-key" && args.size() == 1) {
    auto key = read_update_key_file(args[0]);
    if (!key) return fail(key.error());
    std::printf("%s\n", update_public_key_text(*key).c_str());
    return 0;
  }
  if (command == "release") return release(args);
  return usage();
}
