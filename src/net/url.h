// A small URL parser for https addresses that follows the browsers' URL rules (the WHATWG URL
// standard) for what the web-access policy checks: scheme, credentials, host and port. It
// parses absolute https URLs and references relative to one (a redirect's Location); every
// other scheme, an IP-address host and text that is not UTF-8 are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw::net {

struct Url {
  std::string scheme;             // always "https"
  std::string username;           // percent-encoded, possibly empty
  std::string password;           // percent-encoded, possibly empty
  std::string host;               // normalised domain
  std::optional<uint16_t> port;   // none when absent or the scheme's default (443)
  std::vector<std::string> path;  // segments, percent-encoded
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The whole URL in its normalised text form.
  std::string href() const;
  // The same without the fragment: what is sent to a server.
  std::string request_url() const;
};

// Parses `input`, relative to `base` when given (a reference such as "/packs/list" or
// "//host/x"). nullopt when the input is no https URL.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace bw::net
