/*
 * Turns the host text of a URL into a lower-case ASCII domain, or refuses it. parse_domain first
 * undoes percent escapes, then either lower-cases plain ASCII itself or sends the name through
 * ICU's international mapping. The checks for forbidden characters and for a numeric last label
 * run on the result, so they also see characters that decoding or mapping brought in. The ICU
 * object is opened on first use and shared by later calls.
 */
#include "net/url_host.h"

#include <unicode/uidna.h>

#include <array>
#include <memory>

namespace bw::net {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once. An incomplete or malformed escape is copied as it stands, so "%4" keeps its '%',
// and a '%' still present in the final name makes parse_domain refuse it. "%2541" becomes "%41"
// and fails in the same way.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// ASCII text with no "xn--" label maps to its lower-case form; anything else needs the full
// mapping.
bool needs_idna(std::string_view domain) {
  for (unsigned char c : domain)
    if (c >= 0x80) return true;
  size_t start = 0;
  for (;;) {
    size_t dot = domain.find('.', start);
    // For the last label dot is npos; dot - start is then still larger than what remains, and
    // substr cuts it to the end.
    if (starts_with_ace_prefix(domain.substr(start, dot - start))) return true;
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

struct IdnaCloser {
  void operator()(UIDNA* p) const { uidna_close(p); }
};

// Non-transitional processing with the bidi and joiner checks; the hyphen and DNS length
// checks are off, as browsers have them.
std::optional<std::string> idna_to_ascii(const std::string& domain) {
  // Opened once, on the first call. A failed open is kept as null, so later calls answer nullopt
  // without trying again.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode err = U_ZERO_ERROR;
    UIDNA* p = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &err);
    if (U_FAILURE(err)) p = nullptr;
    return std::unique_ptr<UIDNA, IdnaCloser>(p);
  }();
  if (!idna) return std::nullopt;
  // ICU reports faults in the name through info.errors and not through err, so both are tested
  // below. These bits are the faults let through; another one refuses the name.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t n =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      // On overflow n is the length needed, so the second attempt has room for the whole name.
      out.assign(static_cast<size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(err) || (info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::nullopt;
}

// Escapes can smuggle in separators that the URL parser did not see: "a%2Fb" decodes to "a/b",
// which would print as host "a" and path "/b". It is refused here.
bool forbidden_domain_char(unsigned char c) {
  if (c <= 0x20 || c == 0x7f) return true;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// True for empty text. ends_in_number relies on this for a bare "0x", which counts as a number,
// and tests for an empty label itself before the decimal case.
bool is_digits(std::string_view s, bool hex) {
  for (char c : s) {
    bool ok = hex ? hex_value(c) >= 0 : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The last label (a trailing empty one aside) is a decimal or 0x-hex number: the host is
// then read as an IPv4 address, or refused.
bool ends_in_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty() && is_digits(last, false)) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
    return is_digits(last.substr(2), true);
  return false;
}

}  // namespace

std::optional<std::string> parse_domain(std::string_view text) {
  if (!text.empty() && text.front() == '[') return std::nullopt;  // IPv6 literal
  std::string domain = percent_decode(text);
  std::string ascii;
  if (needs_idna(domain)) {
    auto mapped = idna_to_ascii(domain);
    if (!mapped) return std::nullopt;
    ascii = std::move(*mapped);
  } else {
    ascii.reserve(domain.size());
    for (char c : domain) ascii.push_back(ascii_lower(c));
  }
  // The mapping can remove characters entirely: a host of one soft hyphen leaves nothing.
  if (ascii.empty()) return std::nullopt;
  for (unsigned char c : ascii)
    if (forbidden_domain_char(c)) return std::nullopt;
  if (ends_in_number(ascii)) return std::nullopt;
  return ascii;
}

}  // namespace bw::net
