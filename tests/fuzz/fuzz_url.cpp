// Addresses from outside (a redirect's Location, a configured host) through the URL parser, the
// host parser and the maker-address check. The first byte picks how the rest is read: alone,
// or as a reference against a fixed maker address. Whatever the check admits must be what it
// promises: https, a maker host, no port, no user name or password.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/config.h"
#include "net/url.h"
#include "net/url_host.h"
#include "net/web_policy.h"

namespace {

using namespace bw;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const core::Config config = core::shipped();
  static const net::Url base = *net::parse_url("https://download.orrinvale.app/packs/list");
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto url = net::parse_url(text, (data[0] & 1) ? &base : nullptr);
  if (url) {
    check(url->scheme == "https");
    check(!url->host.empty());
    // The normalised form reads back as itself.
    auto again = net::parse_url(url->href());
    check(again && again->href() == url->href());
    (void)url->request_url();
  }
  if (auto host = net::parse_domain(text)) check(!host->empty());

  if (net::is_maker_url(text, net::maker_hosts(config))) {
    auto maker = net::parse_url(text);
    check(maker.has_value());
    bool listed = false;
    for (const std::string& h : config.maker_hosts) listed = listed || maker->host == h;
    check(listed);
    check(!maker->port && maker->username.empty() && maker->password.empty());
  }

  net::RedirectAttempt attempt{std::string(text), {"https://download.orrinvale.app/packs/list"}};
  (void)net::redirect_policy(attempt, net::maker_hosts(config));
  return 0;
}
