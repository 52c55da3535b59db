// What the embedder needs to know of an HTML page: the text of each inline script (for the
// policy's script digests) and where each style start tag's name ends (where the served page
// gets its per-response style nonce).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bw::embed {

struct HtmlScan {
  // Each inline script's text as a browser hashes it: line breaks normalised to "\n".
  std::vector<std::string> inline_scripts;
  // Byte offsets just past "<style" of each style start tag, in file order.
  std::vector<size_t> style_name_ends;
};

// Scans a page the way an HTML tokenizer splits it at the top level: comments, doctypes and
// the raw-text elements are skipped, so a "<script" inside them is not a script.
HtmlScan scan_html(std::string_view html);

// The policy source for `bytes`: "'sha256-" + base64 of the SHA-256 digest + "'".
std::string csp_digest(std::string_view bytes);

}  // namespace bw::embed
