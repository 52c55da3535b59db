#include "packs/pack_assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "packs/pack_store.h"
#include "packs/stored_file_check.h"
#include "util/fd.h"
#include "util/files.h"

namespace bw::packs {

namespace {

const PackFile* find_listed_file(const PackEntry& pet, std::string_view path) {
  for (const PackFile& f : pet.base)
    if (f.path == path) return &f;
  for (const PackDesign& d : pet.designs)
    for (const PackFile& f : d.files)
      if (f.path == path) return &f;
  return nullptr;
}

// The stored file's bytes against its digest, the first time this file is served in the run.
// A file that fails is removed, unless another has taken its name meanwhile, and the pack
// thread is woken to fetch it again.
bool check_once(PackState& state, const PackStore& store, const std::filesystem::path& stored,
                int fd, const struct stat& st, std::string_view sha256) {
  const FileIdentity id = identity_of(st);
  if (store.verified().contains(id)) return true;
  auto digest = sha256_of_file(fd);
  if (!digest) return false;
  if (*digest == sha256) {
    store.verified().remember(id);
    return true;
  }
  struct stat now {};
  if (::lstat(stored.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
    ::unlink(stored.c_str());
  state.picks().wake();
  return false;
}

}  // namespace

std::optional<platform::FileBody> pack_asset_hook(PackState& state, std::string_view key) {
  auto store = state.store();
  if (!store) return std::nullopt;
  auto catalogue = store->catalogue();
  if (!catalogue) return std::nullopt;
  if (key.starts_with('/')) key.remove_prefix(1);
  if (!key.starts_with("3d/")) return std::nullopt;
  key.remove_prefix(3);
  size_t slash = key.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view pet_id = key.substr(0, slash);
  std::string_view path = key.substr(slash + 1);
  auto pet = catalogue->pets.find(pet_id);
  if (pet == catalogue->pets.end()) return std::nullopt;
  const PackFile* file = find_listed_file(pet->second, path);
  if (!file) return std::nullopt;
  auto stored = pack_file_path(store->directory(), file->sha256);
  // Opened once, never through a link, and served from this descriptor: what is checked here
  // is what the page gets, whatever is put at the name meanwhile.
  auto fd = std::make_shared<util::UniqueFd>(util::open_regular(stored, O_RDONLY));
  struct stat st {};
  if (fd->get() < 0 || ::fstat(fd->get(), &st) != 0 ||
      static_cast<uint64_t>(st.st_size) != file->size)
    return std::nullopt;
  if (!check_once(state, *store, stored, fd->get(), st, file->sha256)) return std::nullopt;
  return platform::FileBody{stored.string(), file->size, std::move(fd)};
}

PackAssets::PackAssets(std::shared_ptr<assets::EmbeddedAssets> builtin, PackState& state,
                       std::string policy)
    : builtin_(std::move(builtin)), state_(state), policy_(std::move(policy)) {}

std::optional<platform::Asset> PackAssets::get(const std::string& key) {
  if (builtin_)
    if (auto asset = builtin_->get(key)) return asset;
  auto body = pack_asset_hook(state_, key);
  if (!body) return std::nullopt;
  return platform::Asset{
      .mime_type = assets::mime_type_for(key), .body = std::move(*body), .csp = policy_};
}

std::shared_ptr<PackAssets> pack_assets_setup(std::shared_ptr<assets::EmbeddedAssets> builtin,
                                              PackState& state, const core::Config& config,
                                              std::string policy) {
  if (builtin) {
    std::vector<std::string> keys = builtin->keys();
    state.init_pack_store_with_names(config.data_dir, config.pack_list_key,
                                     std::set<std::string>(keys.begin(), keys.end()));
  }
  return std::make_shared<PackAssets>(std::move(builtin), state, std::move(policy));
}

}  // namespace bw::packs
