// Our updater: asks one endpoint for the newest release of this platform, decides by version
// whether it is an update, downloads the package, checks its minisign signature under one
// public key, and installs it by replacing our own executable.
//
// The endpoint answers 204 (no update) or 200 with a JSON manifest of at most 64 KiB:
//   {"version": SemVer 2.0, "url": the package, "signature": base64 of a minisign signature
//    file (at most 8 KiB), "size": bytes (at most 256 MiB), ...other members kept}
// A release is an update only when its version is greater than the running one, and only a
// signature whose trusted comment names that version ("version:<v>") is accepted.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "updates/minisign.h"
#include "util/json.h"

namespace bw::updates {

inline constexpr size_t MANIFEST_MAX_BYTES = 64 * 1024;
inline constexpr size_t SIGNATURE_MAX_BYTES = 8 * 1024;
inline constexpr uint64_t PACKAGE_MAX_BYTES = 256ull * 1024 * 1024;
// A package transfer that receives nothing for this long fails; a slow but moving one goes on.
inline constexpr std::chrono::seconds PACKAGE_STALL_TIMEOUT{60};

struct Update {
  std::string version;
  std::string url;
  std::string signature;  // base64 of the signature file
  uint64_t size = 0;
  util::Json manifest;
};

// A SemVer 2.0 version; precedence as the standard orders it (build metadata ignored).
struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};
std::optional<SemVer> parse_semver(std::string_view text);
int compare_semver(const SemVer& a, const SemVer& b);

// The update a manifest describes for a program running `running`: nullopt when its version is
// not greater; an error text when the manifest is malformed.
std::expected<std::optional<Update>, std::string> update_from_manifest(const util::Json& manifest,
                                                                       std::string_view running);

// What every updater shares: the policy's client settings, the running version, the platform
// words filling the endpoint's placeholders, and our executable.
struct UpdaterContext {
  net::ClientSettings client;
  std::string running_version;
  std::string target = "linux";
  std::string arch;                  // the build's machine ("x86_64", "aarch64", ...)
  std::filesystem::path executable;  // resolved at start: install replaces this file
};

// The build's machine word.
std::string build_arch();

enum class CheckKind { Failed, None, Update };
struct CheckAnswer {
  CheckKind kind = CheckKind::Failed;
  std::optional<Update> update;
};

class Updater {
 public:
  // Fails when the endpoint is no https address or the key text is no minisign public key.
  static std::expected<Updater, std::string> build(const UpdaterContext& context,
                                                   std::string endpoint, std::string key_text,
                                                   std::chrono::seconds timeout);

  // The endpoint with its placeholders filled in.
  std::string address() const;
  CheckAnswer check() const;
  // The update a stored manifest describes, tied to this updater's key.
  std::expected<std::optional<Update>, std::string> rebuild(const util::Json& manifest) const;
  // The package, at most its manifest's size.
  std::expected<std::string, std::string> download(const Update& update) const;
  // The bytes carry the update's signature, made for its version, under this updater's key.
  bool verify(const Update& update, std::string_view bytes) const;
  // Replaces our executable with the package, which must be an executable for this machine.
  std::expected<void, std::string> install(const Update& update, std::string_view bytes) const;

  const std::string& key_text() const { return key_text_; }

 private:
  Updater(const UpdaterContext& context, std::string endpoint, std::string key_text,
          MinisignKey key, std::chrono::seconds timeout);
  UpdaterContext context_;
  std::string endpoint_;
  std::string key_text_;
  MinisignKey key_;
  std::chrono::seconds timeout_;
};

// Whether `bytes` start as an ELF executable for the machine this program was built for.
bool is_executable_for_this_machine(std::string_view bytes);

// Writes `bytes` over `path` through a sibling temporary with the old file's mode, synced, then
// the folder synced. A failure leaves the old file and no temporary.
std::expected<void, std::string> replace_executable(const std::filesystem::path& path,
                                                    std::string_view bytes);

}  // namespace bw::updates
