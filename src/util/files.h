// Files: whole-file writes through a sibling temporary and a rename, close-on-exec opens,
// whole-file reads.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bw::util {

// Writes `bytes` to `tmp`, flushes it to disk, and renames it over `path`. A failure leaves
// `path` as it was and removes the temporary. Answers the error text.
std::expected<void, std::string> write_file_via(const std::filesystem::path& path,
                                                const std::filesystem::path& tmp,
                                                std::string_view bytes);

// As write_file_via, with the temporary named by replacing the extension: "away.json" is
// written through "away.json.tmp".
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes);

// The whole file, or nullopt when it cannot be read. Reads at most `limit` bytes; a longer
// file is nullopt.
std::optional<std::string> read_file(const std::filesystem::path& path,
                                     size_t limit = 64 * 1024 * 1024);

// open(2) with O_CLOEXEC always added. -1 on failure (errno set).
int open_cloexec(const std::filesystem::path& path, int flags, int mode = 0666);

// fsync with EINTR retried.
bool fsync_fd(int fd);

}  // namespace bw::util
