/*
 * Walks an HTML page from one "<" to the next, collecting the text of scripts without a src and
 * the place where each style tag's name ends, and turns bytes into a policy digest. scan_html
 * keeps a single offset that only moves forward; the helpers take an offset and answer where to go
 * on, with the page's end standing for a construct that is never closed. Style offsets refer to
 * the page as given, while script texts are copies with their line breaks changed.
 */
#include "html_scan.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <set>

namespace bw::embed {

namespace {

// These are HTML's five whitespace characters. std::isspace would also accept a vertical tab and
// depends on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is folded, so word must already be lower case.
bool starts_with_ci(std::string_view text, size_t at, std::string_view word) {
  // The subtraction is unsigned, so at must not be past the end of text. find_end_tag keeps to
  // this, having just matched the two bytes before at + 2.
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return false;
  return true;
}

// Offset of the end tag "</name" (followed by a space, "/" or ">") at or after `from`; npos
// when the element runs to the end of the page.
size_t find_end_tag(std::string_view html, size_t from, std::string_view name) {
  for (size_t at = html.find("</", from); at != std::string_view::npos;
       at = html.find("</", at + 2)) {
    size_t after = at + 2 + name.size();
    if (!starts_with_ci(html, at + 2, name)) continue;
    // The name has to stop here, so "</scripts>" does not close a script.
    if (after == html.size() || is_space(html[after]) || html[after] == '/' || html[after] == '>')
      return at;
  }
  return std::string_view::npos;
}

size_t skip_past(std::string_view html, size_t from, char c) {
  size_t at = html.find(c, from);
  return at == std::string_view::npos ? html.size() : at + 1;
}

// Reads the attributes of a start tag from `p` (just past its name) to the closing ">".
// Answers the offset past ">" (or the page's end) and fills the lower-cased names.
size_t read_attributes(std::string_view html, size_t p, std::set<std::string>& names) {
  const size_t n = html.size();
  for (;;) {
    while (p < n && (is_space(html[p]) || html[p] == '/')) ++p;
    if (p >= n) return n;
    if (html[p] == '>') return p + 1;
    std::string name;
    // The first character is taken whatever it is, so a stray "=" starts a name and every round of
    // the outer loop moves forward.
    do {
      name += lower(html[p++]);
    } while (p < n && !is_space(html[p]) && html[p] != '/' && html[p] != '>' && html[p] != '=');
    names.insert(name);
    while (p < n && is_space(html[p])) ++p;
    // An attribute without a value, such as async, ends here, and the character at p is left for
    // the next round.
    if (p >= n || html[p] != '=') continue;
    ++p;
    while (p < n && is_space(html[p])) ++p;
    if (p < n && (html[p] == '"' || html[p] == '\'')) {
      // Jumping to the matching quote keeps a ">" inside the value from ending the tag, as in
      // data-x="a>b".
      p = skip_past(html, p + 1, html[p]);
    } else {
      while (p < n && !is_space(html[p]) && html[p] != '>') ++p;
    }
  }
}

// A browser hashes a script's text after the parser has turned CR LF and lone CR into LF.
std::string normalise_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // The LF of a CR LF pair is skipped because its break is already written: "a\r\nb\rc"
      // becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What these elements hold is passed over as text, so a style tag inside a noscript is not
// reported either.
constexpr std::array<std::string_view, 9> kRawTextElements = {
    "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript", "script"};

}  // namespace

HtmlScan scan_html(std::string_view html) {
  HtmlScan out;
  const size_t n = html.size();
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    // The search for the end starts at the opener's own dashes: in "<!-->" the "-->" is found at i
    // + 2, which gives an end of i + 5.
    if (html.substr(i, 4) == "<!--") {
      // "<!-->" and "<!--->" are complete comments; "--!>" also ends one.
      size_t a = html.find("-->", i + 2);
      size_t b = html.find("--!>", i + 2);
      // The earlier of the two endings wins. A missing one counts as n, so a comment that never
      // closes takes the rest of the page.
      size_t end = std::min(a == std::string_view::npos ? n : a + 3,
                            b == std::string_view::npos ? n : b + 4);
      i = end;
      continue;
    }
    if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?')) {
      i = skip_past(html, i + 1, '>');
      continue;
    }
    if (i + 2 < n && html[i + 1] == '/' && is_alpha(html[i + 2])) {
      i = skip_past(html, i + 2, '>');
      continue;
    }
    // A "<" with no letter after it is text, as in "a < b". Moving on by one byte lets the second
    // "<" of "<<p>" still open a tag.
    if (i + 1 >= n || !is_alpha(html[i + 1])) {
      ++i;
      continue;
    }
    size_t p = i + 1;
    std::string name;
    while (p < n && !is_space(html[p]) && html[p] != '/' && html[p] != '>')
      name += lower(html[p++]);
    const size_t name_end = p;
    std::set<std::string> attributes;
    i = read_attributes(html, p, attributes);
    if (name == "plaintext") break;  // the rest of the page is text
    if (std::find(kRawTextElements.begin(), kRawTextElements.end(), name) == kRawTextElements.end())
      continue;
    // read_attributes has left i just past the start tag's ">", which is where the element's text
    // begins.
    size_t close = find_end_tag(html, i, name);
    size_t body_end = close == std::string_view::npos ? n : close;
    if (name == "style") out.style_name_ends.push_back(name_end);
    // A script with a src does not run its inline text, so it needs no digest.
    if (name == "script" && !attributes.contains("src"))
      out.inline_scripts.push_back(normalise_line_breaks(html.substr(i, body_end - i)));
    i = close == std::string_view::npos ? n : skip_past(html, close + 2, '>');
  }
  return out;
}

std::string csp_digest(std::string_view bytes) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The encoded length includes the closing NUL, so b64 can be joined as a C string. The 32 digest
  // bytes become 44 characters, padding included.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

}  // namespace bw::embed
