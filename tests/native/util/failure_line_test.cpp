/*
 * Checks that a lasting failure is reported once, and again only after a success, first for one
 * FailureLine, whose reporter can be replaced, and then for FailureLines, which keeps that memory
 * for each key apart.
 */
#include "util/failure_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw::util {
namespace {

TEST(FailureLine, SaysAFailureOnceUntilASuccess) {
  std::vector<std::string> said;
  FailureLine line([&](std::string_view l) { said.emplace_back(l); });
  struct Step {
    bool ok;
    size_t said_after;
    const char* why;
  };
  // The steps run on one line object, so said_after is a running total: two messages over four
  // failures.
  const Step steps[] = {
      {true, 0, "a success says nothing"},
      {false, 1, "the first failure is said"},
      {false, 1, "a repeat every tick is not"},
      {false, 1, "nor the hundredth"},
      {true, 1, "a success ends the failure quietly"},
      {false, 2, "a failure that comes back is said again"},
  };
  for (const Step& s : steps) {
    if (s.ok)
      line.succeeded();
    else
      line.failed("cannot save");
    EXPECT_EQ(said.size(), s.said_after) << s.why;
  }
  EXPECT_EQ(said.front(), "cannot save");
}

TEST(FailureLine, GoesToStderrByDefault) {
  FailureLine line;
  testing::internal::CaptureStderr();
  line.failed("cannot save the list");
  line.failed("cannot save the list");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot save the list\n");
}

// Being quiet goes by key, not by text: the second message for "a" differs and is still held back.
// After "b" succeeds only "b" may speak again, while "a" waits for its own success.
TEST(FailureLines, EachKeyIsSaidOnceUntilThatKeySucceeds) {
  std::vector<std::string> said;
  FailureLines lines([&](std::string_view l) { said.emplace_back(l); });
  lines.failed("a", "file a failed");
  lines.failed("a", "file a failed again");
  lines.failed("b", "file b failed");
  EXPECT_EQ(said, (std::vector<std::string>{"file a failed", "file b failed"}));
  lines.succeeded("b");  // another key's success leaves "a" quiet
  lines.failed("a", "file a failed");
  lines.failed("b", "file b failed once more");
  lines.succeeded("a");
  lines.failed("a", "file a failed after working");
  EXPECT_EQ(said,
            (std::vector<std::string>{"file a failed", "file b failed", "file b failed once more",
                                      "file a failed after working"}));
}

}  // namespace
}  // namespace bw::util
