// The maker's side of the packs: signing keys, and a pack release (the signed list and the
// content-addressed files) written from a pack directory.
//
// Pack directory: one folder per pet, named by its pet id. Every file under a pet's folder is
// one of its pack files, served under its path relative to the folder; "pack.json" in the
// folder names the designs and is not itself a pack file:
//   {"first": "tan", "designs": [["tan", ["coats/tan.webp"]], ["black", []]]}
// Files that no design names are the pet's base files ("designs.json" must be one of them).
//
// Release directory: "list" (the signed list) and one file per digest, named by it: what the
// download host serves under "/packs/".
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace bw::tools::packs {

// An Ed25519 signing key, kept as its 32-byte seed.
struct SigningKey {
  std::array<unsigned char, 32> seed{};
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};
};

// A fresh key from the system's random source.
SigningKey generate_key();
SigningKey key_from_seed(const std::array<unsigned char, 32>& seed);

// The key file holds the seed in standard base64 on one line. It is created with mode 0600
// and never replaces an existing file.
std::expected<void, std::string> write_key_file(const std::filesystem::path& path,
                                                const SigningKey& key);
std::expected<SigningKey, std::string> read_key_file(const std::filesystem::path& path);

// The public key in standard base64: the value of the build setting BW_PACK_LIST_KEY.
std::string public_key_base64(const SigningKey& key);

// The signed list file: the base64url signature of `body`, a newline, then `body`.
std::string sign_pack_list(std::string_view body, const SigningKey& key);

struct ReleaseOptions {
  uint64_t serial = 1;  // "n"
  uint64_t time = 1;    // "t"
};

struct ReleaseSummary {
  size_t pets = 0;
  size_t files = 0;  // distinct digests written
  uint64_t bytes = 0;
};

// Reads `pack_dir`, writes the release into `out_dir` (created when missing). The list is
// verified with the key's public half before anything is written.
std::expected<ReleaseSummary, std::string> write_pack_release(const std::filesystem::path& pack_dir,
                                                              const SigningKey& key,
                                                              const ReleaseOptions& options,
                                                              const std::filesystem::path& out_dir);

}  // namespace bw::tools::packs
