#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "util/failure_line.h"

namespace bw::util {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor with the object unless released.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens without blocking, then keeps the descriptor only for a regular file.
int open_checked(const fs::path& path, int flags, int mode) {
  FdGuard fd(open_cloexec(path, flags | O_NONBLOCK, mode));
  if (fd.get() < 0) return -1;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  // Reads and writes on a regular file never block anyway; the flag is dropped so it is no
  // surprise to a later caller.
  int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  return fd.release();
}

std::optional<std::string> read_all(int raw, size_t limit) {
  FdGuard fd(raw);
  if (fd.get() < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
  return out;
}

}  // namespace

int open_cloexec(const fs::path& path, int flags, int mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int open_regular(const fs::path& path, int flags, int mode) {
  return open_checked(path, flags | O_NOFOLLOW, mode);
}

int create_fresh(const fs::path& path, int mode) {
  // A stale temporary from a run that died, or anything planted at the name: the name is
  // ours, its content is not worth keeping. A folder there is not removed and fails below.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
    return -1;
  return open_cloexec(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

bool fsync_fd(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

std::expected<void, std::string> write_file_via(const fs::path& path, const fs::path& tmp,
                                                std::string_view bytes) {
  FdGuard fd(create_fresh(tmp, 0644));
  if (fd.get() < 0) return std::unexpected(tmp.string() + ": " + std::strerror(errno));
  auto fail = [&](std::string err) -> std::expected<void, std::string> {
    ::close(fd.release());
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(err));
  };
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(tmp.string() + ": " + std::strerror(errno));
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (!fsync_fd(fd.get())) return fail(tmp.string() + ": fsync failed");
  ::close(fd.release());
  // rename replaces whatever stands at the name, a link included, and never writes through it.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = path.string() + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return std::unexpected(err);
  }
  return {};
}

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += ".tmp";
  return write_file_via(path, tmp, bytes);
}

std::optional<std::string> read_file(const fs::path& path, size_t limit) {
  return read_all(open_regular(path, O_RDONLY), limit);
}

std::optional<std::string> read_state_file(const fs::path& path, size_t limit,
                                           std::string_view then) {
  // Process-wide like the files it speaks of: a file read every tick is said once.
  static FailureLines unreadable;
  const int fd = open_regular(path, O_RDONLY);
  std::string why;
  if (fd < 0) {
    if (errno == ENOENT) {
      unreadable.succeeded(path.string());
      return std::nullopt;
    }
    why = errno == EINVAL ? "not a regular file" : errno == ELOOP ? "a link" : std::strerror(errno);
  }
  std::optional<std::string> text = read_all(fd, limit);
  if (text) {
    unreadable.succeeded(path.string());
    return text;
  }
  if (why.empty()) why = "longer than " + std::to_string(limit) + " bytes or unreadable";
  unreadable.failed(path.string(),
                    "cannot read " + path.string() + " (" + why + "), " + std::string(then));
  return std::nullopt;
}

std::optional<std::string> read_outside_file(const fs::path& path, size_t limit) {
  return read_all(open_checked(path, O_RDONLY, 0), limit);
}

}  // namespace bw::util
