// Minisign key and signature files as the update manifests carry them (base64 of the whole
// file), and the check of a package's bytes against such a signature under a public key.
//
// A signature file is four lines: "untrusted comment: ...", the signature line (base64 of the
// algorithm "Ed" or "ED", an 8-byte key id and a 64-byte Ed25519 signature), "trusted comment:
// ..." and the global signature (base64 of 64 bytes, over the signature and the trusted
// comment). "Ed" signs the bytes themselves, "ED" their BLAKE2b-512 hash.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bw::updates {

using KeyId = std::array<uint8_t, 8>;

// Standard base64: trimmed of white space at both ends, a length that is a multiple of 4, "="
// only at the end of the last group and at most twice; the leftover bits are not checked.
std::optional<std::string> base64_decode(std::string_view text);

// The second line of a base64-encoded minisign file, which must be valid UTF-8.
std::optional<std::string> minisign_payload_line(std::string_view text);

// The key id of a base64 key or signature line: exactly `length` bytes beginning with one of
// `algorithms` (2 bytes each); the id is bytes 2 to 9.
std::optional<KeyId> decode_minisign_blob(std::string_view line, size_t length,
                                          std::span<const std::string_view> algorithms);

// The texts after "file:" of every tab-separated field that begins "file:", in order.
std::vector<std::string> trusted_comment_files(std::string_view fields);

// A public key: its id and its 32 Ed25519 bytes, from the base64 text of a key file.
struct MinisignKey {
  KeyId id{};
  std::array<uint8_t, 32> key{};
};
std::optional<MinisignKey> parse_minisign_key(std::string_view text);

// A signature file in its exact layout, its global signature checked under `key`.
struct MinisignSignature {
  bool prehashed = false;  // "ED"
  KeyId id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // after "trusted comment: "; covered by the global signature
};
// From the decoded file text. Fails on any other layout, another key id or a global signature
// that does not hold.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view file,
                                                          const MinisignKey& key);

// The value of the one tab-separated field of the trusted comment that begins `name` (such as
// "version:"); nullopt when there is none or more than one.
std::optional<std::string> trusted_field(std::string_view trusted_comment, std::string_view name);

// Whether `bytes` carry `signature` under `key` (the bytes or their BLAKE2b-512 hash).
bool minisign_verify_bytes(const MinisignSignature& signature, const MinisignKey& key,
                           std::string_view bytes);

}  // namespace bw::updates
