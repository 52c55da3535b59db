/*
 * Tests the scanner that finds what a page policy needs: the text of inline scripts, ready to be
 * digested, and the places where a nonce can be written into style tags. Small pages go through
 * scan_html and the whole result is compared, so a missed script, an extra one or a changed order
 * all fail. The digest function is checked on its own against fixed values.
 */
#include "html_scan.h"

#include <gtest/gtest.h>

namespace bw::embed {
namespace {

// The single quotes are part of the result, so it can be put into a policy as it stands.
TEST(CspDigest, MatchesKnownSha256Values) {
  EXPECT_EQ(csp_digest(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // The worked example of the policy language's own documentation.
  EXPECT_EQ(csp_digest("alert('Hello, world.');"),
            "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
}

struct ScanCase {
  const char* name;
  std::string html;
  std::vector<std::string> scripts;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class InlineScripts : public testing::TestWithParam<ScanCase> {};

TEST_P(InlineScripts, AreFoundAsABrowserSplitsThePage) {
  EXPECT_EQ(scan_html(GetParam().html).inline_scripts, GetParam().scripts);
}

// An empty list means the page has no script to digest, while a list with one empty string means
// an empty script was found. "</scripts>" does not end a script because another letter follows the
// name, and "<!-->" is already a complete comment.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineScripts,
    testing::Values(
        ScanCase{"plain", "<p>x</p><script>a()</script>", {"a()"}},
        ScanCase{"external_skipped", "<script src=\"a.js\"></script><script>b()</script>", {"b()"}},
        ScanCase{"external_with_text_skipped", "<script SRC=a.js>ignored</script>", {}},
        ScanCase{"module_and_importmap_count",
                 "<script type=\"importmap\">{}</script><script type=module>m()</script>",
                 {"{}", "m()"}},
        ScanCase{"upper_case_tags", "<SCRIPT>x</SCRIPT >", {"x"}},
        ScanCase{"quoted_gt_in_attribute",
                 "<script data-x=\"a>b\" data-y='c>d'>go()</script>",
                 {"go()"}},
        ScanCase{"markup_inside_script_is_text",
                 "<script>if (a<b) s='</p>';</script>",
                 {"if (a<b) s='</p>';"}},
        ScanCase{
            "end_tag_needs_a_delimiter", "<script>x='</scripts>'</script>", {"x='</scripts>'"}},
        ScanCase{
            "commented_out", "<!-- <script>no()</script> --><script>yes()</script>", {"yes()"}},
        ScanCase{"abrupt_comment", "<!--><script>yes()</script>", {"yes()"}},
        ScanCase{"inside_textarea", "<textarea><script>no()</script></textarea>", {}},
        ScanCase{"inside_style", "<style>a::after{content:'<script>no()</script>'}</style>", {}},
        ScanCase{
            "line_breaks_normalised", "<script>a()\r\nb()\rc()\n</script>", {"a()\nb()\nc()\n"}},
        ScanCase{"unterminated_runs_to_end", "<script>tail()", {"tail()"}},
        ScanCase{"empty", "<script></script>", {""}},
        ScanCase{"doctype_and_text_lt", "<!doctype html>1 < 2 <script>z</script>", {"z"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Five places look like a style tag but only two count: one is in a comment, one is textarea text,
// and stylex is another element.
TEST(StyleTags, OffsetsPointJustPastTheTagName) {
  std::string html =
      "<head><STYLE>a{}</STYLE><!-- <style> --><style media=x>b{}</style></head>"
      "<textarea><style></textarea><stylex></stylex>";
  auto scan = scan_html(html);
  ASSERT_EQ(scan.style_name_ends.size(), 2u);
  // "<style" is six characters, so stepping back six from the offset lands on the opening bracket,
  // and the character after the name shows that the offset is exact.
  EXPECT_EQ(html.substr(scan.style_name_ends[0] - 6, 7), "<STYLE>");
  EXPECT_EQ(html.substr(scan.style_name_ends[1] - 6, 8), "<style m");
}

}  // namespace
}  // namespace bw::embed
