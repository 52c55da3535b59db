// The web-access policy both downloaders follow: which addresses are the maker's, which
// redirects are followed, and the time-outs.
//
// The maker's hosts come from the configuration (Config::maker_hosts); these functions are
// pure and safe to call from any thread.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "core/config.h"
#include "net/http_client.h"

namespace bw::net {

// Redirects are followed only while at most this many addresses have been requested.
inline constexpr size_t MAX_REDIRECT_HOPS = 4;
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{60};
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{30};

// MAKER_HOSTS: the hosts the program may talk to.
inline std::span<const std::string> maker_hosts(const core::Config& config) {
  return config.maker_hosts;
}

// An https address on one of `hosts`, with no port but the default, no user name and no
// password. The host is compared whole, ASCII case ignored: a further sub-domain, an IP
// address or a trailing dot fails.
bool is_maker_url(std::string_view text, std::span<const std::string> hosts);

// Stop once more than MAX_REDIRECT_HOPS addresses were requested; otherwise follow only to a
// maker address.
RedirectAction redirect_policy(const RedirectAttempt& attempt, std::span<const std::string> hosts);

// The policy's three settings on `settings`: the whole-request and connect time-outs and the
// redirect hook. Everything else is left as given.
ClientSettings configure_http_client(ClientSettings settings, std::span<const std::string> hosts);

// Settings for a client of the program: the configuration's CA file and connection overrides
// (empty in the shipped program), then configure_http_client with its maker hosts.
ClientSettings client_settings(const core::Config& config);

}  // namespace bw::net
