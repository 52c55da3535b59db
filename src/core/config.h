// Everything the program reads from outside itself: identity, directories, hosts, keys,
// the CA file and test connection overrides. `shipped()` is the built-in configuration;
// tests build their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <vector>

namespace bw::core {

struct Config {
  std::string product_name = "Brindlewick";
  std::string version = BW_VERSION;
  std::string identifier = "com.orrinvale.app";
  // Empty when it cannot be had (no HOME and no XDG variable).
  std::filesystem::path data_dir;  // $XDG_DATA_HOME/<identifier>
  std::filesystem::path log_dir;   // $XDG_STATE_HOME/<identifier>
  std::vector<std::string> maker_hosts;
  std::string pack_host;
  std::vector<std::string> update_hosts;
  std::string pack_list_key;             // base64 Ed25519 public key
  std::vector<std::string> update_keys;  // base64 minisign public keys
  std::string ca_file;                   // empty: the system's trust store
  // "host:port" -> "address:port": where a connection to a host really goes (tests only).
  std::map<std::string, std::string> connect_to;
  // This program's executable, links resolved at start: an installed update replaces it.
  std::filesystem::path executable;
  // The update thread's first tick, when not its own (tests only).
  std::optional<std::chrono::milliseconds> update_first_delay;
};

// The data and log directories for `identifier` from the environment (XDG variables, else
// HOME); empty paths when neither is set.
std::filesystem::path app_data_dir(const std::string& identifier);
std::filesystem::path app_log_dir(const std::string& identifier);

// The built-in configuration of the shipped program.
Config shipped();

}  // namespace bw::core
