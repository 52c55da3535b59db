// The check of a stored pack file against its digest, made the first time the file is served
// in a run and then remembered by the file's identity. The length is checked on every
// request, but a file changed at the same length (a bad disk, a stray write) would otherwise
// be served for ever and never fetched again.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace bw::packs {

// Which file on disk, in which state: a rewrite in place changes the modification time, a
// new file the inode.
struct FileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint64_t size = 0;
  int64_t mtime_s = 0;
  int64_t mtime_ns = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& st);

// The lowercase hex SHA-256 of everything in the open file `fd` (read with pread, so the
// file's offset is left alone); nullopt on a read error.
std::optional<std::string> sha256_of_file(int fd);

// The stored files whose digest has been checked in this run. Thread-safe.
class VerifiedFiles {
 public:
  bool contains(const FileIdentity& id) const;
  void remember(const FileIdentity& id);

 private:
  mutable std::mutex mutex_;
  std::set<FileIdentity> checked_;
};

}  // namespace bw::packs
