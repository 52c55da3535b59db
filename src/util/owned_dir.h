// A private folder that belongs to this process while it runs: a lock held on a file inside
// marks it as in use, so folders left by copies that died (a fast exit, a kill) are found by
// the lock no longer being held and removed by the next copy.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace bw::util {

class OwnedDir {
 public:
  // Makes `parent/<prefix>XXXXXX` (mode 0700) and takes its lock.
  static std::expected<OwnedDir, std::string> create(const std::filesystem::path& parent,
                                                     std::string_view prefix);
  OwnedDir() = default;
  OwnedDir(OwnedDir&& other) noexcept;
  OwnedDir& operator=(OwnedDir&& other) noexcept;
  OwnedDir(const OwnedDir&) = delete;
  OwnedDir& operator=(const OwnedDir&) = delete;
  ~OwnedDir();  // removes the folder

  const std::filesystem::path& path() const { return path_; }

 private:
  void remove();
  std::filesystem::path path_;
  int lock_fd_ = -1;
};

// Removes every `parent/<prefix>*` folder whose owner no longer runs. Answers how many went.
size_t remove_left_dirs(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace bw::util
