/*
 * Checks how the stage page's Content-Security-Policy is widened so that it may compile
 * WebAssembly and load blob: URLs. The first test runs widen_stage_csp on bare policy strings; the
 * other two run stage_csp_hook, which edits a header list in place. Where the policy cannot be
 * rewritten, the headers must come out unchanged.
 */
#include <gtest/gtest.h>

#include "stage/stage_window.h"

namespace bw::stage {
namespace {

struct CspCase {
  const char* name;
  std::string in;
  std::optional<std::string> out;  // nullopt: left untouched
};

TEST(StageCsp, WidensThePolicyForWasmAndBlobs) {
  // script-src gains 'wasm-unsafe-eval'; connect-src, img-src and media-src gain blob:. One that
  // is missing is appended as a widened copy of default-src, because once it exists the browser no
  // longer falls back to default-src for it. With no default-src a missing directive is left out:
  // its absence restricts nothing, so adding it would tighten the policy. 'none' goes when a
  // source is added, since it only has meaning alone.
  const CspCase cases[] = {
      {"a media-src of its own keeps its sources and gains blob: once",
       "media-src 'self'; img-src blob:", "media-src 'self' blob:; img-src blob:"},
      {"none-only default-src gains three copies, each widened", "default-src 'none'",
       "default-src 'none'; script-src 'wasm-unsafe-eval'; connect-src blob:; img-src blob:; "
       "media-src blob:"},
      {"default sources are copied as written, in order",
       "default-src 'self' brindlewick:; script-src 'sha256-abc'",
       "default-src 'self' brindlewick:; script-src 'sha256-abc' 'wasm-unsafe-eval'; "
       "connect-src 'self' brindlewick: blob:; img-src 'self' brindlewick: blob:; "
       "media-src 'self' brindlewick: blob:"},
      {"an existing source in another case is not added twice",
       "script-src 'WASM-UNSAFE-EVAL' 'self'; IMG-SRC 'none'",
       "script-src 'WASM-UNSAFE-EVAL' 'self'; img-src blob:"},
      {"no default-src and no img-src: no img-src", "script-src 'self'; connect-src 'self'",
       "script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:"},
      {"directive names are lower-cased, sources kept as written, empty parts dropped",
       "  Default-Src  'Self' ;; ;STYLE-SRC\t'unsafe-inline';",
       "default-src 'Self'; style-src 'unsafe-inline'; script-src 'Self' 'wasm-unsafe-eval'; "
       "connect-src 'Self' blob:; img-src 'Self' blob:; media-src 'Self' blob:"},
      {"only the first directive of a name is widened", "img-src a; img-src b",
       "img-src a blob:; img-src b"},
      {"'none' is removed only where it is exact", "script-src 'none' 'NONE'",
       "script-src 'NONE' 'wasm-unsafe-eval'"},
      {"a directive with no sources is written as its name alone", "sandbox; default-src blob:",
       "sandbox; default-src blob:; script-src blob: 'wasm-unsafe-eval'; connect-src blob:; "
       "img-src blob:; media-src blob:"},
      {"a non-ASCII byte leaves the header alone", "default-src 'self' h\xc3\xa9.example",
       std::nullopt},
      {"a control byte leaves the header alone", "default-src 'self'\r\nX: y", std::nullopt},
      {"DEL leaves the header alone", "default-src \x7f", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widen_stage_csp(c.in), c.out);
  }
}

TEST(StageCsp, HookReplacesOnlyTheFirstPolicyHeaderAndLeavesOthers) {
  // The lower-case name comes first to show that header names match in any case and that list
  // order decides which policy is widened.
  platform::Headers headers = {
      {"Content-Type", "text/html"},
      {"content-security-policy", "default-src 'none'"},
      {"Content-Security-Policy", "img-src 'none'"},
  };
  stage_csp_hook("/stage.html", headers);
  EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"Content-Type", "text/html"}));
  EXPECT_EQ(headers[1].second,
            "default-src 'none'; script-src 'wasm-unsafe-eval'; connect-src blob:; img-src blob:; "
            "media-src blob:");
  EXPECT_EQ(headers[2].second, "img-src 'none'");
}

TEST(StageCsp, HookLeavesNonAsciiAndMissingHeadersAlone) {
  platform::Headers bad = {{"Content-Security-Policy", "default-src \xe2\x80\x9cx\xe2\x80\x9d"}};
  // The hook works in place, so a copy is needed to compare against.
  auto before = bad;
  stage_csp_hook("/stage.html", bad);
  EXPECT_EQ(bad, before);

  // A response without a policy must not gain one, as that would add restrictions.
  platform::Headers none = {{"Content-Type", "text/html"}};
  stage_csp_hook("/stage.html", none);
  EXPECT_EQ(none, (platform::Headers{{"Content-Type", "text/html"}}));
}

}  // namespace
}  // namespace bw::stage
