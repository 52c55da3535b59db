// updates.json: reading every member leniently, writing only what is worth writing, in byte
// order; the start count that marks a bad version; the bucket.
#include "updates/update_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.h"
#include "util/files.h"

namespace bw::updates {
namespace {

// The stream is a temporary, closed and flushed at the end of its own statement, so the load sees
// the whole text. Opening it again empties the file, which lets one folder serve many rows.
UpdateState read_text(const test::TempDir& dir, const std::string& text) {
  std::ofstream(dir / "updates.json") << text;
  return load_update_state(dir / "updates.json");
}

// The bucket is a number from 0 to 99, and once drawn the same call gives it back. A pending
// package, a give-up and a failure count are absent from the text because a first run has none.
TEST(UpdateState, FirstRunWritesTheFourMembersInByteOrder) {
  test::TempDir dir;
  const UpdatePaths paths = update_paths(dir.path());
  UpdateState s = load_update_state(paths.state);
  const uint8_t bucket = roll_update_bucket(s);
  EXPECT_LT(bucket, 100);
  EXPECT_EQ(roll_update_bucket(s), bucket) << "drawn once, then kept";
  EXPECT_FALSE(note_boot(s, "1.2.3"));
  save_update_state(paths, s);
  EXPECT_EQ(util::read_file(paths.state), R"({"boot_starts":1,"boot_version":"1.2.3","bucket":)" +
                                              std::to_string(bucket) + R"(,"last_check":0})");
  EXPECT_FALSE(std::filesystem::exists(dir / "updates.json.tmp"));
}

// What is said depends on the saves before it: silence, one line, silence while the failure lasts,
// and a new line only once a save has worked in between.
TEST(UpdateState, AFailedSaveIsSaidOnceUntilASaveWorksAgain) {
  test::TempDir dir;
  const UpdatePaths paths = update_paths(dir.path());
  UpdateState s = load_update_state(paths.state);
  auto save_said = [&] {
    testing::internal::CaptureStderr();
    save_update_state(paths, s);
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(save_said(), "");
  // A folder at the temporary's name makes every save fail, at every tick of the thread.
  std::filesystem::create_directory(dir / "updates.json.tmp");
  const std::string first = save_said();
  EXPECT_TRUE(first.starts_with("cannot save the update state")) << first;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
  EXPECT_EQ(save_said(), "");
  EXPECT_EQ(save_said(), "");
  std::filesystem::remove(dir / "updates.json.tmp");
  EXPECT_EQ(save_said(), "");
  std::filesystem::create_directory(dir / "updates.json.tmp");
  EXPECT_NE(save_said(), "") << "a failure after a success is said again";
}

// A folder stands where the file should be, so each load fails the same way and yields the
// defaults; only the first of the three says why.
TEST(UpdateState, AnUnreadableStateIsSaidOnceAndReadAsAFirstRun) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "updates.json");
  for (int tick = 0; tick < 3; ++tick) {
    testing::internal::CaptureStderr();
    UpdateState s = load_update_state(dir / "updates.json");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.boot_starts, 0u);
    EXPECT_EQ(said.find("updates.json (not a regular file), the update checks start afresh") !=
                  std::string::npos,
              tick == 0)
        << said;
  }
}

// One bad member costs only itself: gave_up keeps its version 1.9.0 while the string in at reads
// as 0. Text that is not a JSON object gives the defaults.
TEST(UpdateState, MembersReadLenientlyAsTheirDefaults) {
  test::TempDir dir;
  struct Row {
    const char* why;
    std::string text;
    std::function<void(const UpdateState&)> check;
  };
  // The caps differ: counts stop at 1,000, while tries stop at 4,294,967,295, the largest
  // uint32_t. A bucket is not capped but dropped, so 100 and 7.5 both leave none.
  const Row rows[] = {
      {"counts are capped at 1000", R"({"boot_starts":5000,"download_fails":1001})",
       [](const UpdateState& s) {
         EXPECT_EQ(s.boot_starts, 1000u);
         EXPECT_EQ(s.download_fails, 1000u);
       }},
      {"a bucket of 100 is none", R"({"bucket":100})",
       [](const UpdateState& s) { EXPECT_FALSE(s.bucket); }},
      {"a bucket of 7.5 is none", R"({"bucket":7.5})",
       [](const UpdateState& s) { EXPECT_FALSE(s.bucket); }},
      {"a bucket of 99 is kept", R"({"bucket":99})",
       [](const UpdateState& s) { EXPECT_EQ(s.bucket, 99); }},
      {"a pending json that is a string is no pending package",
       R"({"pending":{"version":"2.0.0","json":"{}","tries":1}})",
       [](const UpdateState& s) { EXPECT_FALSE(s.pending); }},
      {"tries past 32 bits are capped",
       R"({"pending":{"version":"2.0.0","json":{"b":1,"a":2},"tries":99999999999}})",
       [](const UpdateState& s) {
         // In a lambda ASSERT_TRUE leaves only the lambda, which is enough to keep the next lines
         // from reading an empty pending.
         ASSERT_TRUE(s.pending);
         EXPECT_EQ(s.pending->tries, 4294967295u);
         EXPECT_EQ(s.pending->json["a"], 2);
       }},
      {"negative numbers and strings read as 0",
       R"({"last_check":-5,"boot_starts":"3","boot_version":7})",
       [](const UpdateState& s) {
         EXPECT_EQ(s.last_check, 0u);
         EXPECT_EQ(s.boot_starts, 0u);
         EXPECT_EQ(s.boot_version, "");
       }},
      {"gave_up through its pointers", R"({"gave_up":{"version":"1.9.0","at":"x"}})",
       [](const UpdateState& s) {
         EXPECT_EQ(s.gave_up.version, "1.9.0");
         EXPECT_EQ(s.gave_up.at, 0u);
       }},
      {"not JSON", "{boot", [](const UpdateState& s) { EXPECT_EQ(s.boot_version, ""); }},
      {"an array", "[1,2]", [](const UpdateState& s) { EXPECT_EQ(s.last_check, 0u); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    row.check(read_text(dir, row.text));
  }
  // A file past the size limit is not read at all.
  EXPECT_EQ(read_text(dir, R"({"boot_version":"1.0.0","x":")" +
                               std::string(UPDATE_STATE_MAX_BYTES, 'x') + "\"}")
                .boot_version,
            "");
}

// A failure count of zero, an unset bucket or pending package, and a give-up with no version are
// left out, even though its at is 5. Once set they appear, and the manifest inside pending is put
// in key order too: version, url, a is written as a, url, version.
TEST(UpdateState, WritesOnlyWhatMatters) {
  UpdateState s;
  s.boot_version = "1.0.0";
  s.gave_up = {"", 5};
  EXPECT_EQ(update_state_text(s), R"({"boot_starts":0,"boot_version":"1.0.0","last_check":0})");
  s.gave_up = {"1.1.0", 5};
  s.download_fails = 2;
  s.pending =
      PendingUpdate{"1.2.0", util::Json::parse(R"({"version":"1.2.0","url":"u","a":1})"), 1};
  EXPECT_EQ(
      update_state_text(s),
      R"({"boot_starts":0,"boot_version":"1.0.0","download_fails":2,"gave_up":{"at":5,"version":"1.1.0"},)"
      R"("last_check":0,"pending":{"json":{"a":1,"url":"u","version":"1.2.0"},"tries":1,"version":"1.2.0"}})");
}

// note_boot adds the present start before it judges, so counts 1 and 2 return false and 3 returns
// true. Another version sets the count to 1, not 0, as its own first start is included.
TEST(UpdateState, TheThirdQuickStartOfOneVersionIsBad) {
  UpdateState s;
  EXPECT_FALSE(note_boot(s, "1.0.0"));
  EXPECT_FALSE(note_boot(s, "1.0.0"));
  EXPECT_TRUE(note_boot(s, "1.0.0"));
  EXPECT_EQ(s.boot_starts, 3u);
  EXPECT_FALSE(note_boot(s, "1.0.1")) << "a new version starts counting again";
  EXPECT_EQ(s.boot_starts, 1u);
}

TEST(UpdateState, ForgettingDropsThePackageAndSaves) {
  test::TempDir dir;
  const UpdatePaths paths = update_paths(dir.path());
  std::ofstream(paths.package) << "package";
  UpdateState s;
  s.pending = PendingUpdate{"2.0.0", util::Json::object(), 0};
  forget_pending_update(paths, s);
  EXPECT_FALSE(s.pending);
  EXPECT_FALSE(std::filesystem::exists(paths.package));
  // Nothing had saved the state before, so having a file to read shows that forgetting writes it.
  EXPECT_EQ(util::read_file(paths.state)->find("pending"), std::string::npos);
}

}  // namespace
}  // namespace bw::updates
