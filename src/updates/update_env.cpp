/*
 * Turns the endpoint bases into full check addresses and builds an updater on the first of them.
 */
#include "updates/update_env.h"

namespace bw::updates {

std::vector<std::string> update_endpoints(const std::vector<std::string>& bases, unsigned bucket,
                                          bool bad) {
  std::vector<std::string> out;
  for (const std::string& base : bases) {
    // The {{...}} markers go out literally; only the bucket is filled in here, reduced to 0 to 99,
    // so 137 becomes b=37.
    std::string a = base + "?c=stable&t={{target}}&a={{arch}}&v={{current_version}}&b=" +
                    std::to_string(bucket % 100);
    if (bad) a += "&bad=1";
    a += "&app=orrinvale";
    out.push_back(std::move(a));
  }
  return out;
}

std::expected<Updater, std::string> build_updater_for_key(const UpdateEnv& env,
                                                          const std::string& key_text,
                                                          unsigned bucket) {
  // Built with bad as false, so this address carries no &bad=1.
  auto endpoints = update_endpoints(env.bases, bucket, false);
  if (endpoints.empty()) return std::unexpected("no update endpoint");
  return Updater::build(env.context, endpoints.front(), key_text, CHECK_TIMEOUT);
}

}  // namespace bw::updates
