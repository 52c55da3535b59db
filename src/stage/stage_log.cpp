/*
 * Makes the log directory if needed, rotates the file by size, then opens, appends to and closes
 * it for each line, so no descriptor outlives a call.
 */
#include "stage/stage_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "util/files.h"

namespace bw::stage {

namespace fs = std::filesystem;

namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is tried again; a short one goes on with the bytes left.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void append_stage_log(core::App& app, std::string_view text) {
  const fs::path& dir = app.config.log_dir;
  if (dir.empty()) return;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path log = dir / "stage.log";
  auto size = fs::file_size(log, ec);
  // With no stage.log yet, file_size sets ec and nothing is moved. The rename replaces an earlier
  // stage.old.log.
  if (!ec && size > STAGE_LOG_MAX) fs::rename(log, dir / "stage.old.log", ec);
  int fd = util::open_regular(log, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return;
  // One write per line, so a line is never split by another writer's append.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  write_all(fd, line);
  ::close(fd);
}

}  // namespace bw::stage
