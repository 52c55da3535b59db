#include "net/http_client.h"

#include <gtest/gtest.h>

#include "net/loopback_https.h"
#include "net/web_policy.h"

namespace bw::net {
namespace {

using nlohmann::json;

json redirect(const std::string& location, const std::string& body = "") {
  return {{"status", 302}, {"headers", {{"Location", location}}}, {"body", body}};
}

json ok(const std::string& body) { return {{"status", 200}, {"body", body}}; }

// Chains that hop between the maker's hosts, and redirects away from them.
json routes() {
  json r = json::object();
  const std::vector<std::string> ring = {"download.orrinvale.app", "www.orrinvale.net",
                                         "orrinvale.app",          "www.orrinvale.app",
                                         "download.orrinvale.net", "orrinvale.net"};
  for (int i = 1; i <= 5; ++i) {
    // four redirects, then an answer
    if (i < 5)
      r["/four/" + std::to_string(i)] =
          redirect("https://" + ring[i] + "/four/" + std::to_string(i + 1));
    else
      r["/four/5"] = ok("end of four");
    // five redirects: the fifth comes back as it is
    r["/five/" + std::to_string(i)] = redirect(
        "https://" + ring[i] + "/five/" + std::to_string(i + 1), "hop " + std::to_string(i));
  }
  r["/five/6"] = ok("must not be reached");
  r["/relative"] = redirect("/packs/target");
  r["/packs/target"] = ok("relative target");
  r["/to-other"] = redirect("https://example.org/x", "redirect body");
  r["/to-plain"] = redirect("http://download.orrinvale.app/packs/target");
  r["/to-port"] = redirect("https://download.orrinvale.app:8443/packs/target");
  r["/to-user"] = redirect("https://me@download.orrinvale.app/packs/target");
  r["/see-other"] = {{"status", 303}, {"headers", {{"Location", "/packs/target"}}}};
  r["/big"] = ok(std::string(1000, 'b'));
  r["/missing-location"] = {{"status", 301}, {"body", "no location"}};
  return r;
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(v);
    server_ = new bw::testing::LoopbackHttps(core::shipped().maker_hosts, routes());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { server_->clear_requests(); }

  static HttpClient client() {
    core::Config config = core::shipped();
    config.ca_file = server_->ca_file();
    config.connect_to = server_->connect_to();
    auto c = HttpClient::create(client_settings(config));
    if (!c) throw std::runtime_error(c.error());
    return std::move(*c);
  }

  static std::vector<std::string> paths_requested() {
    std::vector<std::string> out;
    for (const auto& line : server_->requests()) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }

  static bw::testing::LoopbackHttps* server_;
};

bw::testing::LoopbackHttps* HttpClientTest::server_ = nullptr;

TEST_F(HttpClientTest, FollowsFourRedirectsBetweenMakerHosts) {
  auto r = client().get_body("https://download.orrinvale.app/four/1", 1 << 20);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->head.status, 200);
  EXPECT_EQ(r->body, "end of four");
  EXPECT_EQ(r->head.url, "https://download.orrinvale.net/four/5");
  EXPECT_EQ(server_->requests(),
            (std::vector<std::string>{"download.orrinvale.app /four/1", "www.orrinvale.net /four/2",
                                      "orrinvale.app /four/3", "www.orrinvale.app /four/4",
                                      "download.orrinvale.net /four/5"}));
}

TEST_F(HttpClientTest, HandsBackTheFifthRedirectAsItCame) {
  auto r = client().get_body("https://download.orrinvale.app/five/1", 1 << 20);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->head.status, 302);
  EXPECT_EQ(r->body, "hop 5");
  ASSERT_NE(r->head.header("location"), nullptr);
  EXPECT_EQ(*r->head.header("LOCATION"), "https://orrinvale.net/five/6");
  EXPECT_EQ(paths_requested(),
            (std::vector<std::string>{"/five/1", "/five/2", "/five/3", "/five/4", "/five/5"}));
}

TEST_F(HttpClientTest, DoesNotFollowRedirectsAwayFromTheMakerPolicy) {
  for (const char* path : {"/to-other", "/to-plain", "/to-port", "/to-user", "/missing-location"}) {
    server_->clear_requests();
    auto r = client().get_body(std::string("https://download.orrinvale.app") + path, 1 << 20);
    ASSERT_TRUE(r) << path << ": " << r.error().text;
    EXPECT_EQ(r->head.status / 100, 3) << path;
    EXPECT_EQ(paths_requested(), std::vector<std::string>{path});
  }
  auto r = client().get_body("https://download.orrinvale.app/to-other", 1 << 20);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "redirect body");
}

TEST_F(HttpClientTest, ResolvesRelativeLocations) {
  for (const char* path : {"/relative", "/see-other"}) {
    auto r = client().get_body(std::string("https://www.orrinvale.app") + path, 1 << 20);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->head.status, 200);
    EXPECT_EQ(r->body, "relative target");
    EXPECT_EQ(r->head.url, "https://www.orrinvale.app/packs/target");
  }
}

TEST_F(HttpClientTest, WithoutTheRedirectRuleNothingIsFollowed) {
  ClientSettings s;
  s.ca_file = server_->ca_file();
  s.connect_to = server_->connect_to();
  auto c = HttpClient::create(s);
  ASSERT_TRUE(c);
  auto r = c->get_body("https://download.orrinvale.app/four/1", 1 << 20);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->head.status, 302);
  EXPECT_EQ(paths_requested(), std::vector<std::string>{"/four/1"});
}

TEST_F(HttpClientTest, BodyLimitAndSinkStop) {
  auto exact = client().get_body("https://download.orrinvale.app/big", 1000);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->body.size(), 1000u);
  auto over = client().get_body("https://download.orrinvale.app/big", 999);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, HttpErrorKind::TooLarge);

  struct Refuse : ResponseSink {
    long seen = 0;
    bool head(const ResponseHead& h) override {
      seen = h.status;
      return false;
    }
    bool chunk(std::string_view) override { return true; }
  } refuse;
  auto c = client();
  auto r = c.get("https://download.orrinvale.app/nothing-here", refuse);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Stopped);
  EXPECT_EQ(refuse.seen, 404);
}

TEST_F(HttpClientTest, ChecksTheServerCertificate) {
  ClientSettings s = configure_http_client({}, core::shipped().maker_hosts);
  s.connect_to = server_->connect_to();  // no CA file: the system's store does not know ours
  auto c = HttpClient::create(s);
  ASSERT_TRUE(c);
  auto r = c->get_body("https://download.orrinvale.app/big", 1 << 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Connect);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(HttpClientTest, RefusesAddressesThatAreNoHttpsUrls) {
  auto c = client();
  for (const char* url : {"http://download.orrinvale.app/big", "download.orrinvale.app/big", ""}) {
    auto r = c.get_body(url, 100);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().kind, HttpErrorKind::Url) << url;
  }
}

}  // namespace
}  // namespace bw::net
