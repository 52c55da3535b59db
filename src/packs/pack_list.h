// The signed pack list: what may be downloaded, under which path each file is served and
// what its bytes hash to. The file is a base64url Ed25519 signature line, a newline, and the
// signed JSON body; it is trusted only whole.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace bw::packs {

inline constexpr size_t PACK_LIST_MAX_BYTES = 4 * 1024 * 1024;
inline constexpr size_t PACK_MAX_PETS = 512;
inline constexpr size_t PACK_MAX_DESIGNS = 64;
inline constexpr size_t PACK_MAX_PATHS = 2000;
inline constexpr size_t PACK_PATH_MAX_BYTES = 200;
inline constexpr size_t PACK_SEGMENT_MAX_BYTES = 96;
inline constexpr uint64_t PACK_FILE_MAX_BYTES = uint64_t{1} << 30;
inline constexpr uint64_t PACK_MAX_SERIAL = (uint64_t{1} << 53) - 1;  // for "v", "n" and "t"
inline constexpr size_t PACK_MAX_DESIGN_NAME_BYTES = 64;
inline constexpr size_t PET_ID_MAX_BYTES = 16;
inline constexpr std::string_view BUILTIN_PET = "cat-biscuit";

// A 32-byte Ed25519 public key.
using PackListKey = std::array<unsigned char, 32>;

struct PackFile {
  std::string path;
  std::string sha256;  // 64 lower-case hex characters; also the stored file's name
  uint64_t size = 0;
  bool operator==(const PackFile&) const = default;
};

struct PackDesign {
  std::string name;
  std::vector<PackFile> files;
  bool operator==(const PackDesign&) const = default;
};

struct PackEntry {
  std::vector<PackFile> base;
  std::vector<PackDesign> designs;  // 1 to 64, in list order
  std::string first;
  bool operator==(const PackEntry&) const = default;
};

// Immutable once built; holders share it by reference counting.
struct PackList {
  uint64_t n = 0;
  uint64_t t = 0;
  std::map<std::string, PackEntry, std::less<>> pets;
  bool operator==(const PackList&) const = default;
};

enum class PackListError { Form, Signature, Version, Content, Older };

std::string_view to_string(PackListError error);

// Verifies the whole file with `key` and refuses a serial below `floor`.
std::expected<PackList, PackListError> verify_signed_pack_list(std::string_view bytes,
                                                               const PackListKey& key,
                                                               uint64_t floor);

// URL-safe base64 with optional trailing "=" padding; spare bits must be zero.
std::optional<std::string> base64url_decode(std::string_view text);

// The body's rules for "n", "t", "pets" and everything below (after "v" was found to be 1).
std::optional<PackList> parse_pack_list(const util::Json& body);

// One file list: [[path, sha256, size], ...].
std::optional<std::vector<PackFile>> parse_pack_files(const util::Json& value);

// 1 to 16 bytes of "a"-"z", "0"-"9" and "-", not beginning with "-".
bool is_pet_id(std::string_view text);

// The key in standard base64 (the build setting's form); nullopt unless it is 32 bytes.
std::optional<PackListKey> parse_pack_list_key(std::string_view base64);

}  // namespace bw::packs
