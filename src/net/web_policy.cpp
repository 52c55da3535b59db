/*
 * Decides which addresses may be requested and puts that decision into the HTTP client's settings.
 * client_settings copies the connection options from the configuration and passes them to
 * configure_http_client, which installs the time-outs and a redirect hook. For each redirect the
 * hook asks redirect_policy, which checks the count and then is_maker_url.
 */
#include "net/web_policy.h"

#include <vector>

#include "net/url.h"

namespace bw::net {

namespace {

// Listed hosts do not go through parse_domain, so a non-ASCII name matches only when listed in its
// "xn--" form.
bool same_host(std::string_view host, std::string_view listed) {
  if (host.size() != listed.size()) return false;
  for (size_t i = 0; i < host.size(); ++i) {
    char a = host[i], b = listed[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

bool is_maker_url(std::string_view text, std::span<const std::string> hosts) {
  auto url = parse_url(text);
  // parse_url has already dropped a written ":443", so only other ports fail here.
  if (!url || url->scheme != "https" || url->port) return false;
  if (!url->username.empty() || !url->password.empty()) return false;
  for (const auto& listed : hosts)
    if (same_host(url->host, listed)) return true;
  return false;
}

RedirectAction redirect_policy(const RedirectAttempt& attempt, std::span<const std::string> hosts) {
  if (attempt.requested.size() > MAX_REDIRECT_HOPS) return RedirectAction::Stop;
  return is_maker_url(attempt.target, hosts) ? RedirectAction::Follow : RedirectAction::Stop;
}

ClientSettings configure_http_client(ClientSettings settings, std::span<const std::string> hosts) {
  settings.request_timeout = REQUEST_TIMEOUT;
  settings.connect_timeout = CONNECT_TIMEOUT;
  // The hook owns a copy of the hosts because it lives on in the returned settings, while the
  // span's strings may be gone by then.
  settings.redirect = [owned = std::vector<std::string>(hosts.begin(), hosts.end())](
                          const RedirectAttempt& attempt) {
    return redirect_policy(attempt, owned);
  };
  return settings;
}

ClientSettings client_settings(const core::Config& config) {
  ClientSettings settings;
  settings.ca_file = config.ca_file;
  settings.connect_to = config.connect_to;
  return configure_http_client(std::move(settings), maker_hosts(config));
}

}  // namespace bw::net
