/*
 * Turns the text of an https URL into a Url of percent-encoded parts, and writes a Url back as
 * text. parse_url checks, trims and strips the text, splits off the scheme and hands the text to a
 * Parser. The Parser's methods work left to right on that one string: each takes a position, fills
 * its part of the shared Url and passes control on, from the authority to the path, query and
 * fragment. A relative reference first copies what it keeps from the base. A false from one step
 * ends the parse, and the half-filled Url is dropped.
 */
#include "net/url.h"

#include "net/url_host.h"

namespace bw::net {

namespace {

// ---- percent-encode sets ------------------------------------------------------------------

bool in_c0_set(unsigned char c) { return c < 0x20 || c > 0x7e; }

bool in_fragment_set(unsigned char c) {
  return in_c0_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}

bool in_query_set(unsigned char c) {
  return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

// Special schemes such as https also encode the apostrophe in a query. As https is the one scheme
// accepted, query() uses this set alone.
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }

bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}

bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

// '%' is in none of the sets, so an escape already in the text passes through as it is: "%41"
// stays "%41" and is not encoded twice. A space becomes "%20" and the byte 0xC3 becomes "%C3". The
// cast to unsigned matters, since a negative char would give an index outside kHex.
void append_encoded(std::string& out, char ch, bool (*in_set)(unsigned char)) {
  auto c = static_cast<unsigned char>(ch);
  if (!in_set(c)) {
    out.push_back(ch);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

// ---- small predicates ---------------------------------------------------------------------

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Must come before the loop, which reads len - 1 bytes beyond the lead byte.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Refuses over-long forms, surrogates and values past the last code point: E0 80 80 gives 0,
    // ED A0 80 gives 0xD800 and F4 90 80 80 gives 0x110000. Two-byte forms need no test, as a lead
    // byte of 0xC2 or more already gives at least 0x80.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += len;
  }
  return true;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_slash(char c) { return c == '/' || c == '\\'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Runs on segments that are already encoded. That works because append_encoded leaves both '.' and
// '%' alone, so "%2E" arrives here as typed.
bool single_dot(std::string_view seg) { return seg == "." || lower(seg) == "%2e"; }

bool double_dot(std::string_view seg) {
  std::string l = lower(seg);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// ---- parser -------------------------------------------------------------------------------

class Parser {
 public:
  // Holds its own copy of the text but only a reference to the Url, which must outlive the parser.
  Parser(std::string input, Url& url) : in_(std::move(input)), url_(url) {}

  // From just after the scheme's slashes (any number of "/" and "\" are skipped): the
  // authority, then the path, query and fragment.
  bool authority(size_t p) {
    while (p < in_.size() && is_slash(in_[p])) ++p;
    size_t end = p;
    while (end < in_.size() && !is_slash(in_[end]) && in_[end] != '?' && in_[end] != '#') ++end;
    std::string_view auth(in_.data() + p, end - p);
    size_t at = auth.rfind('@');
    if (at != std::string_view::npos) {
      userinfo(auth.substr(0, at));
      auth.remove_prefix(at + 1);
      if (auth.empty()) return false;
    }
    if (!host_and_port(auth)) return false;
    return path_start(end);
  }

  // A reference relative to `base`, from position p.
  bool relative(size_t p, const Url& base) {
    // One slash keeps the base's authority and replaces the whole path; the base's query is not
    // copied. With two slashes only the scheme is kept, and authority() skips the second slash
    // itself.
    if (p < in_.size() && is_slash(in_[p])) {
      ++p;
      if (p < in_.size() && is_slash(in_[p])) return authority(p);
      copy_authority(base);
      return path(p);
    }
    copy_authority(base);
    url_.path = base.path;
    url_.query = base.query;
    // An empty reference gives the base without its fragment, which is not copied in any branch.
    if (p == in_.size()) return true;
    if (in_[p] == '?') return query(p + 1);
    if (in_[p] == '#') return fragment(p + 1);
    // A new path drops the base's query and replaces its last segment: "c?x" against "/a/b" pops
    // "b" and appends "c", giving "/a/c?x".
    url_.query.reset();
    if (!url_.path.empty()) url_.path.pop_back();
    return path(p);
  }

 private:
  void copy_authority(const Url& base) {
    url_.username = base.username;
    url_.password = base.password;
    url_.host = base.host;
    url_.port = base.port;
  }

  void userinfo(std::string_view text) {
    // Every "@" but the last belongs to the credentials.
    bool password = false;
    for (char c : text) {
      // Only the first ":" separates the two parts. A later one is encoded into the password, so
      // "a:b:c" gives the user name "a" and the password "b%3Ac".
      if (c == ':' && !password) {
        password = true;
        continue;
      }
      append_encoded(password ? url_.password : url_.username, c, in_userinfo_set);
    }
  }

  bool host_and_port(std::string_view text) {
    // Colons inside brackets belong to an IPv6 literal and do not start a port. parse_domain then
    // refuses such a host.
    bool brackets = false;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '[') brackets = true;
      if (text[i] == ']') brackets = false;
      if (text[i] == ':' && !brackets) {
        colon = i;
        break;
      }
    }
    std::string_view host = text.substr(0, colon);
    if (host.empty()) return false;
    auto domain = parse_domain(host);
    if (!domain) return false;
    url_.host = std::move(*domain);
    url_.port.reset();
    if (colon == std::string_view::npos) return true;
    std::string_view port = text.substr(colon + 1);
    uint32_t value = 0;
    for (char c : port) {
      if (!is_digit(c)) return false;
      value = value * 10 + static_cast<uint32_t>(c - '0');
      // Tested after each digit, so value stays below 655360 and cannot overflow however many
      // digits follow.
      if (value > 65535) return false;
    }
    // "h:", "h:443" and "h:0443" all end up with no port, so equal addresses compare and print
    // alike.
    if (!port.empty() && value != 443) url_.port = static_cast<uint16_t>(value);
    return true;
  }

  bool path_start(size_t p) {
    url_.path.clear();
    if (p < in_.size() && is_slash(in_[p])) ++p;
    return path(p);
  }

  bool path(size_t p) {
    std::string segment;
    for (;; ++p) {
      // The '\0' only fills in at the end of the text. A real NUL byte can occur too, so the end
      // is recognised by position and not by this value.
      char c = p < in_.size() ? in_[p] : '\0';
      bool end = p == in_.size() || c == '?' || c == '#';
      if (end || is_slash(c)) {
        if (double_dot(segment)) {
          if (!url_.path.empty()) url_.path.pop_back();
          if (!is_slash(c)) url_.path.emplace_back();
        } else if (single_dot(segment)) {
          if (!is_slash(c)) url_.path.emplace_back();
        } else {
          url_.path.push_back(segment);
        }
        segment.clear();
        if (p == in_.size()) return true;
        if (c == '?') return query(p + 1);
        if (c == '#') return fragment(p + 1);
        continue;
      }
      append_encoded(segment, c, in_path_set);
    }
  }

  bool query(size_t p) {
    std::string q;
    for (; p < in_.size() && in_[p] != '#'; ++p) append_encoded(q, in_[p], in_special_query_set);
    // A bare "?" stores an empty string, not nullopt, so request_url() writes the "?" back.
    url_.query = std::move(q);
    if (p < in_.size()) return fragment(p + 1);
    return true;
  }

  bool fragment(size_t p) {
    std::string f;
    for (; p < in_.size(); ++p) append_encoded(f, in_[p], in_fragment_set);
    url_.fragment = std::move(f);
    return true;
  }

  std::string in_;
  Url& url_;
};

}  // namespace

std::optional<Url> parse_url(std::string_view raw, const Url* base) {
  if (!valid_utf8(raw)) return std::nullopt;
  size_t b = 0, e = raw.size();
  while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
  std::string in;
  in.reserve(e - b);
  // Tabs and line breaks go from the whole text, not only its ends, and before the scheme is
  // looked for: a scheme split by a line break is still read as https.
  for (size_t i = b; i < e; ++i)
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') in.push_back(raw[i]);

  std::optional<std::string> scheme;
  size_t p = 0;
  if (!in.empty() && is_alpha(in[0])) {
    size_t i = 1;
    while (i < in.size() &&
           (is_alpha(in[i]) || is_digit(in[i]) || in[i] == '+' || in[i] == '-' || in[i] == '.'))
      ++i;
    // Without a ":" straight after these characters the text has no scheme and is read from
    // position 0 as a reference, as with "packs/list".
    if (i < in.size() && in[i] == ':') {
      scheme = lower(std::string_view(in).substr(0, i));
      p = i + 1;
    }
  }

  Url url;
  url.scheme = "https";
  Parser parser(in, url);
  bool ok;
  if (scheme) {
    if (*scheme != "https") return std::nullopt;
    // With an https base, "https:x" without two slashes is a reference relative to it.
    bool two_slashes = p + 1 < in.size() && in[p] == '/' && in[p + 1] == '/';
    ok = (base && !two_slashes) ? parser.relative(p, *base) : parser.authority(p);
  } else {
    if (!base) return std::nullopt;
    ok = parser.relative(0, *base);
  }
  if (!ok) return std::nullopt;
  return url;
}

std::string Url::request_url() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  // Each segment brings its own slash, so a single empty segment prints as "/".
  for (const auto& seg : path) out += "/" + seg;
  if (query) out += "?" + *query;
  return out;
}

std::string Url::href() const {
  std::string out = request_url();
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace bw::net
