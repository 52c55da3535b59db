/*
 * Decides whether a pet's files are at hand, built in or stored on disk, by checking them against
 * a signed list. Construction gathers the built-in names, then loads the stored list as the first
 * catalogue. For listed pets the tests come down to pack_file_ready, one file at a time, and the
 * first file that fails settles the answer. PackState publishes a single store through an atomic
 * pointer, while the catalogue inside it is swapped under its own mutex.
 */
#include "packs/pack_store.h"

#include <sys/stat.h>

#include "util/files.h"

namespace bw::packs {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBuiltinPrefix = "3d/";

std::string builtin_name(std::string_view pet_id, std::string_view path) {
  std::string name(kBuiltinPrefix);
  name.append(pet_id);
  name.push_back('/');
  name.append(path);
  return name;
}

bool files_ready(const PackStore& store, std::string_view pet_id,
                 const std::vector<PackFile>& files) {
  for (const PackFile& f : files)
    if (!pack_file_ready(store, pet_id, f)) return false;
  // An empty list is ready, so a pet without base files depends on its design alone.
  return true;
}

}  // namespace

PackStore::PackStore(const fs::path& app_data_dir, std::optional<PackListKey> key,
                     const std::set<std::string>& builtin_keys)
    : directory_(app_data_dir / "art"), key_(key) {
  for (const std::string& k : builtin_keys) {
    // Both "/3d/dog-pug/a" and "3d/dog-pug/a" are kept as "3d/dog-pug/a"; emplace copies the text,
    // so names_ does not rely on builtin_keys later.
    std::string_view name = k;
    while (name.starts_with('/')) name.remove_prefix(1);
    if (name.starts_with(kBuiltinPrefix)) names_.emplace(name);
  }
  // Must follow the initialisation of directory_ and key_, which load_pack_list reads through the
  // store.
  if (auto list = load_pack_list(*this))
    catalogue_ = std::make_shared<const PackList>(std::move(*list));
}

std::shared_ptr<const PackList> PackStore::catalogue() const {
  std::lock_guard lock(catalogue_mutex_);
  return catalogue_;
}

void PackStore::replace_catalogue(std::shared_ptr<const PackList> list) {
  if (!list) return;
  std::lock_guard lock(catalogue_mutex_);
  // Readers that took the old pointer from catalogue() keep that list alive and unchanged; only
  // later reads see the new one.
  catalogue_ = std::move(list);
}

std::optional<PackList> load_pack_list(const PackStore& store) {
  if (!store.key()) return std::nullopt;
  auto bytes = util::read_state_file(store.directory() / "list", PACK_LIST_MAX_BYTES,
                                     "stored pets wait for a list from the download host");
  if (!bytes) return std::nullopt;
  auto list = verify_signed_pack_list(*bytes, *store.key(), 0);
  if (!list) return std::nullopt;
  return std::move(*list);
}

fs::path pack_file_path(const fs::path& directory, std::string_view sha256) {
  return directory / "files" / std::string(sha256);
}

bool pack_file_ready(const PackStore& store, std::string_view pet_id, const PackFile& file) {
  // A built-in name counts at once, with no look at the disk or the listed size.
  if (store.names().contains(builtin_name(pet_id, file.path))) return true;
  struct stat st {};
  // lstat: a link planted in the store is no stored file.
  if (::lstat(pack_file_path(store.directory(), file.sha256).c_str(), &st) != 0) return false;
  // Only type and length are tested here; the digest is not computed.
  return S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == file.size;
}

bool design_ready(const PackStore& store, const PackList& list, std::string_view pet_id,
                  std::string_view name) {
  auto pet = list.pets.find(pet_id);
  if (pet == list.pets.end()) return false;
  for (const PackDesign& d : pet->second.designs)
    if (d.name == name) return files_ready(store, pet_id, d.files);
  return false;
}

bool pack_design_ready(const PackStore& store, const PackList& list, std::string_view pet_id,
                       std::string_view name) {
  auto pet = list.pets.find(pet_id);
  if (pet == list.pets.end()) return false;
  return files_ready(store, pet_id, pet->second.base) && design_ready(store, list, pet_id, name);
}

bool pack_ready_or_embedded(const PackStore& store, const PackList* catalogue,
                            std::string_view pet_id) {
  if (catalogue) {
    auto pet = catalogue->pets.find(pet_id);
    if (pet != catalogue->pets.end())
      return files_ready(store, pet_id, pet->second.base) &&
             design_ready(store, *catalogue, pet_id, pet->second.first);
  }
  return store.names().contains(builtin_name(pet_id, "designs.json"));
}

bool PackState::init_pack_store_with_names(const fs::path& app_data_dir,
                                           std::string_view key_base64,
                                           const std::set<std::string>& builtin_keys) {
  if (app_data_dir.empty()) return false;
  std::lock_guard lock(init_mutex_);
  // Tested under the mutex, so two racing set-ups cannot both find the store unset.
  if (store_.load()) return false;
  store_.store(
      std::make_shared<PackStore>(app_data_dir, parse_pack_list_key(key_base64), builtin_keys));
  return true;
}

bool PackState::init_pack_store(const fs::path& app_data_dir, std::string_view key_base64) {
  return init_pack_store_with_names(app_data_dir, key_base64, {});
}

bool PackState::installed(std::string_view pet_id) const {
  auto store = store_.load();
  if (!store) return false;
  // The catalogue mutex is not recursive, so nothing called in here may use catalogue() or
  // replace_catalogue(); the tests work on the list passed in.
  return store->with_catalogue(
      [&](const PackList* list) { return pack_ready_or_embedded(*store, list, pet_id); });
}

}  // namespace bw::packs
