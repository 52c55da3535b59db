/*
 * Makes a uniquely named folder, holds an exclusive flock on a file inside it while the object
 * lives, and deletes folders whose lock can be taken. The kernel drops a flock once its last
 * descriptor closes, however the process ends, so a free lock means the owner is gone. The folder
 * exists for a moment before its lock does, and the age test in left_behind covers that gap.
 */
#include "util/owned_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "util/files.h"

namespace bw::util {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = ".owner";

// A folder this young with no lock yet may be another copy's, caught between making the
// folder and locking it.
constexpr auto kGrace = std::chrono::seconds(30);

bool flock_now(int fd) {
  // Never waits: a folder in use answers false at once, and only an interrupted call is tried
  // again.
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// True when nobody holds the folder's lock any more.
bool left_behind(const fs::path& dir) {
  int fd = open_regular(dir / kLockName, O_RDONLY);
  if (fd >= 0) {
    bool free = flock_now(fd);
    ::close(fd);
    return free;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  // Without a lock file to open, age decides: a folder changed 10 seconds ago stays, one changed
  // 40 seconds ago goes.
  const auto age =
      std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
  return age > kGrace;
}

}  // namespace

std::expected<OwnedDir, std::string> OwnedDir::create(const fs::path& parent,
                                                      std::string_view prefix) {
  std::string tmpl = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) return std::unexpected(tmpl + ": " + std::strerror(errno));
  OwnedDir dir;
  dir.path_ = tmpl;
  dir.lock_fd_ = open_regular(dir.path_ / kLockName, O_RDWR | O_CREAT | O_EXCL, 0600);
  // On failure the destructor of dir deletes the half-made folder.
  if (dir.lock_fd_ < 0 || !flock_now(dir.lock_fd_))
    return std::unexpected(dir.path_.string() + ": cannot lock the folder");
  return dir;
}

OwnedDir::OwnedDir(OwnedDir&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_fd_(std::exchange(other.lock_fd_, -1)) {}

OwnedDir& OwnedDir::operator=(OwnedDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    lock_fd_ = std::exchange(other.lock_fd_, -1);
  }
  return *this;
}

OwnedDir::~OwnedDir() { remove(); }

void OwnedDir::remove() {
  if (!path_.empty()) {
    std::error_code ec;
    // Deleted before the lock is released, so a copy scanning at this moment does not find the
    // lock free.
    fs::remove_all(path_, ec);
    path_.clear();
  }
  if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
}

size_t remove_left_dirs(const fs::path& parent, std::string_view prefix) {
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& dir = it->path();
    if (!dir.filename().string().starts_with(prefix)) continue;
    // symlink_status: a link with a matching name is never followed into someone's folder.
    std::error_code sec;
    if (!fs::is_directory(fs::symlink_status(dir, sec))) continue;
    if (!left_behind(dir)) continue;
    std::error_code rec;
    if (fs::remove_all(dir, rec) > 0 && !rec) ++removed;
  }
  return removed;
}

}  // namespace bw::util
