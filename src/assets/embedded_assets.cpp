/*
 * Serves Brotli-compressed files from a table and gives each page a content security policy of its
 * own. get finds the entry, has bytes unpack it and, for a page, writes one new nonce both into
 * the body and into the policy. page_policy works on parsed text: parse_policy splits it into
 * directives, sources are added, and render joins it again. Lookup is a binary search and relies
 * on the strict key order that check_table tests.
 */
#include "assets/embedded_assets.h"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <utility>

namespace bw::assets {

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// Cuts the text at each semicolon and drops blank pieces, so "default-src 'self'; ; img-src *"
// gives two directives. Names are lowered because they compare without regard to case; sources
// keep their case, since nonces and digests depend on it.
std::vector<Directive> parse_policy(std::string_view text) {
  std::vector<Directive> out;
  size_t start = 0;
  // With "<=" a text that ends in a semicolon gets one more round on an empty piece, which is
  // dropped; after the last piece start is size + 1 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    auto parts = words(text.substr(start, end - start));
    if (!parts.empty()) {
      Directive d{.name = parts.front(), .sources = {}};
      std::transform(d.name.begin(), d.name.end(), d.name.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      d.sources.assign(parts.begin() + 1, parts.end());
      out.push_back(std::move(d));
    }
    start = end + 1;
  }
  return out;
}

// The reference points into the vector, and a later call that adds a directive may invalidate it:
// finish with one directive before asking for the next.
Directive& directive(std::vector<Directive>& policy, std::string_view name) {
  auto named = [&](std::string_view n) {
    return std::find_if(policy.begin(), policy.end(),
                        [&](const Directive& d) { return d.name == n; });
  };
  if (auto it = named(name); it != policy.end()) return *it;
  Directive d{.name = std::string(name), .sources = {}};
  // Browsers use default-src only while the specific directive is missing. A new one must
  // therefore start with its sources, or adding a digest would shut out what the page could load
  // before.
  if (auto def = named("default-src"); def != policy.end()) d.sources = def->sources;
  policy.push_back(std::move(d));
  return policy.back();
}

void add_source(Directive& d, std::string_view source) {
  if (std::find(d.sources.begin(), d.sources.end(), source) == d.sources.end())
    d.sources.emplace_back(source);
}

std::string render(const std::vector<Directive>& policy) {
  std::string out;
  for (const auto& d : policy) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

std::string ext_of(std::string_view key) {
  size_t slash = key.rfind('/');
  size_t dot = key.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has its dot at 3 and its slash
  // at 5, so it has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(key.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool is_page(std::string_view key) {
  std::string ext = ext_of(key);
  return ext == ".html" || ext == ".htm";
}

std::string random_nonce() {
  // libsodium must be initialised before use; the static runs this once, even with several
  // threads.
  [[maybe_unused]] static const int ready = sodium_init();
  // 18 bytes fill whole base64 groups of three, giving 24 characters without padding.
  unsigned char raw[18];
  randombytes_buf(raw, sizeof raw);
  char b64[sodium_base64_ENCODED_LEN(sizeof raw, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, raw, sizeof raw, sodium_base64_VARIANT_ORIGINAL);
  return b64;
}

}  // namespace

std::string mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes = {{
      {".html", "text/html"},        {".htm", "text/html"},
      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"},
      {".svg", "image/svg+xml"},     {".png", "image/png"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},       {".gif", "image/gif"},
      {".ico", "image/x-icon"},      {".glb", "model/gltf-binary"},
      {".gltf", "model/gltf+json"},  {".bin", "application/octet-stream"},
      {".wasm", "application/wasm"}, {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},         {".wav", "audio/wav"},
      {".m4a", "audio/mp4"},         {".txt", "text/plain"},
      {".woff2", "font/woff2"},      {".ktx2", "image/ktx2"},
  }};
  // The extension arrives in lower case, so "/A.PNG" matches ".png".
  std::string ext = ext_of(key);
  for (const auto& [e, type] : kTypes)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

// Adds the digests to script-src and the nonce to style-src, leaving other directives as they
// were. With an empty nonce, style-src is neither added nor changed.
std::string page_policy(std::string_view base, std::span<const std::string_view> script_digests,
                        std::string_view style_nonce) {
  auto policy = parse_policy(base);
  Directive& scripts = directive(policy, "script-src");
  for (auto d : script_digests) add_source(scripts, d);
  if (!style_nonce.empty())
    add_source(directive(policy, "style-src"), "'nonce-" + std::string(style_nonce) + "'");
  return render(policy);
}

std::expected<void, std::string> check_table(std::span<const EmbeddedFile> table) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i].key.starts_with("/"))
      return std::unexpected("embedded file key without a leading slash: " +
                             std::string(table[i].key));
    // Strictly ascending, so a duplicate key fails as well as a misplaced one.
    if (i > 0 && !(table[i - 1].key < table[i].key))
      return std::unexpected("embedded files out of order at " + std::string(table[i].key));
  }
  return {};
}

EmbeddedAssets::EmbeddedAssets(std::span<const EmbeddedFile> table, std::string policy,
                               NonceSource nonce)
    : table_(table), policy_(std::move(policy)), nonce_(std::move(nonce)) {
  if (!nonce_) nonce_ = random_nonce;
  // Gathers the digests of all table entries that have one, once; get adds them to every page's
  // policy.
  for (const auto& f : table_)
    if (!f.digest.empty()) script_digests_.push_back(f.digest);
}

const EmbeddedFile* EmbeddedAssets::find(std::string_view key) const {
  // Finds the first key not less than the wanted one, which for a missing key is its neighbour or
  // the end; hence the equality test below.
  auto it = std::lower_bound(table_.begin(), table_.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  return it != table_.end() && it->key == key ? &*it : nullptr;
}

std::optional<std::string> EmbeddedAssets::bytes(std::string_view key) const {
  const EmbeddedFile* f = find(key);
  if (!f) return std::nullopt;
  // The buffer has exactly the recorded size: longer output makes the decoder fail, and shorter
  // output is caught by comparing the decoded count.
  std::string out(f->size, '\0');
  size_t decoded = out.size();
  if (BrotliDecoderDecompress(f->stored.size(), f->stored.data(), &decoded,
                              reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != f->size)
    return std::nullopt;
  return out;
}

std::vector<std::string> EmbeddedAssets::keys() const {
  std::vector<std::string> out;
  out.reserve(table_.size());
  for (const auto& f : table_) out.emplace_back(f.key);
  return out;
}

std::optional<platform::Asset> EmbeddedAssets::get(const std::string& key) {
  const EmbeddedFile* f = find(key);
  if (!f) return std::nullopt;
  auto body = bytes(key);
  if (!body) return std::nullopt;
  platform::Asset asset{.mime_type = mime_type_for(key), .body = std::string(), .csp = policy_};
  if (is_page(key)) {
    std::string nonce = nonce_();
    // The leading blank parts the attribute from the name it is inserted behind.
    const std::string attribute = " nonce=\"" + nonce + "\"";
    // From the back, so the earlier offsets stay valid.
    for (auto it = f->style_name_ends.rbegin(); it != f->style_name_ends.rend(); ++it)
      if (*it <= body->size()) body->insert(*it, attribute);
    // A page's own inline digests come first, then the table-wide ones; add_source drops repeats.
    std::vector<std::string_view> digests(f->inline_digests.begin(), f->inline_digests.end());
    digests.insert(digests.end(), script_digests_.begin(), script_digests_.end());
    // Must get the same nonce as the body, or the browser would refuse the marked styles.
    asset.csp = page_policy(policy_, digests, nonce);
  }
  asset.body = std::move(*body);
  return asset;
}

}  // namespace bw::assets
