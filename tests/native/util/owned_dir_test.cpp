/*
 * Checks on a real file system that a folder made by OwnedDir::create goes when its owner does,
 * and that remove_left_dirs clears only what dead copies left. The sweep test gets its dead copy
 * by forking a child that exits without destructors, then sets hand-made folders and a link beside
 * it and compares what remains with a table.
 */
#include "util/owned_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace bw::util {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr std::string_view kPrefix = "pets-tray-";

// Makes a folder as a copy would, in a child that then dies without cleaning up (as a killed
// copy or the program's fast exit does). Answers the folder's path.
fs::path left_by_dead_copy(const fs::path& parent) {
  int fds[2];
  // After the fork the child's memory is its own, so the pipe is how the folder's path gets back
  // to the parent.
  if (::pipe(fds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    auto dir = OwnedDir::create(parent, kPrefix);
    std::string p = dir ? dir->path().string() : std::string();
    (void)!::write(fds[1], p.data(), p.size());
    std::_Exit(0);  // no destructors, as after kill -9
  }
  ::close(fds[1]);
  char buf[4096];
  // The parent has closed its own write end, so a child that wrote nothing makes this return 0
  // when it exits instead of blocking for good.
  ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  // Waiting makes sure the child is gone before the caller sweeps; a child still running could
  // still hold its lock.
  int status = 0;
  ::waitpid(child, &status, 0);
  return n > 0 ? fs::path(std::string(buf, static_cast<size_t>(n))) : fs::path();
}

TEST(OwnedDir, IsRemovedWithItsOwner) {
  TempDir runtime;
  fs::path path;
  {
    auto dir = OwnedDir::create(runtime.path(), kPrefix);
    ASSERT_TRUE(dir.has_value()) << dir.error();
    path = dir->path();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    // The file makes the folder non-empty, so removing it has to take the contents too.
    std::ofstream(path / "icon-1.png") << "png";
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(OwnedDir, FoldersOfDeadCopiesGoAndLivingOnesStay) {
  TempDir runtime;
  auto mine = OwnedDir::create(runtime.path(), kPrefix);
  ASSERT_TRUE(mine.has_value()) << mine.error();
  const fs::path dead = left_by_dead_copy(runtime.path());
  ASSERT_FALSE(dead.empty());
  ASSERT_TRUE(fs::is_directory(dead)) << "the dead copy's folder stays until swept";

  struct Case {
    fs::path path;
    bool stays;
    const char* why;
  };
  // An old folder with no lock: left by a copy that died before locking it.
  fs::create_directory(runtime / "pets-tray-old");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(runtime / "pets-tray-old", long_ago);
  fs::create_directory(runtime / "pets-tray-young");
  fs::create_directory(runtime / "other-folder");
  // Made old as well, so that only its name can save it from the sweep.
  fs::last_write_time(runtime / "other-folder", long_ago);
  fs::create_symlink(runtime / "other-folder", runtime / "pets-tray-link");
  const Case cases[] = {
      {mine->path(), true, "this copy still runs and holds its lock"},
      {dead, false, "its copy died: nobody holds its lock"},
      {runtime / "pets-tray-old", false, "no lock and long unchanged: left behind"},
      {runtime / "pets-tray-young", true, "no lock yet but just made: maybe a copy starting"},
      {runtime / "other-folder", true, "not a tray folder"},
      {runtime / "pets-tray-link", true, "a link is never followed or removed as a folder"},
  };
  // The two are the dead child's folder and pets-tray-old.
  EXPECT_EQ(remove_left_dirs(runtime.path(), kPrefix), 2u);
  // symlink_status looks at the link itself, so the link's case does not pass merely because its
  // target still exists.
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), c.stays) << c.path << ": " << c.why;
}

}  // namespace
}  // namespace bw::util
