// Page request keys through the asset provider's lookup of pack files: a fixed store with a
// signed list naming two pets and their stored files, and any key a page may ask for. Whatever
// is served must be a stored file of the store's folder that the list names, of its length.
#include <sodium.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "packs/pack_assets.h"
#include "packs/pack_store.h"

namespace {

using namespace bw;
namespace fs = std::filesystem;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string hex_sha256(std::string_view bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[sizeof d * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

std::string base64(const unsigned char* bytes, size_t n, int variant) {
  std::string out(sodium_base64_encoded_len(n, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, variant);
  out.resize(out.size() - 1);
  return out;
}

// A data folder with a signed list and every file it names stored.
struct Store {
  fs::path dir;
  packs::PackState state;
  Store() {
    if (sodium_init() < 0) std::abort();
    char name[] = "/tmp/bw-fuzz-assets-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    dir = name;
    fs::create_directories(dir / "art" / "files");
    const std::string files[] = {"{\"designs\":[\"tan\"]}", "a model", "a coat"};
    std::string digests[3];
    for (int i = 0; i < 3; ++i) {
      digests[i] = hex_sha256(files[i]);
      std::ofstream(dir / "art" / "files" / digests[i], std::ios::binary) << files[i];
    }
    auto entry = [&](int i, const char* path) {
      return "[\"" + std::string(path) + "\",\"" + digests[i] + "\"," +
             std::to_string(files[i].size()) + "]";
    };
    const std::string pet = "{\"base\":[" + entry(0, "designs.json") + "," +
                            entry(1, "models/dog.glb") + "],\"designs\":[[\"tan\",[" +
                            entry(2, "coats/tan.webp") + "]]],\"first\":\"tan\"}";
    const std::string body =
        "{\"v\":1,\"n\":1,\"t\":1,\"pets\":{\"dog-beagle\":" + pet + ",\"dog-pug\":" + pet + "}}";
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    unsigned char seed[crypto_sign_SEEDBYTES] = {3};
    crypto_sign_seed_keypair(pk, sk, seed);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                         body.size(), sk);
    std::ofstream(dir / "art" / "list", std::ios::binary)
        << base64(sig, sizeof sig, sodium_base64_VARIANT_URLSAFE_NO_PADDING) << "\n"
        << body;
    state.init_pack_store(dir, base64(pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL));
    if (!state.store() || !state.store()->catalogue()) std::abort();
  }
  ~Store() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Store store;
  const std::string_view key(reinterpret_cast<const char*>(data), size);
  auto body = packs::pack_asset_hook(store.state, key);
  if (!body) return 0;
  const fs::path served(body->path);
  check(served.parent_path() == store.dir / "art" / "files");
  check(body->open && body->open->get() >= 0);
  check(fs::file_size(served) == body->size);
  // Only the list's own paths under a listed pet's folder are served.
  std::string_view rest = key;
  if (rest.starts_with('/')) rest.remove_prefix(1);
  check(rest == "3d/dog-beagle/designs.json" || rest == "3d/dog-beagle/models/dog.glb" ||
        rest == "3d/dog-beagle/coats/tan.webp" || rest == "3d/dog-pug/designs.json" ||
        rest == "3d/dog-pug/models/dog.glb" || rest == "3d/dog-pug/coats/tan.webp");
  return 0;
}
