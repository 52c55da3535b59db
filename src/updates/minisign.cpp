/*
 * Decodes minisign public keys and signature files and checks signatures with libsodium. A key is
 * parsed first, because parsing a signature needs it: the key id must match and the signature over
 * the trusted comment must verify before a MinisignSignature is returned. minisign_verify_bytes
 * then checks the actual data against that result, and trusted_field and trusted_comment_files
 * read the comment's tab-separated fields. Malformed input gives nullopt or false, not an
 * exception.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>

#include "util/utf8.h"

namespace bw::updates {

namespace {

constexpr std::string_view UNTRUSTED = "untrusted comment: ";
constexpr std::string_view TRUSTED = "trusted comment: ";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Empty pieces are kept, so "a\n" gives "a" and "", and there is at least one piece. The pieces
// are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// sodium_init returns 1 when it has already run, so calling this before each use is fine; only a
// negative result is a failure.
bool ready() { return sodium_init() >= 0; }

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // Empty text passes this test and decodes to an empty string, so callers check the length they
  // need. White space inside the text is refused later by sextet.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t g = 0; g < text.size(); g += 4) {
    const bool last = g + 4 == text.size();
    int pad = 0;
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) {
      char c = text[g + i];
      if (c == '=') {
        // Padding only closes the last group, at most twice, and nothing follows it.
        if (!last || i < 2) return std::nullopt;
        ++pad;
        // Padding still shifts, so the real bits end up in the same place as in a full group:
        // "TQ==" is 19 and 16, which gives the single byte 77, "M".
        bits <<= 6;
        continue;
      }
      if (pad > 0) return std::nullopt;
      int v = sextet(c);
      if (v < 0) return std::nullopt;
      bits = (bits << 6) | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<char>((bits >> 16) & 0xff));
    if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(bits & 0xff));
  }
  return out;
}

std::optional<std::string> minisign_payload_line(std::string_view text) {
  auto bytes = base64_decode(text);
  if (!bytes || !util::valid_utf8(*bytes)) return std::nullopt;
  auto lines = split(*bytes, '\n');
  if (lines.size() < 2) return std::nullopt;
  // Copied because the lines are views into bytes, which ends with this function. A carriage
  // return left at the end is trimmed when the line is decoded.
  return std::string(lines[1]);
}

std::optional<KeyId> decode_minisign_blob(std::string_view line, size_t length,
                                          std::span<const std::string_view> algorithms) {
  auto bytes = base64_decode(line);
  // The blob starts with two algorithm bytes and an eight-byte key id, so a length below 10 could
  // not hold what is read next.
  if (!bytes || bytes->size() != length || length < 10) return std::nullopt;
  std::string_view alg(bytes->data(), 2);
  if (std::find(algorithms.begin(), algorithms.end(), alg) == algorithms.end()) return std::nullopt;
  KeyId id{};
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes->data()) + 2, 8, id.begin());
  return id;
}

std::vector<std::string> trusted_comment_files(std::string_view fields) {
  std::vector<std::string> out;
  for (auto f : split(fields, '\t'))
    if (f.starts_with("file:")) out.emplace_back(f.substr(5));
  return out;
}

std::optional<MinisignKey> parse_minisign_key(std::string_view text) {
  auto line = minisign_payload_line(text);
  if (!line) return std::nullopt;
  static constexpr std::string_view ED[] = {"Ed"};
  // 42 is 2 algorithm bytes, 8 of key id and 32 of key. Passing this check is what allows the
  // second decode to be used below without a test.
  if (!decode_minisign_blob(*line, 42, ED)) return std::nullopt;
  auto bytes = base64_decode(*line);
  MinisignKey key;
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes->data()) + 2, 8, key.id.begin());
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes->data()) + 10, 32, key.key.begin());
  return key;
}

std::optional<MinisignSignature> parse_minisign_signature(std::string_view file,
                                                          const MinisignKey& key) {
  if (!ready() || !util::valid_utf8(file)) return std::nullopt;
  auto lines = split(file, '\n');
  // Four lines, and at most one line break at the very end.
  if (lines.size() == 5 && lines[4].empty()) lines.pop_back();
  if (lines.size() != 4) return std::nullopt;
  // Lets a file with CRLF line ends through. It must come before the comment is copied, or the
  // carriage return would become part of the text being verified.
  for (auto& l : lines)
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  if (!lines[0].starts_with(UNTRUSTED) || !lines[2].starts_with(TRUSTED)) return std::nullopt;
  static constexpr std::string_view ALGS[] = {"Ed", "ED"};
  // 74 is 2 algorithm bytes, 8 of key id and 64 of signature.
  if (!decode_minisign_blob(lines[1], 74, ALGS)) return std::nullopt;
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return std::nullopt;
  MinisignSignature out;
  // The first letter is the same for both algorithms; a capital D in second place means the
  // signature covers a hash of the data.
  out.prehashed = (*sig)[1] == 'D';
  std::copy_n(reinterpret_cast<const uint8_t*>(sig->data()) + 2, 8, out.id.begin());
  if (out.id != key.id) return std::nullopt;
  std::copy_n(reinterpret_cast<const uint8_t*>(sig->data()) + 10, 64, out.signature.begin());
  out.trusted_comment = std::string(lines[2].substr(TRUSTED.size()));
  // The global signature covers the 64 signature bytes followed by the comment without its prefix.
  // This ties the comment to this signature, so neither can be swapped alone.
  std::string signed_part(reinterpret_cast<const char*>(out.signature.data()),
                          out.signature.size());
  signed_part += out.trusted_comment;
  // libsodium returns 0 for a good signature.
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()),
                                  signed_part.size(), key.key.data()) != 0)
    return std::nullopt;
  return out;
}

std::optional<std::string> trusted_field(std::string_view trusted_comment, std::string_view name) {
  std::optional<std::string> found;
  for (auto f : split(trusted_comment, '\t')) {
    // The name is matched as a plain prefix, so it has to include the separator: "file:" on
    // "file:a.zip" gives "a.zip", while "file" would give ":a.zip".
    if (!f.starts_with(name)) continue;
    // A field that appears twice is ambiguous, so it counts as not found rather than letting the
    // first or last one win.
    if (found) return std::nullopt;
    found = std::string(f.substr(name.size()));
  }
  return found;
}

bool minisign_verify_bytes(const MinisignSignature& signature, const MinisignKey& key,
                           std::string_view bytes) {
  if (!ready() || signature.id != key.id) return false;
  std::string message;
  if (signature.prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    // An unkeyed BLAKE2b hash at its full 64 bytes. The size must stay the same as the signer's,
    // or no prehashed signature would verify.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
  } else {
    message.assign(bytes);
  }
  return crypto_sign_verify_detached(signature.signature.data(),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

}  // namespace bw::updates
