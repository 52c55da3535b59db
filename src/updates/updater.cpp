/*
 * Carries a release from the endpoint's manifest to the executable on disk. Fetched manifests
 * (check) and stored ones (rebuild) both pass through update_from_manifest, which yields the
 * Update that the later steps work from. Those steps are separate const calls sharing just the
 * context, key and timeout fixed in build: download checks status and length, verify ties the
 * bytes to the key and version, and install checks the program format. A caller therefore has to
 * run verify between download and install, since install never looks at the signature.
 */
#include "updates/updater.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "net/url.h"
#include "util/files.h"

namespace bw::updates {

namespace fs = std::filesystem;
using util::Json;

namespace {

bool all_digits(std::string_view s) {
  // all_of is true for an empty range, so emptiness is tested first.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0" passes and "01" does not. A number beyond 64 bits makes from_chars report an error, so it is
// refused, not wrapped.
std::optional<uint64_t> number_part(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool identifier_ok(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and the callers' checks then refuse the
// empty one. The views point into the caller's text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find('.', start);
    out.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // expanded again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Collects a body up to a fixed number of bytes; more is refused as it arrives.
class CappedSink : public net::ResponseSink {
 public:
  explicit CappedSink(uint64_t cap) : cap_(cap) {}
  bool head(const net::ResponseHead& h) override {
    status = h.status;
    return h.status == 200;
  }
  bool chunk(std::string_view bytes) override {
    // Tested before appending, so the body never outgrows the cap: with a cap of 10 and 8 bytes
    // held, a chunk of 3 is dropped whole.
    if (body.size() + bytes.size() > cap_) {
      over = true;
      return false;
    }
    body.append(bytes);
    return true;
  }
  long status = 0;
  bool over = false;
  std::string body;

 private:
  uint64_t cap_;
};

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  std::string_view core = text;
  // Build metadata is cut off before the dash is looked for, because it may hold dashes itself:
  // "1.0.0+a-b" has no pre-release. Its identifiers are checked, then dropped.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    for (auto id : split_dots(core.substr(plus + 1)))
      if (!identifier_ok(id)) return std::nullopt;
    core = core.substr(0, plus);
  }
  SemVer v;
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split_dots(core.substr(dash + 1))) {
      if (!identifier_ok(id)) return std::nullopt;
      // Numeric identifiers may not start with a zero: "rc.01" is refused, "rc.01a" is not.
      // compare_semver relies on this when it ranks numbers by length.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.pre.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto parts = split_dots(core);
  if (parts.size() != 3) return std::nullopt;
  auto a = number_part(parts[0]), b = number_part(parts[1]), c = number_part(parts[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  // Compares instead of subtracting, as an unsigned difference would wrap around.
  auto cmp = [](uint64_t x, uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A pre-release ranks below its release.
  if (a.pre.empty() || b.pre.empty())
    return a.pre.empty() == b.pre.empty() ? 0 : a.pre.empty() ? 1 : -1;
  for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const std::string& x = a.pre[i];
    const std::string& y = b.pre[i];
    bool nx = all_digits(x), ny = all_digits(y);
    if (nx && ny) {
      // Numeric identifiers stay text, so they may have any length. Without leading zeros the
      // longer one is the greater: "9" ranks below "10", which a plain text comparison would
      // reverse.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (nx != ny) {
      // A numeric identifier ranks below one with letters: 1.0.0-1 comes before 1.0.0-alpha.
      return nx ? -1 : 1;
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // All shared identifiers are equal, so the longer list wins: "alpha" ranks below "alpha.1".
  return cmp(a.pre.size(), b.pre.size());
}

std::expected<std::optional<Update>, std::string> update_from_manifest(const Json& m,
                                                                       std::string_view running) {
  if (!m.is_object()) return std::unexpected("the manifest is no object");
  // Null stands for both a missing member and one that is not a string. The pointer borrows from
  // `m`.
  auto text = [&](const char* key) -> const std::string* {
    auto it = m.find(key);
    return it != m.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* version = text("version");
  const std::string* url = text("url");
  const std::string* signature = text("signature");
  auto size_it = m.find("size");
  if (!version || !url || !signature || size_it == m.end() || !size_it->is_number_unsigned())
    return std::unexpected("the manifest lacks a member");
  auto offered = parse_semver(*version);
  if (!offered) return std::unexpected("the version is no SemVer");
  if (signature->size() > SIGNATURE_MAX_BYTES) return std::unexpected("the signature is too long");
  uint64_t size = size_it->get<uint64_t>();
  // Bounded here because download collects the whole package in memory with this size as its cap.
  if (size > PACKAGE_MAX_BYTES) return std::unexpected("the package is too large");
  auto now = parse_semver(running);
  // An equal or older version is a success without an update, not an error. Build metadata does
  // not count: "1.2.0+5" offered to "1.2.0" is no update.
  if (now && compare_semver(*offered, *now) <= 0) return std::optional<Update>{};
  return std::optional<Update>(Update{*version, *url, *signature, size, m});
}

// Chosen at compile time, so a 32-bit x86 build says "i686" even on a 64-bit kernel.
std::string build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

Updater::Updater(const UpdaterContext& context, std::string endpoint, std::string key_text,
                 MinisignKey key, std::chrono::seconds timeout)
    : context_(context),
      endpoint_(std::move(endpoint)),
      key_text_(std::move(key_text)),
      key_(key),
      timeout_(timeout) {}

std::expected<Updater, std::string> Updater::build(const UpdaterContext& context,
                                                   std::string endpoint, std::string key_text,
                                                   std::chrono::seconds timeout) {
  auto key = parse_minisign_key(key_text);
  if (!key) return std::unexpected("the public key is no minisign key");
  Updater u(context, std::move(endpoint), std::move(key_text), *key, timeout);
  // The address is checked with its placeholders filled in, which is the form check will request.
  if (!net::parse_url(u.address())) return std::unexpected("the endpoint is no https address");
  return u;
}

std::string Updater::address() const {
  std::string a = endpoint_;
  replace_all(a, "{{target}}", context_.target);
  replace_all(a, "{{arch}}", context_.arch);
  replace_all(a, "{{current_version}}", context_.running_version);
  return a;
}

// An empty answer means Failed, CheckAnswer's default, so transport errors, unexpected statuses
// and malformed manifests look alike to the caller. None covers both a 204 and a version that is
// not newer.
CheckAnswer Updater::check() const {
  net::ClientSettings settings = context_.client;
  settings.request_timeout = timeout_;
  auto client = net::HttpClient::create(settings);
  if (!client) return {};
  auto answer = client->get_body(address(), MANIFEST_MAX_BYTES);
  if (!answer) return {};
  if (answer->head.status == 204) return {CheckKind::None, std::nullopt};
  if (answer->head.status != 200) return {};
  auto doc = util::parse_json(answer->body);
  if (!doc) return {};
  auto update = update_from_manifest(*doc, context_.running_version);
  if (!update) return {};
  if (!*update) return {CheckKind::None, std::nullopt};
  return {CheckKind::Update, std::move(*update)};
}

// The comparison is made anew, so a stored manifest whose version has since been installed yields
// no update.
std::expected<std::optional<Update>, std::string> Updater::rebuild(const Json& manifest) const {
  return update_from_manifest(manifest, context_.running_version);
}

std::expected<std::string, std::string> Updater::download(const Update& update) const {
  // No whole-request limit: a large package on a slow line must not fail for ever. A transfer
  // that stops moving fails instead.
  net::ClientSettings settings = context_.client;
  settings.request_timeout = std::chrono::milliseconds(0);
  settings.stall_timeout = PACKAGE_STALL_TIMEOUT;
  auto client = net::HttpClient::create(settings);
  if (!client) return std::unexpected(client.error());
  CappedSink sink(update.size);
  auto head = client->get(update.url, sink);
  // Tested before the client's own result, so an overrun is named as such even if the refused
  // chunk also makes get fail.
  if (sink.over) return std::unexpected("the package is longer than announced");
  if (!head) return std::unexpected(head.error().text);
  if (sink.status != 200)
    return std::unexpected("the host answered " + std::to_string(sink.status));
  if (sink.body.size() != update.size)
    return std::unexpected("the package is shorter than announced");
  // A member of a local is not moved implicitly; without std::move the whole package would be
  // copied.
  return std::move(sink.body);
}

bool Updater::verify(const Update& update, std::string_view bytes) const {
  if (update.signature.size() > SIGNATURE_MAX_BYTES) return false;
  auto file = base64_decode(update.signature);
  if (!file) return false;
  auto sig = parse_minisign_signature(*file, key_);
  if (!sig) return false;
  auto version = trusted_field(sig->trusted_comment, "version:");
  // Compared as exact text, so a signature made for 1.0.0 cannot serve a manifest that claims
  // 2.0.0.
  if (!version || *version != update.version) return false;
  return minisign_verify_bytes(*sig, key_, bytes);
}

std::expected<void, std::string> Updater::install(const Update&, std::string_view bytes) const {
  // Checked before anything is written, so a package for another machine leaves the executable
  // untouched.
  if (!is_executable_for_this_machine(bytes))
    return std::unexpected("the package is no program for this machine");
  return replace_executable(context_.executable, bytes);
}

bool is_executable_for_this_machine(std::string_view bytes) {
  using Header = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
  if (bytes.size() < sizeof(Header)) return false;
  Header h;
  // Copied out because the bytes need not be aligned for the header type.
  std::memcpy(&h, bytes.data(), sizeof h);
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return false;
  const unsigned char cls = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (h.e_ident[EI_CLASS] != cls) return false;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The byte order has to match before the multi-byte fields e_type and e_machine can be read
  // directly.
  if (h.e_ident[EI_DATA] != ELFDATA2LSB) return false;
#else
  if (h.e_ident[EI_DATA] != ELFDATA2MSB) return false;
#endif
  // Position-independent executables carry ET_DYN, so both types are accepted.
  if (h.e_type != ET_EXEC && h.e_type != ET_DYN) return false;
#if defined(__x86_64__)
  return h.e_machine == EM_X86_64;
#elif defined(__aarch64__)
  return h.e_machine == EM_AARCH64;
#elif defined(__i386__)
  return h.e_machine == EM_386;
#elif defined(__arm__)
  return h.e_machine == EM_ARM;
#else
  return false;
#endif
}

std::expected<void, std::string> replace_executable(const fs::path& path, std::string_view bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::unexpected(path.string() + ": " + std::strerror(errno));
  // In the same folder, so the rename stays within one filesystem: "/opt/x/app" is written through
  // "/opt/x/.app.new".
  const fs::path tmp = path.parent_path() / ("." + path.filename().string() + ".new");
  const mode_t mode = st.st_mode & 07777;
  int fd = util::create_fresh(tmp, mode);
  if (fd < 0) return std::unexpected(tmp.string() + ": " + std::strerror(errno));
  // The callers build `what` before the call, so errno is read before close and unlink can change
  // it.
  auto fail = [&](std::string what) -> std::expected<void, std::string> {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(what));
  };
  // The mode given at creation is narrowed by the umask; this sets it in full.
  if (::fchmod(fd, mode) != 0) return fail(tmp.string() + ": " + std::strerror(errno));
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(tmp.string() + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  // Synced before the rename, so a crash cannot leave the name pointing at unwritten data.
  if (!util::fsync_fd(fd)) return fail(tmp.string() + ": fsync failed");
  ::close(fd);
  // Keeps `fail` from closing the descriptor twice if the rename fails.
  fd = -1;
  if (::rename(tmp.c_str(), path.c_str()) != 0)
    return fail(path.string() + ": " + std::strerror(errno));
  // The new executable is already in place, so a failure to sync the folder is not reported.
  int dir = util::open_cloexec(path.parent_path(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    util::fsync_fd(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace bw::updates
