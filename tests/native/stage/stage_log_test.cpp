/*
 * Runs append_stage_log against real files in a temporary directory, made afresh for each test and
 * removed afterwards. The tests cover the line format, rotation by size into a single older file,
 * and failures, which must not reach the caller.
 */
#include "stage/stage_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "util/files.h"

namespace bw::stage {
namespace {

namespace fs = std::filesystem;

class StageLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array.
    char tmpl[] = "/tmp/bw-stage-log-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    app_.config.log_dir = root_ / "logs" / "com.orrinvale.app";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path log() const { return app_.config.log_dir / "stage.log"; }
  fs::path old_log() const { return app_.config.log_dir / "stage.old.log"; }
  std::string read(const fs::path& p) const { return util::read_file(p).value_or("<missing>"); }
  void fill(const fs::path& p, size_t bytes) {
    fs::create_directories(p.parent_path());
    // Opening this way truncates an existing file, and the temporary stream closes at the end of
    // the statement, so the full size is on disk before the next append.
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
  }

  fs::path root_;
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  // Built from shell_ and desktop_, so it must be declared after them.
  core::App app_{shell_, desktop_, core::Config{}};
};

TEST_F(StageLogTest, CreatesTheDirectoryAndAppendsOneLinePerMessage) {
  append_stage_log(app_, "stage: ready");
  append_stage_log(app_, "cat-biscuit: 1.25 sit");
  append_stage_log(app_, "");
  EXPECT_EQ(read(log()), "stage: ready\ncat-biscuit: 1.25 sit\n\n");
  EXPECT_FALSE(fs::exists(old_log()));
}

TEST_F(StageLogTest, RotatesOnlyPastTwoMebibytes) {
  // The size is tested before the write and must exceed 2 * 1024 * 1024 = 2097152, so this file
  // still grows, by 12 characters and a newline.
  fill(log(), 2'097'152);
  append_stage_log(app_, "at the limit");
  EXPECT_FALSE(fs::exists(old_log()));
  EXPECT_EQ(fs::file_size(log()), 2'097'152u + 13u);

  fill(log(), 2'097'153);
  fill(old_log(), 7);  // an older rotation is replaced
  append_stage_log(app_, "fresh");
  EXPECT_EQ(read(log()), "fresh\n");
  EXPECT_EQ(fs::file_size(old_log()), 2'097'153u);
  EXPECT_EQ(read(old_log()), std::string(2'097'153, 'x'));
}

TEST_F(StageLogTest, EveryFailureIsSilent) {
  // A file where the directory should be: nothing can be created or written.
  fs::create_directories(root_ / "logs");
  std::ofstream(root_ / "logs" / "com.orrinvale.app") << "in the way";
  append_stage_log(app_, "lost");
  EXPECT_EQ(read(root_ / "logs" / "com.orrinvale.app"), "in the way");

  // No log directory at all: nothing is written relative to the working directory either.
  const fs::path cwd = fs::current_path();
  // With an empty log_dir the path would be just "stage.log"; moving into root_ makes such a stray
  // file land where it can be checked.
  fs::current_path(root_);
  app_.config.log_dir.clear();
  append_stage_log(app_, "lost too");
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(root_ / "stage.log"));
}

}  // namespace
}  // namespace bw::stage
