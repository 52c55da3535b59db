// The embedder run on a small web root: what it keys, what it digests.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/sha256.h"
#include "support/temp_dir.h"

namespace bw::assets {
namespace {

// Passes the tool its two output paths first, the .cpp and the .bin, and then the roots in the
// order given. Single quotes hold a path with spaces together; a path that itself contains a
// single quote would break the command.
int run_embedder(const test::TempDir& out, const std::vector<std::filesystem::path>& roots) {
  std::string cmd = std::string("'") + BW_EMBED_TOOL + "' '" + (out / "t.cpp").string() + "' '" +
                    (out / "t.bin").string() + "'";
  for (const auto& r : roots) cmd += " '" + r.string() + "'";
  cmd += " 2>/dev/null";
  int rc = std::system(cmd.c_str());
  // system returns a wait status, not an exit code, so it has to be unpacked. An end without an
  // exit code becomes -1, which a caller that only expects nonzero also accepts as a refusal.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(Embedder, KeysEveryFileAndDigestsScriptsAndInlineScripts) {
  test::TempDir root, out;
  const std::string a_js = "export const a = 1;\r\n";
  const std::string b_mjs = "import './a.js';\n";
  const std::string page =
      "<!doctype html><html><head><style>p{}</style></head><body>\r\n"
      "<!-- <script>commented()</script> -->\r\n"
      "<script src=\"a.js\"></script>\r\n"
      "<script>first();\r\nsecond();</script>\r\n"
      "<script type=\"module\">third();</script></body></html>\r\n";
  root.write("a.js", a_js);
  root.write("lib/b.mjs", b_mjs);
  root.write("page.html", page);
  root.write(".hidden.js", "hidden()");
  root.write(".cache/x.js", "cached()");
  ASSERT_EQ(run_embedder(out, {root.path()}), 0);
  std::string text = test::slurp(out / "t.cpp");

  for (auto key : {"\"/a.js\"", "\"/lib/b.mjs\"", "\"/page.html\""})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  EXPECT_EQ(text.find("/.hidden.js"), std::string::npos);
  EXPECT_EQ(text.find(".cache"), std::string::npos);
  // Script files as they are, CR LF included; inline scripts as a browser hashes them.
  for (const auto& d :
       {test::policy_digest(a_js), test::policy_digest(b_mjs),
        test::policy_digest("first();\nsecond();"), test::policy_digest("third();")})
    EXPECT_NE(text.find(d), std::string::npos) << d;
  // The digest over the CR LF form must be absent as well; the checks above alone would still pass
  // if the tool wrote both forms.
  EXPECT_EQ(text.find(test::policy_digest("first();\r\nsecond();")), std::string::npos);
  EXPECT_EQ(text.find(test::policy_digest("commented()")), std::string::npos);
}

TEST(Embedder, RefusesOneKeyFromTwoRoots) {
  test::TempDir one, two, out;
  one.write("same.html", "1");
  two.write("same.html", "2");
  two.write("other.html", "3");
  EXPECT_NE(run_embedder(out, {one.path(), two.path()}), 0);
  test::TempDir three;
  three.write("third.css", "x");
  // This run writes to the same t.cpp as the refused one, so the text read below comes from the
  // accepted pair of roots.
  EXPECT_EQ(run_embedder(out, {one.path(), three.path()}), 0);
  std::string text = test::slurp(out / "t.cpp");
  EXPECT_NE(text.find("\"/same.html\""), std::string::npos);
  EXPECT_NE(text.find("\"/third.css\""), std::string::npos);
}

}  // namespace
}  // namespace bw::assets
