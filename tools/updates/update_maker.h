// The maker's side of the updates: minisign key pairs, signing a package with the trusted
// comment our updater checks, and the manifest an update endpoint serves.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace bw::tools::updates {

struct UpdateKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> seed{};
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};
};

UpdateKey generate_update_key();
UpdateKey update_key_from(const std::array<unsigned char, 8>& id,
                          const std::array<unsigned char, 32>& seed);

// The key file: base64 of the id and the seed on one line, created with mode 0600, never
// replacing an existing file.
std::expected<void, std::string> write_update_key_file(const std::filesystem::path& path,
                                                       const UpdateKey& key);
std::expected<UpdateKey, std::string> read_update_key_file(const std::filesystem::path& path);

// The public key as the program takes it (one of BW_UPDATE_KEYS): base64 of a minisign
// public-key file.
std::string update_public_key_text(const UpdateKey& key);

std::string base64(std::string_view bytes);

// The signed file's name for a release: "brindlewick_<version>_linux_<arch>".
std::string release_file_name(std::string_view version, std::string_view arch);

// A minisign signature file (its text, not yet base64) of `bytes`: "ED" signs their BLAKE2b-512
// hash, "Ed" (legacy) the bytes themselves. The trusted comment is given whole.
std::string sign_update(const UpdateKey& key, std::string_view bytes,
                        std::string_view trusted_comment, bool prehashed = true);

// The trusted comment of a release: "timestamp:<t>\tfile:<name>\tversion:<v>".
std::string release_trusted_comment(uint64_t timestamp, std::string_view file,
                                    std::string_view version);

// The manifest an endpoint serves for a release.
nlohmann::json update_manifest(std::string_view version, std::string_view url,
                               std::string_view signature_file, uint64_t size);

}  // namespace bw::tools::updates
