/*
 * Checks the embedded web files from two sides: the built table against the files on disk, and
 * small tables made in memory for states the built one does not have. The disk side is worked out
 * again with a directory walk, regular expressions and a separate digest helper, so a mistake in
 * the embedder does not also turn up in the expected values. The made tables go through the same
 * EmbeddedAssets and check_table calls. The last tests cover the building of a page's policy and
 * the choice of a MIME type.
 */
#include "assets/embedded_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "app/context.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace bw::assets {
namespace {

using app::SECURITY_POLICY;

namespace fs = std::filesystem;

bool ends_with_any(const std::string& key, std::initializer_list<const char*> exts) {
  for (auto e : exts)
    if (key.ends_with(e)) return true;
  return false;
}

// Every file of the web roots the build embeds, by key, read from disk.
std::map<std::string, fs::path> files_on_disk() {
  // The map keeps keys in ascending byte order, and the key test compares that order directly with
  // what the assets report.
  std::map<std::string, fs::path> out;
  // The build hands over the roots as one string with colons between them, so a root path cannot
  // contain a colon.
  std::stringstream roots(BW_EMBED_ROOTS);
  for (std::string root; std::getline(roots, root, ':');) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->path().filename().string().starts_with(".")) {
        // Without this the walk would still go down into a hidden directory, because continue
        // skips only the entry itself. It has to be called before the iterator is advanced.
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file())
        out["/" + fs::relative(it->path(), root).generic_string()] = it->path();
    }
  }
  return out;
}

// Inline scripts the way the policy language counts them, found by a pattern rather than
// the embedder's scanner.
std::vector<std::string> inline_scripts(std::string html) {
  // Line breaks come first, since a digest is taken over the normalised text: both CR LF and a
  // lone CR become LF.
  html = std::regex_replace(html, std::regex("\r\n?"), "\n");
  // The lazy match stops at the first closing mark, so a script between two comments survives.
  // Comments must go before the search below, or a commented-out script would be counted.
  html = std::regex_replace(html, std::regex("<!--[\\s\\S]*?-->"), "");
  std::vector<std::string> out;
  // Group 1 holds the attributes and group 2 the script text. The attributes end at the first
  // greater-than sign, so this pattern suits only pages that have none inside a quoted value of a
  // script tag.
  std::regex script("<script((?:\\s[^>]*)?)>([\\s\\S]*?)</script\\s*>", std::regex::icase);
  for (std::sregex_iterator it(html.begin(), html.end(), script), end; it != end; ++it)
    if (!std::regex_search((*it)[1].str(), std::regex("\\bsrc\\s*=", std::regex::icase)))
      out.push_back((*it)[2].str());
  return out;
}

// The nonce the policy gives styles, or empty.
std::string style_nonce(const std::string& csp) {
  std::smatch m;
  std::regex re("style-src [^;]*'nonce-([A-Za-z0-9+/=]+)'");
  return std::regex_search(csp, m, re) ? m[1].str() : std::string();
}

// The check for an empty search text is needed to end the loop: an empty string is found at 0 each
// time and erasing it changes nothing. The search restarts at the front after each removal.
std::string remove_all(std::string text, const std::string& what) {
  for (size_t at; !what.empty() && (at = text.find(what)) != std::string::npos;)
    text.erase(at, what.size());
  return text;
}

TEST(EmbeddedFiles, EveryFileIsServedUnderItsKeyWithExactlyItsBytes) {
  EmbeddedAssets assets(EMBEDDED_ASSETS, std::string(SECURITY_POLICY));
  auto disk = files_on_disk();
  // Two known pages must be there, otherwise an empty walk would let the loop below pass without
  // comparing anything.
  ASSERT_TRUE(disk.contains("/stage.html"));
  ASSERT_TRUE(disk.contains("/team.html"));
  std::vector<std::string> disk_keys;
  for (const auto& [key, path] : disk) disk_keys.push_back(key);
  EXPECT_EQ(assets.keys(), disk_keys);

  for (const auto& [key, path] : disk) {
    SCOPED_TRACE(key);
    const std::string file = test::slurp(path);
    EXPECT_EQ(assets.bytes(key), file);
    auto asset = assets.get(key);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->mime_type, mime_type_for(key));
    auto* body = std::get_if<std::string>(&asset->body);
    ASSERT_NE(body, nullptr);
    if (ends_with_any(key, {".html", ".htm"})) {
      // A page differs only by the nonce written into its style tags.
      std::string nonce = style_nonce(asset->csp);
      // Stops here on an empty nonce, because the next line would then strip the wrong text and
      // report a confusing difference in the body.
      ASSERT_FALSE(nonce.empty()) << asset->csp;
      EXPECT_EQ(remove_all(*body, " nonce=\"" + nonce + "\""), file);
    } else {
      EXPECT_EQ(*body, file);
      EXPECT_EQ(asset->csp, SECURITY_POLICY);
    }
  }
}

TEST(EmbeddedFiles, UnknownKeysAreNotFound) {
  EmbeddedAssets assets(EMBEDDED_ASSETS, std::string(SECURITY_POLICY));
  // Lookup is by exact key: a missing leading slash, other letter case, a trailing slash, the
  // empty string and a bare slash all have to miss, with no fallback to an index page.
  for (std::string key : {"/nothing.html", "stage.html", "/STAGE.HTML", "/stage.html/", "", "/",
                          "/3d/dog-beagle/designs.json"}) {
    EXPECT_FALSE(assets.get(key)) << key;
    EXPECT_FALSE(assets.bytes(key)) << key;
  }
}

TEST(EmbeddedFiles, DigestsMatchTheFiles) {
  auto disk = files_on_disk();
  // The pointers refer to rows of the built table itself, so inline_digests and digest are read in
  // place.
  std::map<std::string, const EmbeddedFile*> rows;
  for (const auto& f : EMBEDDED_ASSETS) rows[std::string(f.key)] = &f;
  for (const auto& [key, path] : disk) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(rows.contains(key));
    const EmbeddedFile& row = *rows[key];
    const std::string file = test::slurp(path);
    if (ends_with_any(key, {".js", ".mjs"})) {
      EXPECT_EQ(row.digest, test::policy_digest(file));
    } else {
      EXPECT_TRUE(row.digest.empty());
    }
    // Order and repeats count: the row must list one digest per inline script in page order. For
    // anything but a page the expected list stays empty.
    std::vector<std::string> expected;
    if (ends_with_any(key, {".html", ".htm"}))
      for (const auto& s : inline_scripts(file)) expected.push_back(test::policy_digest(s));
    EXPECT_EQ(std::vector<std::string>(row.inline_digests.begin(), row.inline_digests.end()),
              expected);
  }
}

TEST(EmbeddedFiles, APageCarriesItsDigestsEveryScriptDigestAndAFreshStyleNonce) {
  EmbeddedAssets assets(EMBEDDED_ASSETS, std::string(SECURITY_POLICY));
  for (const auto& page : EMBEDDED_ASSETS) {
    if (!page.key.ends_with(".html")) continue;
    SCOPED_TRACE(page.key);
    auto first = assets.get(std::string(page.key));
    auto second = assets.get(std::string(page.key));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(
        first->csp.starts_with("default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-"));
    // Cuts the policy from script-src to its end, so a digest placed in an earlier directive does
    // not count. If the directive were absent, substr would throw on the npos position and the
    // test would fail.
    auto script_src = first->csp.substr(first->csp.find("; script-src 'self'"));
    for (auto d : page.inline_digests) EXPECT_NE(script_src.find(d), std::string::npos) << d;
    // A page's policy has to allow the script files of the whole table, not only those the page
    // names.
    for (const auto& f : EMBEDDED_ASSETS) {
      if (!f.digest.empty()) {
        EXPECT_NE(script_src.find(f.digest), std::string::npos) << f.key;
      }
    }
    // Two requests for the same page must differ in their nonce; a nonce fixed per page or per
    // process would fail here.
    EXPECT_NE(style_nonce(first->csp), style_nonce(second->csp));
  }
}

// A table made here, to reach what the built one cannot show: several style tags, and a
// stored stream that does not decode.
struct MadeTable {
  std::vector<std::string> stored;
  std::vector<EmbeddedFile> rows;
  // The row keeps views of the key, the style offsets and the inline digests, not copies, so the
  // caller's objects must outlive the table. A null styles pointer means no style tags.
  void add(std::string_view key, const std::string& bytes, std::vector<uint32_t>* styles = nullptr,
           std::span<const std::string_view> inline_digests = {}) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    // Goes in as the capacity of the buffer and comes out as the length of the stream, which is
    // what the string is then cut to.
    size_t n = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const uint8_t*>(bytes.data()), &n,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    // Room for sixteen streams holds the strings still for that many rows. A further one could
    // move them, and a short stream is stored inside the string object, so its row would point at
    // freed memory.
    stored.reserve(16);  // rows point into these strings
    stored.push_back(std::move(out));
    const auto& s = stored.back();
    rows.push_back({.key = key,
                    .stored = {reinterpret_cast<const unsigned char*>(s.data()), s.size()},
                    .size = bytes.size(),
                    .digest = key.ends_with(".js") ? std::string_view("'sha256-JS'") : "",
                    .inline_digests = inline_digests,
                    .style_name_ends =
                        styles ? std::span<const uint32_t>(*styles) : std::span<const uint32_t>()});
  }
};

TEST(EmbeddedFiles, EveryStyleTagOfAPageGetsTheResponsesNonce) {
  const std::string page = "<style>a{}</style><p>x</p><style media=print>b{}</style>";
  // Offsets just past each tag name: the first "<style" ends at 6, and the second tag starts at 7
  // + 3 + 8 + 8 = 26, so its name ends at 32.
  std::vector<uint32_t> styles = {6, 32};
  static constexpr std::string_view kInline[] = {"'sha256-PAGE'"};
  MadeTable t;
  t.add("/a.js", "a()");
  t.add("/p.html", page, &styles, kInline);
  int n = 0;
  // A counting nonce source makes the result predictable: the first page served gets N1, and both
  // of its style tags must carry that same value.
  EmbeddedAssets assets(t.rows, "default-src 'self'", [&] { return "N" + std::to_string(++n); });
  auto asset = assets.get("/p.html");
  ASSERT_TRUE(asset);
  EXPECT_EQ(std::get<std::string>(asset->body),
            "<style nonce=\"N1\">a{}</style><p>x</p><style nonce=\"N1\" media=print>b{}</style>");
  // The base has only default-src, so both directives are added with its 'self' copied in. The
  // page's own digest comes before that of the script file.
  EXPECT_EQ(asset->csp,
            "default-src 'self'; script-src 'self' 'sha256-PAGE' 'sha256-JS'; "
            "style-src 'self' 'nonce-N1'");
  EXPECT_EQ(asset->mime_type, "text/html");
  EXPECT_EQ(std::get<std::string>(assets.get("/a.js")->body), "a()");
  EXPECT_EQ(assets.get("/a.js")->csp, "default-src 'self'");
}

TEST(EmbeddedFiles, AStoredStreamThatDoesNotDecodeIsNotServed) {
  MadeTable t;
  t.add("/bad.css", "body { color: red }");
  t.add("/short.css", "body { color: blue }");
  t.rows[0].stored = t.rows[0].stored.first(t.rows[0].stored.size() / 2);  // cut short
  t.rows[1].size -= 1;  // the stream decodes to more than recorded
  EmbeddedAssets assets(t.rows, "default-src 'self'");
  EXPECT_FALSE(assets.bytes("/bad.css"));
  EXPECT_FALSE(assets.get("/bad.css"));
  EXPECT_FALSE(assets.bytes("/short.css"));
}

TEST(EmbeddedFiles, TableChecksCatchWhatBreaksLookups) {
  MadeTable t;
  t.add("/b.css", "b");
  t.add("/a.css", "a");
  // The rows stand as "/b.css", "/a.css", which is out of order; after the swap below the same two
  // rows are accepted.
  EXPECT_FALSE(check_table(t.rows));
  std::swap(t.rows[0], t.rows[1]);
  EXPECT_TRUE(check_table(t.rows));
  t.rows[1].key = "/a.css";
  EXPECT_FALSE(check_table(t.rows)) << "duplicate key";
  // "c.css" still sorts after "/a.css" and is no duplicate, so only the rule about the leading
  // slash can refuse it.
  t.rows[1].key = "c.css";
  EXPECT_FALSE(check_table(t.rows)) << "no leading slash";
  EXPECT_TRUE(check_table(EMBEDDED_ASSETS));
}

struct PolicyCase {
  const char* name;
  std::string base;
  std::vector<std::string_view> digests;
  std::string nonce;
  std::string expected;
};

// Lets googletest show the case name in a failure instead of a dump of the struct's bytes.
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class PagePolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(PagePolicy, AddsDigestsAndNonce) {
  const auto& c = GetParam();
  EXPECT_EQ(page_policy(c.base, c.digests, c.nonce), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagePolicy,
    testing::Values(
        PolicyCase{"app_policy",
                   std::string(SECURITY_POLICY),
                   {"'sha256-A'", "'sha256-B'"},
                   "n1",
                   "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-n1'; "
                   "img-src 'self' data:; connect-src 'self'; script-src 'self' 'sha256-A' "
                   "'sha256-B'"},
        PolicyCase{"no_digests",
                   std::string(SECURITY_POLICY),
                   {},
                   "n2",
                   "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-n2'; "
                   "img-src 'self' data:; connect-src 'self'; script-src 'self'"},
        PolicyCase{"existing_script_src_and_repeats",
                   "script-src 'self' 'sha256-A'; STYLE-SRC x",
                   {"'sha256-A'", "'sha256-B'"},
                   "n",
                   "script-src 'self' 'sha256-A' 'sha256-B'; style-src x 'nonce-n'"},
        PolicyCase{"no_default_src",
                   "img-src data:",
                   {"'sha256-A'"},
                   "n",
                   "img-src data:; script-src 'sha256-A'; style-src 'nonce-n'"},
        PolicyCase{"stray_separators_and_spaces",
                   " ;default-src  'self' ;; ",
                   {},
                   "",
                   "default-src 'self'; script-src 'self'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MimeTypes, ByExtension) {
  EXPECT_EQ(mime_type_for("/stage.html"), "text/html");
  EXPECT_EQ(mime_type_for("/3d/lib/three.module.mjs"), "text/javascript");
  // The extension counts in either letter case.
  EXPECT_EQ(mime_type_for("/3d/cat-biscuit/cat.GLB"), "model/gltf-binary");
  EXPECT_EQ(mime_type_for("/team.css"), "text/css");
  EXPECT_EQ(mime_type_for("/faces/dog.png"), "image/png");
  EXPECT_EQ(mime_type_for("/3d/lion/roar.mp3"), "audio/mpeg");
  // The dot belongs to the directory, so the file has no extension and gets the general binary
  // type.
  EXPECT_EQ(mime_type_for("/a.dir/README"), "application/octet-stream");
}

}  // namespace
}  // namespace bw::assets
