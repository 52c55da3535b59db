/*
 * Makes and reads signing keys, and turns a folder of pet folders into a signed list plus copies
 * of the pets' files named by their SHA-256. write_pack_release asks pet_entry for each pet's part
 * of the list; pet_entry hashes the files and adds them to a digest-to-source map shared by all
 * pets. The list is then signed and verified before the output folder is touched, and it is
 * written after the files. Most failures come back as text in std::expected, but a libsodium that
 * cannot start aborts the program.
 */
#include "pack_maker.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "packs/pack_list.h"
#include "util/files.h"
#include "util/json.h"

namespace bw::tools::packs {

namespace fs = std::filesystem;
using bw::util::Json;

namespace {

void ensure_sodium() {
  // sodium_init answers 1 when it has already run, so each entry point may call this again; only a
  // negative value is a failure.
  if (sodium_init() < 0) {
    // Without its random source libsodium cannot make keys; nothing sensible is left to do.
    std::abort();
  }
}

std::string to_base64(const unsigned char* data, size_t len, int variant) {
  std::string out(sodium_base64_ENCODED_LEN(len, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), data, len, variant);
  // The encoded length counts the closing NUL, so the string is cut back to the text itself.
  out.resize(std::strlen(out.c_str()));
  return out;
}

struct HashedFile {
  std::string sha256;
  uint64_t size = 0;
};

// Reads in blocks of 64 KiB, so a large file is not held in memory. The size is the sum of the
// bytes read, not a separate stat, so size and digest describe the same bytes.
std::expected<HashedFile, std::string> hash_file(const fs::path& path) {
  int fd = util::open_cloexec(path, O_RDONLY);
  if (fd < 0) return std::unexpected(path.string() + ": " + std::strerror(errno));
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buf(1 << 16);
  uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A signal that interrupts the read is not an error; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before close, which may change errno.
      std::string err = path.string() + ": " + std::strerror(errno);
      ::close(fd);
      return std::unexpected(err);
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&state, buf.data(), static_cast<unsigned long long>(n));
    total += static_cast<uint64_t>(n);
  }
  ::close(fd);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  // One character more than the 64 hex digits, for the NUL that sodium_bin2hex writes; pop_back
  // then drops it.
  std::string hex(crypto_hash_sha256_BYTES * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
  hex.pop_back();
  return HashedFile{hex, total};
}

// path is relative to the pet's folder and goes into the list; source is where the file lies on
// disk and is used for copying.
struct PetFile {
  std::string path;
  fs::path source;
  HashedFile hashed;
};

Json file_entry(const PetFile& f) { return Json::array({f.path, f.hashed.sha256, f.hashed.size}); }

// One pet's entry of the list, and the files it needs.
std::expected<Json, std::string> pet_entry(const std::string& id, const fs::path& folder,
                                           std::map<std::string, fs::path>& sources) {
  auto manifest_text = util::read_file(folder / "pack.json", 1 << 20);
  if (!manifest_text) return std::unexpected(id + ": no readable pack.json");
  auto manifest = util::parse_json(*manifest_text);
  if (!manifest || !manifest->is_object() || !manifest->contains("first") ||
      !(*manifest)["first"].is_string() || !manifest->contains("designs") ||
      !(*manifest)["designs"].is_array())
    return std::unexpected(id + ": pack.json needs \"first\" and \"designs\"");

  // The map is sorted by path, so "base" comes out in the same order however the file system lists
  // the folder.
  std::map<std::string, PetFile> files;  // by path
  std::error_code ec;
  // increment(ec) reports trouble through ec, which ends the loop; the check after it then refuses
  // the pet, so a half-read folder never becomes an entry.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory()) continue;
    // generic_string writes "/" between the parts on every platform.
    std::string path = fs::relative(it->path(), folder).generic_string();
    // Only the manifest at the top is left out; a pack.json in a subfolder has a longer path and
    // is listed like other files.
    if (path == "pack.json") continue;
    if (!it->is_regular_file()) return std::unexpected(id + ": " + path + " is not a file");
    auto hashed = hash_file(it->path());
    if (!hashed) return std::unexpected(hashed.error());
    files[path] = PetFile{path, it->path(), *hashed};
  }
  if (ec) return std::unexpected(id + ": " + ec.message());

  std::set<std::string> in_designs;
  Json designs = Json::array();
  for (const Json& d : (*manifest)["designs"]) {
    // The shape is checked first because get<std::string>() below throws on a value that is not
    // text.
    if (!d.is_array() || d.size() != 2 || !d[0].is_string() || !d[1].is_array())
      return std::unexpected(id + ": each design is [name, [paths]]");
    Json list = Json::array();
    for (const Json& p : d[1]) {
      if (!p.is_string()) return std::unexpected(id + ": a design path is not text");
      auto f = files.find(p.get<std::string>());
      if (f == files.end())
        return std::unexpected(id + ": design " + d[0].get<std::string>() + " names " +
                               p.get<std::string>() + ", which is not in the folder");
      // A path may be named once in the whole manifest. A second mention, even within the same
      // design, makes the insert fail.
      if (!in_designs.insert(f->first).second)
        return std::unexpected(id + ": " + f->first + " is named by two designs");
      list.push_back(file_entry(f->second));
    }
    designs.push_back(Json::array({d[0], list}));
  }
  Json base = Json::array();
  for (const auto& [path, f] : files) {
    // Whatever no design claims belongs to the pet's base files, so every hashed file lands in
    // exactly one place of the entry.
    if (!in_designs.contains(path)) base.push_back(file_entry(f));
    // emplace keeps the first source for a digest. If two pets hold the same image, both entries
    // carry its digest but it is copied once.
    sources.emplace(f.hashed.sha256, f.source);
  }
  return Json{{"base", base}, {"designs", designs}, {"first", (*manifest)["first"]}};
}

std::expected<void, std::string> copy_into(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  // Overwriting lets a release be built again into a folder that already holds files of these
  // names.
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(target.string() + ": " + ec.message());
  return {};
}

}  // namespace

SigningKey key_from_seed(const std::array<unsigned char, 32>& seed) {
  ensure_sodium();
  SigningKey key;
  key.seed = seed;
  // Both halves of the key follow from the seed alone, which is why a key file needs to hold
  // nothing else.
  crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), key.seed.data());
  return key;
}

SigningKey generate_key() {
  ensure_sodium();
  std::array<unsigned char, 32> seed;
  randombytes_buf(seed.data(), seed.size());
  SigningKey key = key_from_seed(seed);
  // This clears the local copy only; the returned key carries the seed in its own field.
  sodium_memzero(seed.data(), seed.size());
  return key;
}

std::expected<void, std::string> write_key_file(const fs::path& path, const SigningKey& key) {
  // O_EXCL makes the open fail if the path exists, so an older key is not overwritten, and mode
  // 0600 gives access to the owner alone.
  int fd = util::open_cloexec(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return std::unexpected(path.string() + ": " + std::strerror(errno));
  std::string text =
      to_base64(key.seed.data(), key.seed.size(), sodium_base64_VARIANT_ORIGINAL) + "\n";
  // A short write counts as failure, and success also needs the data flushed to disk, since a key
  // that is lost cannot be made again.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            util::fsync_fd(fd);
  sodium_memzero(text.data(), text.size());
  ::close(fd);
  // O_EXCL means this call created the file, so removing the partial one cannot delete an earlier
  // key.
  if (!ok) {
    ::unlink(path.c_str());
    return std::unexpected(path.string() + ": cannot write the key");
  }
  return {};
}

std::expected<SigningKey, std::string> read_key_file(const fs::path& path) {
  ensure_sodium();
  auto text = util::read_file(path, 4096);
  if (!text) return std::unexpected(path.string() + ": cannot read the key file");
  // line is a view into text, so text has to stay intact until the decoding is done.
  std::string_view line = *text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::array<unsigned char, 32> seed{};
  size_t len = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(seed.data(), seed.size(), line.data(), line.size(), nullptr, &len,
                             &end, sodium_base64_VARIANT_ORIGINAL);
  // Wiped before the checks so that the text is cleared when the file is refused too. After this,
  // line is used only for its address and length.
  sodium_memzero(text->data(), text->size());
  // The file must decode to exactly 32 bytes. Because end is passed, the decoder stops at a
  // foreign character without failing, so comparing end with the line's end is what refuses
  // trailing text.
  if (rc != 0 || len != seed.size() || end != line.data() + line.size())
    return std::unexpected(path.string() + ": not a pack-list key file");
  SigningKey key = key_from_seed(seed);
  sodium_memzero(seed.data(), seed.size());
  return key;
}

std::string public_key_base64(const SigningKey& key) {
  return to_base64(key.public_key.data(), key.public_key.size(), sodium_base64_VARIANT_ORIGINAL);
}

// The result is the signature, a newline, then the body unchanged. The 64 signature bytes become
// 86 characters without padding, and the signature covers the body only.
std::string sign_pack_list(std::string_view body, const SigningKey& key) {
  ensure_sodium();
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                       body.size(), key.secret_key.data());
  std::string out = to_base64(sig, sizeof sig, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.push_back('\n');
  out.append(body);
  return out;
}

std::expected<ReleaseSummary, std::string> write_pack_release(const fs::path& pack_dir,
                                                              const SigningKey& key,
                                                              const ReleaseOptions& options,
                                                              const fs::path& out_dir) {
  std::error_code ec;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(pack_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Hidden entries are passed over, but any other entry that is not a folder stops the build.
    if (name.starts_with('.')) continue;
    if (!it->is_directory()) return std::unexpected(name + " is not a pet folder");
    folders.push_back(it->path());
  }
  if (ec) return std::unexpected(pack_dir.string() + ": " + ec.message());
  // Directory order is unspecified. Sorting makes the same pet the first to fail, and the same
  // file the source of shared bytes, on each run.
  std::sort(folders.begin(), folders.end());

  Json pets = Json::object();
  std::map<std::string, fs::path> sources;  // digest -> one file with those bytes
  for (const fs::path& folder : folders) {
    std::string id = folder.filename().string();
    // The built-in pet's id is refused as well, so a pack cannot take its name.
    if (!bw::packs::is_pet_id(id) || id == bw::packs::BUILTIN_PET)
      return std::unexpected(id + ": not a pack pet id");
    auto entry = pet_entry(id, folder, sources);
    if (!entry) return std::unexpected(entry.error());
    // Each pet alone against the list's rules, so a refusal names its pet.
    Json alone = {{"v", 1}, {"n", 1}, {"t", 1}, {"pets", {{id, *entry}}}};
    if (!bw::packs::parse_pack_list(alone))
      return std::unexpected(id +
                             ": refused by the list's rules (names, paths, sizes, "
                             "\"first\" or a missing designs.json)");
    pets[id] = std::move(*entry);
  }

  Json body = {{"v", 1}, {"n", options.serial}, {"t", options.time}, {"pets", pets}};
  // The newline is added before signing and so is part of the signed bytes.
  std::string bytes = sign_pack_list(body.dump() + "\n", key);
  // The finished bytes go through the list's own verification with the public half of the key. A
  // refusal here returns before anything is created in out_dir.
  auto verified = bw::packs::verify_signed_pack_list(bytes, key.public_key, 0);
  if (!verified)
    return std::unexpected(std::string("the list would be refused: ") +
                           std::string(bw::packs::to_string(verified.error())));

  fs::create_directories(out_dir, ec);
  if (ec) return std::unexpected(out_dir.string() + ": " + ec.message());
  ReleaseSummary summary;
  summary.pets = verified->pets.size();
  // Files go first and the list last, so a copy that fails midway does not leave a new list naming
  // files that are not there.
  for (const auto& [digest, source] : sources) {
    if (auto copied = copy_into(source, out_dir / digest); !copied)
      return std::unexpected(copied.error());
    // This counts distinct contents, not list entries: two pets sharing one image add one file.
    summary.files += 1;
    summary.bytes += fs::file_size(out_dir / digest, ec);
  }
  if (auto written = util::write_file_atomic(out_dir / "list", bytes); !written)
    return std::unexpected(written.error());
  return summary;
}

}  // namespace bw::tools::packs
