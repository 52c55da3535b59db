/*
 * Makes and stores Ed25519 key pairs with an 8-byte id, and produces minisign-style signatures and
 * the JSON manifest that carries them. A key file keeps just the id and the seed; loading it
 * derives the pair again through the same function that key generation uses. For a release, the
 * file name goes into the trusted comment, the comment into the signature text, and that text into
 * the manifest. The functions share no state apart from libsodium's own initialisation.
 */
#include "update_maker.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace bw::tools::updates {

namespace fs = std::filesystem;

namespace {

// sodium_init() returns 1 when it has already run, so repeated calls are harmless and only a
// negative result aborts.
void init() {
  if (sodium_init() < 0) std::abort();
}

std::string as_text(const unsigned char* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Decoded data is never longer than its base64 text, so a buffer of the text's size is enough.
// Spaces and line ends are skipped; with no end pointer passed, any other stray character makes
// the whole decode fail.
std::optional<std::string> unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \n\r", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace

std::string base64(std::string_view bytes) {
  init();
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length includes a terminating zero, which must not stay in the string: 40 bytes
  // need a buffer of 57 and leave 56 characters.
  out.resize(std::strlen(out.c_str()));
  return out;
}

UpdateKey update_key_from(const std::array<unsigned char, 8>& id,
                          const std::array<unsigned char, 32>& seed) {
  init();
  UpdateKey key;
  key.id = id;
  key.seed = seed;
  // Both key halves follow from the seed alone; the id is just a label that plays no part in the
  // derivation.
  crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), key.seed.data());
  return key;
}

UpdateKey generate_update_key() {
  init();
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> seed{};
  randombytes_buf(id.data(), id.size());
  randombytes_buf(seed.data(), seed.size());
  return update_key_from(id, seed);
}

std::expected<void, std::string> write_update_key_file(const fs::path& path, const UpdateKey& key) {
  // O_EXCL makes the open fail when the path exists, so an older key cannot be overwritten, and
  // the mode applies from creation on.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(path.string() + ": " + std::strerror(errno));
  std::string line = base64(as_text(key.id.data(), 8) + as_text(key.seed.data(), 32)) + "\n";
  // A short write counts as a failure too, since part of a seed is useless.
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!ok) return std::unexpected(path.string() + ": write failed");
  return {};
}

std::expected<UpdateKey, std::string> read_update_key_file(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::unexpected(path.string() + ": cannot be read");
  auto bytes = unbase64(line);
  // Exactly 8 id bytes and 32 seed bytes, in the order they were written; any other length is
  // refused before the copies below.
  if (!bytes || bytes->size() != 40)
    return std::unexpected(path.string() + ": not an update key file");
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> seed{};
  std::memcpy(id.data(), bytes->data(), 8);
  std::memcpy(seed.data(), bytes->data() + 8, 32);
  return update_key_from(id, seed);
}

std::string update_public_key_text(const UpdateKey& key) {
  // Eight id bytes give 16 hex digits, plus the terminating zero.
  char hex[17];
  sodium_bin2hex(hex, sizeof hex, key.id.data(), key.id.size());
  // The key line encodes 42 bytes: the 2-letter algorithm tag, the id and the public key. The tag
  // is "Ed" here whichever way packages are signed.
  std::string file = "untrusted comment: minisign public key " + std::string(hex) + "\n" +
                     base64("Ed" + as_text(key.id.data(), 8) + as_text(key.public_key.data(), 32)) +
                     "\n";
  // The two-line file is encoded once more, so it becomes a single line without spaces.
  return base64(file);
}

std::string release_file_name(std::string_view version, std::string_view arch) {
  return "brindlewick_" + std::string(version) + "_linux_" + std::string(arch);
}

std::string release_trusted_comment(uint64_t timestamp, std::string_view file,
                                    std::string_view version) {
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(file) +
         "\tversion:" + std::string(version);
}

std::string sign_update(const UpdateKey& key, std::string_view bytes,
                        std::string_view trusted_comment, bool prehashed) {
  init();
  std::string message(bytes);
  // The 64-byte BLAKE2b hash takes the place of the package as the signed message, so the tag
  // written below has to match this choice.
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    message = as_text(hash, sizeof hash);
  }
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.secret_key.data());
  // The second signature covers the first one followed by the comment, so neither the comment can
  // be changed nor moved to another package's signature without failing verification.
  std::string global_msg = as_text(sig, sizeof sig) + std::string(trusted_comment);
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                       global_msg.size(), key.secret_key.data());
  // The first encoded line holds 74 bytes: tag, id and 64-byte signature, which makes 100
  // characters. "ED" tells the verifier to hash the package first, "Ed" to check its bytes
  // directly.
  return "untrusted comment: signature from the maker's update key\n" +
         base64(std::string(prehashed ? "ED" : "Ed") + as_text(key.id.data(), 8) +
                as_text(sig, sizeof sig)) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         base64(as_text(global, sizeof global)) + "\n";
}

// Takes the signature file as plain text and encodes it here, so a caller must not pass it already
// in base64. The size is that of the package, not of the signature.
nlohmann::json update_manifest(std::string_view version, std::string_view url,
                               std::string_view signature_file, uint64_t size) {
  return {
      {"version", version}, {"url", url}, {"signature", base64(signature_file)}, {"size", size}};
}

}  // namespace bw::tools::updates
