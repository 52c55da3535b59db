// Files: whole-file writes through a sibling temporary and a rename, close-on-exec opens,
// whole-file reads. The program's own files are regular files or nothing: a pipe, device or
// folder at one of their names is refused without blocking, and a link there is never followed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bw::util {

// Writes `bytes` to `tmp`, flushes it to disk, and renames it over `path`. The temporary is
// created anew (a stale one removed first) and never through a link, so a file planted at its
// name is never written. A failure leaves `path` as it was and removes the temporary. Answers
// the error text.
std::expected<void, std::string> write_file_via(const std::filesystem::path& path,
                                                const std::filesystem::path& tmp,
                                                std::string_view bytes);

// As write_file_via, with the temporary named by adding ".tmp": "away.json" is written through
// "away.json.tmp".
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes);

// The whole of one of the program's own files, or nullopt when it cannot be read, is not a
// regular file or is a link. Reads at most `limit` bytes; a longer file is nullopt.
std::optional<std::string> read_file(const std::filesystem::path& path,
                                     size_t limit = 64 * 1024 * 1024);

// As read_file for one of the program's state files, where a file that is there and cannot be
// read costs the user something (`then` says what, "the defaults are used"). A missing file
// is nullopt quietly; any other failure (not a regular file, a link, no permission, too long,
// a read error) is nullopt and one line on stderr, said once per path until it reads again.
std::optional<std::string> read_state_file(const std::filesystem::path& path, size_t limit,
                                           std::string_view then);

// As read_file for a file the program does not own (the desktop's settings, the kernel's
// power facts): links are followed, anything but a regular file is still refused.
std::optional<std::string> read_outside_file(const std::filesystem::path& path,
                                             size_t limit = 64 * 1024 * 1024);

// open(2) with O_CLOEXEC always added. -1 on failure (errno set).
int open_cloexec(const std::filesystem::path& path, int flags, int mode = 0666);

// Opens one of the program's own files: never blocks on a pipe or device, never follows a link
// at the name, and refuses anything that is not a regular file (-1, errno EINVAL). O_CLOEXEC is
// added. -1 on failure (errno set).
int open_regular(const std::filesystem::path& path, int flags, int mode = 0666);

// Creates `path` afresh for writing: a stale file or link at the name is removed first, and the
// new one is created exclusively, never through a link. -1 on failure (errno set).
int create_fresh(const std::filesystem::path& path, int mode = 0644);

// fsync with EINTR retried.
bool fsync_fd(int fd);

}  // namespace bw::util
