// The demo's pages, served under a strict policy that admits each page's inline script by its
// SHA-256 digest only.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/shell.h"

namespace bw::e2e {

// The colour of the square the top page draws, as the screenshot must find it.
inline constexpr int kSquareRgb[3] = {216, 30, 91};

class DemoAssets : public platform::AssetProvider {
 public:
  // `file_dir` receives the file served as a stream ("/file.txt").
  explicit DemoAssets(const std::filesystem::path& file_dir);
  std::optional<platform::Asset> get(const std::string& key) override;

 private:
  std::map<std::string, platform::Asset> assets_;
};

// 'sha256-<base64>' of a script's text, as a policy source.
std::string script_source(const std::string& script);

}  // namespace bw::e2e
