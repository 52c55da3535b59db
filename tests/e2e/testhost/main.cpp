// brindlewick-testhost: the program as it ships, with a configuration for the end-to-end
// download tests: it trusts a test certificate authority, verifies pack lists with a test key
// and reaches every maker host at a loopback port. A test program only, never shipped.
//
//   BW_TESTHOST_CA        the test CA's certificate file (PEM)
//   BW_TESTHOST_PACK_KEY  the pack-list key, standard base64
//   BW_TESTHOST_PORT      the loopback port the maker hosts lead to
//   BW_TESTHOST_UPDATE_KEY       (optional) the update key: base64 of a minisign public key file
//   BW_TESTHOST_FIRST_TICK_MS    (optional) the update thread's first tick, in milliseconds
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"

int main() {
  const char* ca = std::getenv("BW_TESTHOST_CA");
  const char* key = std::getenv("BW_TESTHOST_PACK_KEY");
  const char* port = std::getenv("BW_TESTHOST_PORT");
  if (!ca || !key || !port) {
    std::fputs(
        "brindlewick-testhost: set BW_TESTHOST_CA, BW_TESTHOST_PACK_KEY and BW_TESTHOST_PORT\n",
        stderr);
    return 2;
  }
  bw::app::run_program([&] {
    bw::core::Config config = bw::core::shipped();
    config.ca_file = ca;
    config.pack_list_key = key;
    for (const std::string& host : config.maker_hosts)
      config.connect_to[host + ":443"] = std::string("127.0.0.1:") + port;
    if (const char* update_key = std::getenv("BW_TESTHOST_UPDATE_KEY"))
      config.update_keys = {update_key};
    if (const char* first = std::getenv("BW_TESTHOST_FIRST_TICK_MS"))
      config.update_first_delay = std::chrono::milliseconds(std::atoll(first));
    return bw::app::build_app_context(std::move(config), bw::assets::EMBEDDED_ASSETS);
  });
}
