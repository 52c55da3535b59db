// The web files built into the program, and the asset provider that serves them. Each file is
// stored brotli-compressed and decompressed on every read; nothing is kept. A page is served
// with the security policy built for it: the page's inline script digests and every script
// file's digest in script-src, and a fresh style nonce that is also written into the page's
// style elements.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace bw::assets {

// One row of the table the build generates (tools/embed).
struct EmbeddedFile {
  std::string_view key;                   // "/stage.html", "/3d/lib/climb.js"
  std::span<const unsigned char> stored;  // brotli stream
  uint64_t size = 0;                      // length of the file
  std::string_view digest;                // "'sha256-…'" for .js and .mjs files, else empty
  std::span<const std::string_view> inline_digests;  // a page's inline scripts, in order
  std::span<const uint32_t> style_name_ends;         // a page's offsets just past each "<style"
};

// Every file under web/, sorted by key (byte order), keys unique.
extern const std::span<const EmbeddedFile> EMBEDDED_ASSETS;

// The MIME type served for a key, by its extension; "application/octet-stream" when unknown.
std::string mime_type_for(std::string_view key);

// `base` with `script_digests` added to script-src and 'nonce-<style_nonce>' to style-src;
// a directive that is missing starts from default-src's sources.
std::string page_policy(std::string_view base, std::span<const std::string_view> script_digests,
                        std::string_view style_nonce);

class EmbeddedAssets : public platform::AssetProvider {
 public:
  using NonceSource = std::function<std::string()>;

  // `policy` is the app's security policy text; `nonce` makes one style nonce per page
  // served (random by default).
  EmbeddedAssets(std::span<const EmbeddedFile> table, std::string policy, NonceSource nonce = {});

  // [main] The file, its type and its policy; nullopt for a key not in the table.
  std::optional<platform::Asset> get(const std::string& key) override;

  // The file's bytes exactly as built in; nullopt when the key is unknown or its stored
  // bytes do not decode to the recorded length.
  std::optional<std::string> bytes(std::string_view key) const;
  // Every key, in table order.
  std::vector<std::string> keys() const;

 private:
  const EmbeddedFile* find(std::string_view key) const;

  std::span<const EmbeddedFile> table_;
  std::string policy_;
  NonceSource nonce_;
  std::vector<std::string_view> script_digests_;
};

// Checks what lookups rely on: keys begin with "/", are sorted and unique. The error names
// the first bad key.
std::expected<void, std::string> check_table(std::span<const EmbeddedFile> table);

}  // namespace bw::assets
