/*
 * Checks a signed pack list and turns it into a PackList. The bytes are a base64url signature, a
 * newline and a JSON body. verify_signed_pack_list tests the size, the signature over the raw body
 * and the version, in that order, before parse_pack_list walks the pets, their designs and their
 * files. One bad value anywhere refuses the whole list, so callers do not get a partial one. The
 * serial is compared with the caller's floor last, and parse_pack_list_key supplies the public
 * key.
 */
#include "packs/pack_list.h"

#include <sodium.h>

#include <set>

namespace bw::packs {

namespace {

using util::Json;

bool sodium_ready() {
  // sodium_init answers 1 when the library was already set up, so only a negative value is a
  // failure. The result is kept for later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// A JSON number written without fraction, exponent or sign. Read from text, such a number is
// unsigned; a signed integer read from text is negative or "-0", and every use here refuses 0
// anyway. Positive signed values come only from documents built in memory.
std::optional<uint64_t> strict_unsigned(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() > 0)
    return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

// A missing key, a wrong type, 0 and a value above PACK_MAX_SERIAL all give nullopt, so callers
// need a single test.
std::optional<uint64_t> serial(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  auto v = strict_unsigned(*it);
  if (!v || *v < 1 || *v > PACK_MAX_SERIAL) return std::nullopt;
  return v;
}

bool is_lower_digit_hyphen(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool valid_design_name(std::string_view name) {
  if (name.empty() || name.size() > PACK_MAX_DESIGN_NAME_BYTES || name.front() == '-') return false;
  for (char c : name)
    if (!is_lower_digit_hyphen(c)) return false;
  return true;
}

bool valid_segment(std::string_view seg) {
  if (seg.empty() || seg.size() > PACK_SEGMENT_MAX_BYTES) return false;
  // Refusing a leading dot rules out "." and "..", so a path cannot climb out of its directory.
  if (seg.front() == '.' || seg.front() == '-' || seg.back() == '.') return false;
  for (char c : seg) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Splits at each "/" and tests every piece. Empty pieces fail, which refuses an empty path, a
// leading or trailing slash and "a//b".
bool valid_path(std::string_view path) {
  if (path.size() > PACK_PATH_MAX_BYTES) return false;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    if (!valid_segment(path.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Lower case only, so a digest has one spelling. Digests are compared as text, and a second
// spelling would count as another file.
bool valid_digest(std::string_view digest) {
  if (digest.size() != 64) return false;
  for (char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<PackEntry> parse_entry(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto base = value.find("base");
  if (base == value.end()) return std::nullopt;
  auto base_files = parse_pack_files(*base);
  if (!base_files) return std::nullopt;
  PackEntry entry;
  entry.base = std::move(*base_files);

  auto designs = value.find("designs");
  // At least one design is required, since "first" below has to name one.
  if (designs == value.end() || !designs->is_array() || designs->empty() ||
      designs->size() > PACK_MAX_DESIGNS)
    return std::nullopt;
  std::set<std::string, std::less<>> names;
  for (const Json& d : *designs) {
    if (!d.is_array() || d.size() != 2 || !d[0].is_string()) return std::nullopt;
    const auto& name = d[0].get_ref<const std::string&>();
    // insert() reports false for a name already seen, so a repeated design refuses the entry.
    if (!valid_design_name(name) || !names.insert(name).second) return std::nullopt;
    auto files = parse_pack_files(d[1]);
    if (!files) return std::nullopt;
    entry.designs.push_back(PackDesign{name, std::move(*files)});
  }

  auto first = value.find("first");
  if (first == value.end() || !first->is_string()) return std::nullopt;
  entry.first = first->get<std::string>();
  if (!names.contains(entry.first)) return std::nullopt;
  return entry;
}

// Paths unique within the pet (at most PACK_MAX_PATHS), one size per digest list-wide, and
// "designs.json" among the base files.
bool check_entry_files(const PackEntry& entry,
                       std::map<std::string, uint64_t, std::less<>>& sizes) {
  // Views into the entry's own strings, which stay unchanged while the set is in use.
  std::set<std::string_view> paths;
  auto visit = [&](const std::vector<PackFile>& files) {
    for (const PackFile& f : files) {
      // Base and design files share one set: a file is looked up by its path alone, so a path
      // listed twice would be ambiguous.
      if (!paths.insert(f.path).second) return false;
      // emplace keeps an existing size and hands it back. A digest listed with 100 bytes in one
      // pet and 200 in another is therefore refused, as one content cannot have two lengths.
      auto [it, fresh] = sizes.emplace(f.sha256, f.size);
      if (!fresh && it->second != f.size) return false;
    }
    return true;
  };
  if (!visit(entry.base)) return false;
  for (const PackDesign& d : entry.designs)
    if (!visit(d.files)) return false;
  if (paths.size() > PACK_MAX_PATHS) return false;
  for (const PackFile& f : entry.base)
    if (f.path == "designs.json") return true;
  return false;
}

}  // namespace

std::string_view to_string(PackListError error) {
  switch (error) {
    case PackListError::Form:
      return "Form";
    case PackListError::Signature:
      return "Signature";
    case PackListError::Version:
      return "Version";
    case PackListError::Content:
      return "Content";
    case PackListError::Older:
      return "Older";
  }
  return "?";
}

// An id holds no "/", so an asset key of the form "<pet id>/<path>" splits correctly at its first
// slash.
bool is_pet_id(std::string_view text) {
  if (text.empty() || text.size() > PET_ID_MAX_BYTES || text.front() == '-') return false;
  for (char c : text)
    if (!is_lower_digit_hyphen(c)) return false;
  return true;
}

// Collects six bits per character and writes a byte once eight are there. "TWE" is 19, 22, 4:
// after two characters acc is 1238, which gives 77 ("M") and leaves 6; the third makes 388, which
// gives 97 ("a") and leaves 0. Trailing "=" signs are optional, and a character outside the URL
// alphabet refuses the text.
std::optional<std::string> base64url_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // A single left-over character carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '-')
      v = 62;
    else if (c == '_')
      v = 63;
    else
      return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
      // Keeps only the bits not yet written, at most four, so acc cannot overflow. Left-over bits
      // must be 0 at the end: "TWF" would leave 1 and is refused.
      acc &= (1u << bits) - 1;
    }
  }
  if (acc != 0) return std::nullopt;  // spare bits after the last byte
  return out;
}

// Each element is a [path, digest, size] array. An empty list passes here; for the base files
// check_entry_files then refuses it, because "designs.json" is missing.
std::optional<std::vector<PackFile>> parse_pack_files(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<PackFile> files;
  files.reserve(value.size());
  for (const Json& e : value) {
    if (!e.is_array() || e.size() != 3 || !e[0].is_string() || !e[1].is_string())
      return std::nullopt;
    auto size = strict_unsigned(e[2]);
    if (!size || *size < 1 || *size > PACK_FILE_MAX_BYTES) return std::nullopt;
    const auto& path = e[0].get_ref<const std::string&>();
    const auto& digest = e[1].get_ref<const std::string&>();
    if (!valid_path(path) || !valid_digest(digest)) return std::nullopt;
    files.push_back(PackFile{path, digest, *size});
  }
  return files;
}

std::optional<PackList> parse_pack_list(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  PackList list;
  auto n = serial(body, "n");
  auto t = serial(body, "t");
  if (!n || !t) return std::nullopt;
  list.n = *n;
  list.t = *t;
  auto pets = body.find("pets");
  if (pets == body.end() || !pets->is_object() || pets->size() > PACK_MAX_PETS) return std::nullopt;
  // Shared by all pets, which makes the one-size-per-digest rule hold across the whole list.
  std::map<std::string, uint64_t, std::less<>> sizes;
  // The JSON object keeps its members ordered by the keys' bytes.
  for (const auto& [id, value] : pets->items()) {
    if (!is_pet_id(id) || id == BUILTIN_PET) return std::nullopt;
    auto entry = parse_entry(value);
    if (!entry || !check_entry_files(*entry, sizes)) return std::nullopt;
    list.pets.emplace(id, std::move(*entry));
  }
  return list;
}

std::expected<PackList, PackListError> verify_signed_pack_list(std::string_view bytes,
                                                               const PackListKey& key,
                                                               uint64_t floor) {
  if (bytes.empty() || bytes.size() > PACK_LIST_MAX_BYTES)
    return std::unexpected(PackListError::Form);
  size_t newline = bytes.find('\n');
  if (newline == std::string_view::npos) return std::unexpected(PackListError::Form);
  auto signature = base64url_decode(bytes.substr(0, newline));
  // The verify call takes no signature length and reads exactly this many bytes, so a shorter one
  // must not reach it.
  if (!signature || signature->size() != crypto_sign_BYTES)
    return std::unexpected(PackListError::Form);

  // Everything after the first newline is signed, byte for byte. A changed space or an added final
  // newline breaks the signature.
  std::string_view body = bytes.substr(newline + 1);
  if (!sodium_ready() ||
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                  reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                  key.data()) != 0)
    return std::unexpected(PackListError::Signature);

  // Plain JSON: a byte-order mark is not part of the format.
  if (body.starts_with("\xEF\xBB\xBF")) return std::unexpected(PackListError::Content);
  // The JSON is parsed only once the signature holds, so unsigned text does not reach the parser.
  auto doc = util::parse_json(body);
  if (!doc || !doc->is_object()) return std::unexpected(PackListError::Content);
  auto v = doc->find("v");
  if (v == doc->end()) return std::unexpected(PackListError::Content);
  auto version = strict_unsigned(*v);
  if (!version || *version < 1 || *version > PACK_MAX_SERIAL)
    return std::unexpected(PackListError::Content);
  // Tested before the other members, so a list of a later version is reported as Version even when
  // its layout would fail as Content.
  if (*version != 1) return std::unexpected(PackListError::Version);

  auto list = parse_pack_list(*doc);
  if (!list) return std::unexpected(PackListError::Content);
  // An equal serial passes: with a floor of 7, list 6 is Older and list 7 is accepted.
  if (list->n < floor) return std::unexpected(PackListError::Older);
  return std::move(*list);
}

std::optional<PackListKey> parse_pack_list_key(std::string_view base64) {
  if (!sodium_ready()) return std::nullopt;
  PackListKey key{};
  size_t len = 0;
  const char* end = nullptr;
  // The key uses the standard base64 alphabet with padding, unlike the signature. Since end is
  // passed, libsodium can report success after stopping early, so the text must be used up and the
  // key filled completely.
  if (sodium_base642bin(key.data(), key.size(), base64.data(), base64.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len != key.size() || end != base64.data() + base64.size())
    return std::nullopt;
  return key;
}

}  // namespace bw::packs
