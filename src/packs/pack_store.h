// The pack store: the pack directory on disk (the adopted signed list and the
// content-addressed files), the verifying key, the built-in pet file names and the current
// catalogue, with the readiness tests every other part asks.
//
// Pack directory ("art" in the app data directory):
//   list                 the adopted signed list, as received
//   list.tmp             a received list being written
//   files/<sha256>       one stored pack file per digest
//   files/<sha256>.part  a pack file being downloaded
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "packs/design_pick.h"
#include "packs/pack_list.h"
#include "packs/stored_file_check.h"

namespace bw::packs {

class PackStore {
 public:
  // Sets the store up: the directory is `app_data_dir`/"art"; `builtin_keys` are the
  // embedded web files' keys, of which those under "3d/" are kept (leading "/" removed);
  // the catalogue is the stored list when it verifies with `key`. Reads, never writes.
  PackStore(const std::filesystem::path& app_data_dir, std::optional<PackListKey> key,
            const std::set<std::string>& builtin_keys);

  const std::filesystem::path& directory() const { return directory_; }
  // None when the configured key is unusable: then no list ever verifies.
  const std::optional<PackListKey>& key() const { return key_; }
  const std::set<std::string, std::less<>>& names() const { return names_; }

  // A copy of the catalogue pointer, taken under the catalogue lock.
  std::shared_ptr<const PackList> catalogue() const;
  // Replaces the catalogue whole (the pack thread, after storing a newer list). A null list
  // is ignored: the catalogue is never cleared.
  void replace_catalogue(std::shared_ptr<const PackList> list);
  // Runs `fn` with the catalogue (possibly null) while holding the catalogue lock.
  template <class Fn>
  auto with_catalogue(Fn&& fn) const {
    std::lock_guard lock(catalogue_mutex_);
    const std::shared_ptr<const PackList>& current = catalogue_;
    return fn(current.get());
  }

  // The stored files whose bytes were checked against their digest in this run.
  VerifiedFiles& verified() const { return verified_; }

 private:
  std::filesystem::path directory_;
  std::optional<PackListKey> key_;
  std::set<std::string, std::less<>> names_;
  mutable std::mutex catalogue_mutex_;
  std::shared_ptr<const PackList> catalogue_;
  mutable VerifiedFiles verified_;
};

// The stored "list" read whole and verified with the store's key and floor 0.
std::optional<PackList> load_pack_list(const PackStore& store);

// `directory`/files/`sha256`.
std::filesystem::path pack_file_path(const std::filesystem::path& directory,
                                     std::string_view sha256);

// Built in for this pet, or stored: a regular file (links followed) of the listed length.
bool pack_file_ready(const PackStore& store, std::string_view pet_id, const PackFile& file);

// The pet's first design named `name` exists and all its files are ready.
bool design_ready(const PackStore& store, const PackList& list, std::string_view pet_id,
                  std::string_view name);

// The pet's base files and the design are ready: the look can be shown.
bool pack_design_ready(const PackStore& store, const PackList& list, std::string_view pet_id,
                       std::string_view name);

// Whether the pet counts as installed. A listed pet needs its base and first design; only a
// pet the catalogue does not list falls back to a built-in design list.
bool pack_ready_or_embedded(const PackStore& store, const PackList* catalogue,
                            std::string_view pet_id);

// The process-wide pack state: the store, set up once (the first set-up wins) and never torn
// down, and the design-pick slot. Before the store is set, every answer is that of an empty
// store.
class PackState {
 public:
  // Set-up with the embedded files' keys (the asset provider's). No data directory: the
  // store stays unset. False when nothing was done (already set, or no directory).
  bool init_pack_store_with_names(const std::filesystem::path& app_data_dir,
                                  std::string_view key_base64,
                                  const std::set<std::string>& builtin_keys);
  // The same with no built-in names (the pack thread's fallback).
  bool init_pack_store(const std::filesystem::path& app_data_dir, std::string_view key_base64);

  // Null until set.
  std::shared_ptr<PackStore> store() const { return store_.load(); }

  // pack_ready_or_embedded for the current catalogue, holding the catalogue lock around the
  // test; false before the store is set.
  bool installed(std::string_view pet_id) const;

  // The design-pick slot, shared by the pet menu and the pack thread.
  DesignPickSlot& picks() { return picks_; }

 private:
  std::mutex init_mutex_;
  DesignPickSlot picks_;
  std::atomic<std::shared_ptr<PackStore>> store_;
};

}  // namespace bw::packs
