// The asset provider the app serves its pages from: the built-in files first, then the stored
// pack files under "3d/<pet id>/<path>" as the current pack list names them. A pack file is
// opened here and handed to the shell as a stream of that open file, only while its length on
// disk is the listed one and, the first time it is served in a run, its bytes match its
// digest.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assets/embedded_assets.h"
#include "core/config.h"
#include "platform/shell.h"

namespace bw::packs {

class PackState;

// The stored file the current list serves under `key` ("/3d/<pet id>/<path>", one leading
// "/" optional): the listed pet's first file whose path is exactly <path>, base files first,
// then each design's. Nothing before the store is set, with no catalogue, for a key outside
// "3d/", for an unlisted pet or path, and for a stored file that is missing, a link, not a
// regular file, of another length than listed, or whose bytes do not match its digest (such a
// file is removed and the pack thread woken to fetch it again).
std::optional<platform::FileBody> pack_asset_hook(PackState& state, std::string_view key);

class PackAssets : public platform::AssetProvider {
 public:
  // `policy` is the security policy sent with every pack file. `state` outlives the provider
  // (the program's is the App's, kept for the life of the process).
  PackAssets(std::shared_ptr<assets::EmbeddedAssets> builtin, PackState& state, std::string policy);

  // [main] The built-in file when there is one (built-in files always win), else the pack
  // file.
  std::optional<platform::Asset> get(const std::string& key) override;

 private:
  std::shared_ptr<assets::EmbeddedAssets> builtin_;
  PackState& state_;
  std::string policy_;
};

// [main, once, before any window] Sets the pack store up with the built-in files' names, so
// pets stored in an earlier run are served and shown at once, offline too, and answers the
// provider that wraps `builtin`. Without a data directory the store stays unset and only the
// built-in files are served.
std::shared_ptr<PackAssets> pack_assets_setup(std::shared_ptr<assets::EmbeddedAssets> builtin,
                                              PackState& state, const core::Config& config,
                                              std::string policy);

}  // namespace bw::packs
