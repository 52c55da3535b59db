// Fuzzes the signed pack list. Each input is tried as a whole list file under a fixed key
// (almost always refused by the signature), then as a list body signed on the spot so that
// the JSON rules are reached; whatever is accepted must keep the list's promises.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "packs/pack_list.h"

namespace {

using namespace bw::packs;

struct Keys {
  PackListKey pk{};
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  Keys() {
    if (sodium_init() < 0) std::abort();
    unsigned char seed[crypto_sign_SEEDBYTES] = {7};
    crypto_sign_seed_keypair(pk.data(), sk, seed);
  }
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_files(const std::vector<PackFile>& files) {
  for (const PackFile& f : files) {
    check(!f.path.empty() && f.path.size() <= PACK_PATH_MAX_BYTES);
    check(f.sha256.size() == 64);
    check(f.size >= 1 && f.size <= PACK_FILE_MAX_BYTES);
  }
}

void check_list(const PackList& list, uint64_t floor) {
  check(list.n >= 1 && list.n <= PACK_MAX_SERIAL && list.n >= floor);
  check(list.t >= 1 && list.t <= PACK_MAX_SERIAL);
  check(list.pets.size() <= PACK_MAX_PETS);
  for (const auto& [id, entry] : list.pets) {
    check(is_pet_id(id) && id != BUILTIN_PET);
    check(!entry.designs.empty() && entry.designs.size() <= PACK_MAX_DESIGNS);
    std::set<std::string> names, paths;
    bool has_first = false, has_designs_json = false;
    check_files(entry.base);
    for (const PackFile& f : entry.base) {
      check(paths.insert(f.path).second);
      has_designs_json |= f.path == "designs.json";
    }
    for (const PackDesign& d : entry.designs) {
      check(names.insert(d.name).second);
      has_first |= d.name == entry.first;
      check_files(d.files);
      for (const PackFile& f : d.files) check(paths.insert(f.path).second);
    }
    check(has_first && has_designs_json && paths.size() <= PACK_MAX_PATHS);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Keys keys;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const uint64_t floor = size ? data[0] % 4 : 0;

  if (auto list = verify_signed_pack_list(input, keys.pk, floor)) check_list(*list, floor);
  (void)base64url_decode(input.substr(0, input.find('\n')));

  if (size > PACK_LIST_MAX_BYTES - 100) return 0;
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, data, size, keys.sk);
  char line[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(line, sizeof line, sig, sizeof sig, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string file = std::string(line) + "\n" + std::string(input);
  auto list = verify_signed_pack_list(file, keys.pk, floor);
  if (list) check_list(*list, floor);
  // A signed body is never refused for its form or signature.
  check(list || (list.error() != PackListError::Form && list.error() != PackListError::Signature));
  return 0;
}
