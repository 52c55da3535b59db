/*
 * Checks how the file helpers and the one-copy lock behave when something other than an ordinary
 * file stands at a path they use. A Scene makes two temporary folders and puts a pipe, folder,
 * link or unreadable file in the first; the helper then runs through promptly(), which turns a
 * blocked call into a failure. Depending on the test, the result, the thing now at the path and
 * the second folder are looked at, since a followed link would leave its mark there. Several tests
 * cross the two tables, six paths by five plants.
 */
#include "util/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "app/one_copy.h"
#include "support/temp_dir.h"

namespace bw::util {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::slurp;
using test::TempDir;

enum class Plant { Pipe, Folder, LinkOutside, DanglingLink, Unreadable };

struct PlantCase {
  Plant plant;
  const char* name;
  const char* why;
};

const PlantCase kPlants[] = {
    {Plant::Pipe, "pipe", "opening a pipe with no writer blocks for ever"},
    {Plant::Folder, "folder", "a folder is no file; reading one fails late or oddly"},
    {Plant::LinkOutside, "link outside", "a planted link would redirect reads and writes"},
    {Plant::DanglingLink, "dangling link", "creating through it would make a file outside"},
    {Plant::Unreadable, "unreadable", "a file the user cannot read is as good as missing"},
};

// Every state or pack file the program opens, by its name under the data folder.
struct PathCase {
  const char* rel;
  const char* why;
};

const PathCase kPaths[] = {
    {"running.lock", "the one-copy lock, opened before the tray exists"},
    {"away.json", "the pets sent away, read by the stage thread"},
    {"stay-off.json", "the apps pets stay off, read by the stage thread"},
    {"art/list", "the signed pack list, read before the tray exists"},
    {"art/files/0000000000000000000000000000000000000000000000000000000000000000",
     "a stored pack file"},
    {"updates.json", "the update check's state"},
};

// The planted things and the victim outside the data folder.
struct Scene {
  // The folders are separate, so a change in outside can only have come through a link. outside
  // has to stay above victim and absent, which are built from it.
  TempDir data;
  TempDir outside;
  fs::path victim = outside / "victim";
  fs::path absent = outside / "absent";

  Scene() { outside.write("victim", "victim bytes"); }

  // A failed ASSERT in here ends plant() and not the test that called it, though the test is still
  // marked as failed.
  void plant(const fs::path& at, Plant p) const {
    fs::create_directories(at.parent_path());
    switch (p) {
      case Plant::Pipe:
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        break;
      case Plant::Folder:
        fs::create_directories(at);
        break;
      case Plant::LinkOutside:
        fs::create_symlink(victim, at);
        break;
      case Plant::DanglingLink:
        fs::create_symlink(absent, at);
        break;
      case Plant::Unreadable: {
        // Mode 0000 counts for later opens; the descriptor from the creating open can still write,
        // so the file has content that a wrongly allowed read would return.
        int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0000);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "{}", 2), 2);
        ::close(fd);
        break;
      }
    }
  }

  // The first line finds a write through the link to victim, the second a file made through the
  // dangling one.
  void expect_outside_untouched() const {
    EXPECT_EQ(slurp(victim), "victim bytes");
    EXPECT_FALSE(fs::exists(absent));
  }
};

// Runs `call` and fails when it has not answered within a few seconds. A call stuck on a pipe
// is freed by opening the pipe's other end, so the test ends either way.
template <typename T>
T promptly(const fs::path& planted, std::function<T()> call) {
  auto answer = std::async(std::launch::async, std::move(call));
  if (answer.wait_for(3s) != std::future_status::ready) {
    ADD_FAILURE() << planted << ": the call blocked";
    // On Linux a pipe opened with O_RDWR counts as reader and writer at once and does not wait for
    // a partner, so an open stuck on either side can return.
    int rescue = ::open(planted.c_str(), O_RDWR | O_NONBLOCK);
    auto value = answer.get();
    if (rescue >= 0) ::close(rescue);
    return value;
  }
  return answer.get();
}

bool root() { return ::geteuid() == 0; }

TEST(StateFiles, ReadsRefuseAnythingButARegularFileOfTheirOwn) {
  for (const PathCase& pc : kPaths)
    for (const PlantCase& p : kPlants) {
      SCOPED_TRACE(std::string(pc.rel) + " as " + p.name + ": " + pc.why + "; " + p.why);
      if (p.plant == Plant::Unreadable && root()) continue;  // root reads any file
      Scene s;
      const fs::path at = s.data / pc.rel;
      s.plant(at, p.plant);
      auto text = promptly<std::optional<std::string>>(at, [&] { return read_file(at); });
      EXPECT_FALSE(text.has_value());
      s.expect_outside_untouched();
    }
}

// Each row has its own Scene, and so its own path: the first read speaks and the second is quiet.
// The later part shows the edges: no file is no failure, 5 bytes against a limit of 4 is one,
// exactly 4 is read, and that good read lets the next failure be said again.
TEST(StateFiles, AStateFileThatIsThereButCannotBeReadIsSaidOncePerPath) {
  for (const PlantCase& p : kPlants) {
    SCOPED_TRACE(std::string(p.name) + ": " + p.why);
    if (p.plant == Plant::Unreadable && root()) continue;
    Scene s;
    const fs::path at = s.data / "away.json";
    s.plant(at, p.plant);
    auto read = [&] {
      testing::internal::CaptureStderr();
      auto text = promptly<std::optional<std::string>>(
          at, [&] { return read_state_file(at, 1024, "no pet is kept away"); });
      EXPECT_FALSE(text);
      return testing::internal::GetCapturedStderr();
    };
    const std::string first = read();
    EXPECT_TRUE(first.starts_with("cannot read " + at.string() + " (")) << first;
    EXPECT_TRUE(first.ends_with("), no pet is kept away\n")) << first;
    EXPECT_EQ(read(), "") << "read at every tick, it is said once";
    s.expect_outside_untouched();
  }

  Scene s;
  const fs::path at = s.data / "stay-off.json";
  auto said = [&] {
    testing::internal::CaptureStderr();
    auto text = read_state_file(at, 4, "the defaults are used");
    return std::pair(text, testing::internal::GetCapturedStderr());
  };
  EXPECT_EQ(said(), std::pair(std::optional<std::string>(), std::string()))
      << "a missing file is no failure";
  s.data.write("stay-off.json", "12345");
  EXPECT_NE(said().second.find("(longer than 4 bytes"), std::string::npos);
  EXPECT_EQ(said().second, "");
  s.data.write("stay-off.json", "1234");
  EXPECT_EQ(said(), std::pair(std::optional<std::string>("1234"), std::string()));
  s.data.write("stay-off.json", "12345");
  EXPECT_NE(said().second, "") << "broken again after a good read: said again";
}

TEST(StateFiles, OpensForWritingRefuseAnythingButARegularFile) {
  for (const PathCase& pc : kPaths)
    for (const PlantCase& p : kPlants) {
      SCOPED_TRACE(std::string(pc.rel) + " as " + p.name + ": " + pc.why + "; " + p.why);
      if (p.plant == Plant::Unreadable) continue;  // a regular file: opening it is no fault
      Scene s;
      const fs::path at = s.data / pc.rel;
      s.plant(at, p.plant);
      int fd = promptly<int>(at, [&] { return open_regular(at, O_WRONLY | O_CREAT, 0600); });
      EXPECT_LT(fd, 0);
      // Should a descriptor come back after all, a byte is written so that the check of the
      // outside folder shows where it leads.
      if (fd >= 0) {
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
      }
      s.expect_outside_untouched();
    }
}

// An unreadable temporary is not skipped, even without root: removing a file needs rights on its
// folder, not on the file.
TEST(StateFiles, SavesGoThroughAFreshTemporaryWhateverStandsAtItsName) {
  for (const PathCase& pc : kPaths)
    for (const PlantCase& p : kPlants) {
      SCOPED_TRACE(std::string(pc.rel) + ".tmp as " + p.name + ": " + pc.why + "; " + p.why);
      Scene s;
      const fs::path at = s.data / pc.rel;
      fs::path tmp = at;
      tmp += ".tmp";
      s.data.write(pc.rel, "old");
      s.plant(tmp, p.plant);
      auto saved = promptly<std::expected<void, std::string>>(
          tmp, [&] { return write_file_atomic(at, "new"); });
      s.expect_outside_untouched();
      struct stat st {};
      // lstat looks at the name itself; stat would follow a link and report the regular file
      // behind it.
      ASSERT_EQ(::lstat(at.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << "the stored name must never become a link";
      if (p.plant == Plant::Folder) {
        // A folder at the temporary's name is not removed: the save fails, the old file stays.
        EXPECT_FALSE(saved.has_value());
        EXPECT_EQ(slurp(at), "old");
      } else {
        EXPECT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(slurp(at), "new");
        // symlink_status does not follow links, so a dangling link left behind would count as
        // existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
      }
    }
}

TEST(StateFiles, SavesReplaceAThingPlantedAtTheStoredName) {
  for (const PathCase& pc : kPaths)
    for (const PlantCase& p : kPlants) {
      SCOPED_TRACE(std::string(pc.rel) + " as " + p.name + ": " + pc.why + "; " + p.why);
      if (p.plant == Plant::Folder) continue;  // rename cannot replace a folder; nothing moves
      Scene s;
      const fs::path at = s.data / pc.rel;
      s.plant(at, p.plant);
      auto saved = promptly<std::expected<void, std::string>>(
          at, [&] { return write_file_atomic(at, "new"); });
      ASSERT_TRUE(saved.has_value()) << saved.error();
      struct stat st {};
      ASSERT_EQ(::lstat(at.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(slurp(at), "new");
      s.expect_outside_untouched();
    }
}

// A pipe, link or file at the name gives way to a new regular file; with a folder there,
// create_fresh returns a negative value.
TEST(StateFiles, FreshFilesAreNeverCreatedThroughALink) {
  for (const PlantCase& p : kPlants) {
    SCOPED_TRACE(std::string("a download's part file as ") + p.name + ": " + p.why);
    Scene s;
    const fs::path part = s.data / "art/files/00.part";
    s.plant(part, p.plant);
    int fd = promptly<int>(part, [&] { return create_fresh(part, 0600); });
    if (p.plant == Plant::Folder) {
      EXPECT_LT(fd, 0);
    } else {
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::write(fd, "part", 4), 4);
      ::close(fd);
      struct stat st {};
      ASSERT_EQ(::lstat(part.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(slurp(part), "part");
    }
    s.expect_outside_untouched();
  }
}

TEST(StateFiles, TheOneCopyLockRunsUnguardedRatherThanHangOrRedirect) {
  for (const PlantCase& p : kPlants) {
    SCOPED_TRACE(std::string("running.lock as ") + p.name + ": " + p.why);
    if (p.plant == Plant::Unreadable) continue;  // a regular file: the lock is taken on it
    Scene s;
    const fs::path lock = s.data / "running.lock";
    s.plant(lock, p.plant);
    // The wait is 0 ms, so an answer that takes longer than 3 s means a blocked open and not a
    // lock being waited for.
    auto outcome = promptly<app::LockOutcome>(
        lock, [&] { return app::try_one_copy_lock(lock, 0ms, app::real_lock_timer()).outcome; });
    EXPECT_EQ(outcome, app::LockOutcome::Unguarded);
    s.expect_outside_untouched();
  }
}

}  // namespace
}  // namespace bw::util
