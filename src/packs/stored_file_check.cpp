/*
 * Hashes an open file in chunks and keeps a mutex-guarded set of file identities, so that a caller
 * can skip hashing a file whose identity is already remembered.
 */
#include "packs/stored_file_check.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace bw::packs {

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<uint64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                      static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

std::optional<std::string> sha256_of_file(int fd) {
  [[maybe_unused]] static const int sodium = sodium_init();
  crypto_hash_sha256_state hash;
  crypto_hash_sha256_init(&hash);
  std::vector<unsigned char> buffer(256 * 1024);
  off_t offset = 0;
  for (;;) {
    // A short read is fine: the offset advances by the bytes actually read, and only a read of 0
    // ends the loop.
    ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    crypto_hash_sha256_update(&hash, buffer.data(), static_cast<size_t>(n));
    offset += n;
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&hash, digest);
  // sodium_bin2hex also writes a terminating NUL, so 32 digest bytes need 65 characters; pop_back
  // then leaves the 64 hex digits.
  std::string hex(sizeof digest * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
  hex.pop_back();
  return hex;
}

bool VerifiedFiles::contains(const FileIdentity& id) const {
  std::lock_guard lock(mutex_);
  return checked_.contains(id);
}

void VerifiedFiles::remember(const FileIdentity& id) {
  std::lock_guard lock(mutex_);
  checked_.insert(id);
}

}  // namespace bw::packs
