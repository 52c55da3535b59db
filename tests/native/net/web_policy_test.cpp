#include "net/web_policy.h"

#include <gtest/gtest.h>

#include "net/url.h"

namespace bw::net {
namespace {

const std::vector<std::string>& hosts() {
  static const std::vector<std::string> h = core::shipped().maker_hosts;
  return h;
}

struct UrlCase {
  const char* url;
  bool maker;
};

TEST(IsMakerUrl, AcceptsOnlyPlainHttpsAddressesOnListedHosts) {
  const UrlCase cases[] = {
      {"https://download.orrinvale.app/packs/list", true},
      {"https://DOWNLOAD.Orrinvale.APP/packs/list", true},      // host case ignored
      {"https://download.orrinvale.app:443/packs/list", true},  // default port dropped
      {"https://download.orrinvale.app:0443/x", true},
      {"https://download.orrinvale.app:/x", true},  // empty port: none
      {"HTTPS://www.orrinvale.net/x", true},
      {"https://orrinvale.net", true},
      {"  https://orrinvale.app/x\n", true},        // surrounding blanks trimmed
      {"https://down\tload.orrinvale.app/", true},  // tabs and newlines removed
      {"https:download.orrinvale.app/x", true},     // slashes are optional for https
      {"https:\\\\download.orrinvale.app\\x", true},
      {"https://download%2Eorrinvale.app/x", true},              // the host is percent-decoded
      {"https://\xEF\xBD\x84ownload.orrinvale.app/", true},      // full-width "d" maps to "d"
      {"https://download.orrinvale.app\\@evil.example/", true},  // "\" ends the host
      {"https://@download.orrinvale.app/", true},                // empty credentials

      {"http://download.orrinvale.app/packs/list", false},
      {"https://download.orrinvale.app:8443/packs/list", false},
      {"https://download.orrinvale.app:65536/", false},
      {"https://download.orrinvale.app:44a/", false},
      {"https://user@download.orrinvale.app/", false},
      {"https://:secret@download.orrinvale.app/", false},
      {"https://user:secret@download.orrinvale.app/", false},
      {"https://download.orrinvale.app@evil.example/", false},
      {"https://evil.example\\@download.orrinvale.app/", false},
      {"https://cdn.download.orrinvale.app/", false},  // another sub-domain
      {"https://orrinvale.app.evil.example/", false},
      {"https://evilorrinvale.app/", false},
      {"https://download.orrinvale.app./", false},  // trailing dot
      {"https://127.0.0.1/", false},
      {"https://0x7f.1/", false},
      {"https://[::1]/", false},
      {"https://down load.orrinvale.app/", false},
      {"https://download.orrinvale.app%00/", false},
      {"wss://download.orrinvale.app/", false},
      {"https://", false},
      {"https:///", false},
      {"/packs/list", false},  // relative, with nothing to resolve against
      {"", false},
      {"https://download.orrinvale.app/\xFF", false},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_maker_url(c.url, hosts()), c.maker) << c.url;
}

TEST(IsMakerUrl, NeedsAListedHost) {
  EXPECT_FALSE(is_maker_url("https://download.orrinvale.app/", {}));
  const std::vector<std::string> upper = {"DOWNLOAD.ORRINVALE.APP"};
  EXPECT_TRUE(is_maker_url("https://download.orrinvale.app/", upper));
}

TEST(ParseUrl, NormalisesPathQueryAndFragment) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://h.example", "https://h.example/"},
      {"https://h.example/a/./b/../c/%2e%2E/d", "https://h.example/a/d"},
      {"https://h.example/a b?c d#e f", "https://h.example/a%20b?c%20d#e%20f"},
      {"https://h.example/\xC3\xA9?'", "https://h.example/%C3%A9?%27"},
      {"https://u:p@h.example:8443/", "https://u:p@h.example:8443/"},
      {"https://h.example/x/", "https://h.example/x/"},
      {"https://h.example/..", "https://h.example/"},
  };
  for (const auto& [in, out] : cases) {
    auto url = parse_url(in);
    ASSERT_TRUE(url) << in;
    EXPECT_EQ(url->href(), out) << in;
  }
}

TEST(ParseUrl, ResolvesRedirectLocationsAgainstTheCurrentAddress) {
  auto base = parse_url("https://download.orrinvale.app/packs/list?x=1");
  ASSERT_TRUE(base);
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b", "https://download.orrinvale.app/a/b"},
      {"other", "https://download.orrinvale.app/packs/other"},
      {"../up?q#f", "https://download.orrinvale.app/up?q#f"},
      {"?z", "https://download.orrinvale.app/packs/list?z"},
      {"#frag", "https://download.orrinvale.app/packs/list?x=1#frag"},
      {"", "https://download.orrinvale.app/packs/list?x=1"},
      {"//www.orrinvale.net/y", "https://www.orrinvale.net/y"},
      {"\\\\www.orrinvale.net\\y", "https://www.orrinvale.net/y"},
      {"https:rel", "https://download.orrinvale.app/packs/rel"},
      {"https://orrinvale.net/z", "https://orrinvale.net/z"},
  };
  for (const auto& [in, out] : cases) {
    auto url = parse_url(in, &*base);
    ASSERT_TRUE(url) << in;
    EXPECT_EQ(url->href(), out) << in;
    EXPECT_EQ(url->request_url(), std::string(out).substr(0, std::string(out).find('#')));
  }
  EXPECT_FALSE(parse_url("http://download.orrinvale.app/", &*base));
  EXPECT_FALSE(parse_url("//127.0.0.1/", &*base));
}

RedirectAttempt attempt(const char* target, size_t requested) {
  RedirectAttempt a{target, {}};
  for (size_t i = 0; i < requested; ++i)
    a.requested.push_back("https://download.orrinvale.app/" + std::to_string(i));
  return a;
}

TEST(RedirectPolicy, FollowsMakerTargetsWhileAtMostFourAddressesWereRequested) {
  const char* maker = "https://www.orrinvale.net/next";
  for (size_t n = 1; n <= MAX_REDIRECT_HOPS; ++n)
    EXPECT_EQ(redirect_policy(attempt(maker, n), hosts()), RedirectAction::Follow) << n;
  EXPECT_EQ(redirect_policy(attempt(maker, 5), hosts()), RedirectAction::Stop);
  EXPECT_EQ(redirect_policy(attempt("https://evil.example/", 1), hosts()), RedirectAction::Stop);
  EXPECT_EQ(redirect_policy(attempt("http://www.orrinvale.net/next", 1), hosts()),
            RedirectAction::Stop);
}

TEST(ConfigureHttpClient, SetsTheTimeOutsAndRedirectRuleAndKeepsTheRest) {
  ClientSettings given;
  given.ca_file = "ca.pem";
  given.connect_to = {{"a:443", "127.0.0.1:1"}};
  ClientSettings s = configure_http_client(given, hosts());
  EXPECT_EQ(s.request_timeout, std::chrono::seconds(60));
  EXPECT_EQ(s.connect_timeout, std::chrono::seconds(30));
  EXPECT_EQ(s.ca_file, "ca.pem");
  EXPECT_EQ(s.connect_to, given.connect_to);
  ASSERT_TRUE(s.redirect);
  EXPECT_EQ(s.redirect(attempt("https://orrinvale.app/", 4)), RedirectAction::Follow);
  EXPECT_EQ(s.redirect(attempt("https://orrinvale.app/", 5)), RedirectAction::Stop);
  EXPECT_EQ(s.redirect(attempt("https://orrinvale.org/", 1)), RedirectAction::Stop);
}

}  // namespace
}  // namespace bw::net
