// brindlewick-packs: the maker's pack tool.
//
//   brindlewick-packs new-key KEY_FILE
//       creates a signing key (mode 0600, never over an existing file) and prints its public
//       half, the value of the build setting BW_PACK_LIST_KEY
//   brindlewick-packs public-key KEY_FILE
//       prints the public half of an existing key
//   brindlewick-packs build --key KEY_FILE [--serial N] [--time T] PACK_DIR OUT_DIR
//       writes the signed list and the content-addressed files of PACK_DIR into OUT_DIR;
//       the serial and time default to the current time in seconds
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack_maker.h"
#include "packs/pack_list.h"

namespace {

using namespace bw::tools::packs;

int usage() {
  std::fputs(
      "usage: brindlewick-packs new-key KEY_FILE\n"
      "       brindlewick-packs public-key KEY_FILE\n"
      "       brindlewick-packs build --key KEY_FILE [--serial N] [--time T] PACK_DIR OUT_DIR\n",
      stderr);
  return 2;
}

std::optional<uint64_t> parse_serial(std::string_view text) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 1 ||
      v > bw::packs::PACK_MAX_SERIAL)
    return std::nullopt;
  return v;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "brindlewick-packs: %s\n", text.c_str());
  return 1;
}

int build(const std::vector<std::string_view>& args) {
  std::optional<std::string> key_file;
  auto now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
  ReleaseOptions options{now, now};
  std::vector<std::string> dirs;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if ((a == "--key" || a == "--serial" || a == "--time") && i + 1 < args.size()) {
      std::string_view v = args[++i];
      if (a == "--key") {
        key_file = std::string(v);
        continue;
      }
      auto n = parse_serial(v);
      if (!n) return fail(std::string(a) + " needs a whole number from 1 to 2^53-1");
      (a == "--serial" ? options.serial : options.time) = *n;
    } else if (a.starts_with("--")) {
      return usage();
    } else {
      dirs.emplace_back(a);
    }
  }
  if (!key_file || dirs.size() != 2) return usage();
  auto key = read_key_file(*key_file);
  if (!key) return fail(key.error());
  auto summary = write_pack_release(dirs[0], *key, options, dirs[1]);
  if (!summary) return fail(summary.error());
  std::printf("wrote %zu pets, %zu files (%llu bytes), serial %llu, into %s\n", summary->pets,
              summary->files, static_cast<unsigned long long>(summary->bytes),
              static_cast<unsigned long long>(options.serial), dirs[1].c_str());
  std::printf("public key: %s\n", public_key_base64(*key).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string_view command = args[0];
  args.erase(args.begin());
  if (command == "new-key" && args.size() == 1) {
    SigningKey key = generate_key();
    if (auto written = write_key_file(std::string(args[0]), key); !written)
      return fail(written.error());
    std::printf("%s\n", public_key_base64(key).c_str());
    return 0;
  }
  if (command == "public-key" && args.size() == 1) {
    auto key = read_key_file(std::string(args[0]));
    if (!key) return fail(key.error());
    std::printf("%s\n", public_key_base64(*key).c_str());
    return 0;
  }
  if (command == "build") return build(args);
  return usage();
}
