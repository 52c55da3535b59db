// Test support: pack directories made in the test and released with the maker's tool, and a
// loopback HTTPS download host serving the release, with per-path behaviour the test scripts
// (pack_host_server.mjs says which).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config.h"
#include "net/loopback_https.h"
#include "net/web_policy.h"
#include "pack_maker.h"
#include "packs/pack_live.h"
#include "support/temp_dir.h"

namespace bw::packs::testing {

namespace fs = std::filesystem;
using nlohmann::json;

inline constexpr const char* kPackHost = "download.orrinvale.app";

// One pet of a pack directory: base files and designs, path -> bytes.
struct PetSource {
  std::string id;
  std::map<std::string, std::string> base;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> designs;  // first first
};

// A walker's files: its design list and model, and two coats; `shared` bytes, when given,
// are one more base file ("shared.bin") that other pets may carry too.
inline PetSource walker(const std::string& id, const std::string& shared = "") {
  PetSource pet{id,
                {{"designs.json", R"({"designs":["tan","spots"],"pet":")" + id + "\"}"},
                 {"model.glb", "model of " + id + std::string(3000, 'm')}},
                {{"tan", {{"coats/tan.webp", "tan coat of " + id + std::string(500, 't')}}},
                 {"spots", {{"coats/spots.webp", "spotted coat of " + id}}}}};
  if (!shared.empty()) pet.base["shared.bin"] = shared;
  return pet;
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Writes the pack directory the maker's tool reads.
inline void write_pack_dir(const fs::path& dir, const std::vector<PetSource>& pets) {
  for (const PetSource& pet : pets) {
    const fs::path folder = dir / pet.id;
    json designs = json::array();
    for (const auto& [name, files] : pet.designs) {
      json paths = json::array();
      for (const auto& [path, bytes] : files) {
        write_bytes(folder / path, bytes);
        paths.push_back(path);
      }
      designs.push_back(json::array({name, paths}));
    }
    for (const auto& [path, bytes] : pet.base) write_bytes(folder / path, bytes);
    json pack = {{"first", pet.designs.front().first}, {"designs", designs}};
    write_bytes(folder / "pack.json", pack.dump());
  }
}

// A port on the loopback address that nobody listens on: connections are refused.
inline int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The download host: every maker host and one other host lead to it.
class PackHost {
 public:
  PackHost()
      : server_(hosts(), json::object(),
                fs::path(BW_TEST_SOURCE_DIR) / "native/packs/pack_host_server.mjs") {}

  static std::vector<std::string> hosts() {
    auto h = core::shipped().maker_hosts;
    h.push_back("elsewhere.example");
    return h;
  }

  // Builds `pets` into a release the host serves, signed with `key`, serial `serial`.
  // Answers the verified list.
  PackList publish(const std::vector<PetSource>& pets, const tools::packs::SigningKey& key,
                   uint64_t serial = 1) {
    bw::test::TempDir source;
    write_pack_dir(source.path(), pets);
    fs::remove_all(release());
    auto made = tools::packs::write_pack_release(source.path(), key, {serial, serial}, release());
    if (!made) throw std::runtime_error(made.error());
    auto list = list_bytes();
    auto verified = verify_signed_pack_list(list, key.public_key, 0);
    if (!verified) throw std::runtime_error("the release list does not verify");
    return *verified;
  }

  fs::path release() const { return server_.dir() / "release"; }
  std::string list_bytes() const {
    std::ifstream in(release() / "list", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Replaces the scripted behaviour, keyed by request path.
  void set_routes(const json& routes) const {
    const fs::path tmp = server_.dir() / "routes.json.tmp";
    std::ofstream(tmp) << routes.dump();
    fs::rename(tmp, server_.dir() / "routes.json");
  }
  void open_gate(const std::string& name) const {
    write_bytes(server_.dir() / "gates" / name, "open");
  }

  // The paths asked for so far, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const std::string& line : server_.requests())
      out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  size_t count(const std::string& path) const {
    size_t n = 0;
    for (const auto& p : paths()) n += p == path;
    return n;
  }
  void clear_requests() const { server_.clear_requests(); }

  // A configuration that reaches this host and trusts its certificate.
  core::Config config(const fs::path& data_dir, const std::string& key_base64) const {
    core::Config c = core::shipped();
    c.data_dir = data_dir;
    c.pack_list_key = key_base64;
    c.ca_file = server_.ca_file();
    c.connect_to = server_.connect_to();
    return c;
  }
  int port() const { return server_.port(); }
  std::string ca_file() const { return server_.ca_file(); }

 private:
  bw::testing::LoopbackHttps server_;
};

// Waits until `done` holds, for at most `limit`.
template <class Fn>
bool wait_until(Fn&& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace bw::packs::testing
