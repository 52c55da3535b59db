/*
 * Assembles the shipped configuration from build-time macros, fixed host lists and the
 * environment. The data and log directories share one lookup, and a directory that cannot be
 * determined comes back as an empty path, not as an error.
 */
#include "core/config.h"

#include <cstdlib>
#include <sstream>

namespace bw::core {

namespace {

std::filesystem::path xdg_dir(const char* var, const char* fallback, const std::string& id) {
  const char* v = std::getenv(var);
  // Only an absolute value counts, as the XDG specification asks; a relative one is ignored and
  // HOME is tried.
  if (v && *v == '/') return std::filesystem::path(v) / id;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / fallback / id;
  return {};
}

std::vector<std::string> split_keys(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  // Empty items are dropped: "a;;b;" gives "a" and "b", and an empty text gives no keys.
  while (std::getline(in, item, ';'))
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

std::filesystem::path app_data_dir(const std::string& identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share", identifier);
}

std::filesystem::path app_log_dir(const std::string& identifier) {
  return xdg_dir("XDG_STATE_HOME", ".local/state", identifier);
}

Config shipped() {
  Config c;
  c.data_dir = app_data_dir(c.identifier);
  c.log_dir = app_log_dir(c.identifier);
  c.maker_hosts = {"orrinvale.app", "www.orrinvale.app", "download.orrinvale.app",
                   "orrinvale.net", "www.orrinvale.net", "download.orrinvale.net"};
  c.pack_host = "download.orrinvale.app";
  c.update_hosts = {"www.orrinvale.app", "www.orrinvale.net"};
  c.pack_list_key = BW_PACK_LIST_KEY;
  c.update_keys = split_keys(BW_UPDATE_KEYS);
  std::error_code ec;
  // With the error code passed, a failed lookup gives an empty path instead of throwing.
  c.executable = std::filesystem::canonical("/proc/self/exe", ec);
  return c;
}

}  // namespace bw::core
