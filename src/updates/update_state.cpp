/*
 * Keeps what the update thread must remember between runs in one JSON file, beside the stored
 * package. Loading is forgiving: a missing or unreadable file gives a default state, and a field
 * of the wrong type loses only itself. The other functions change the state in memory;
 * forget_pending_update also saves it, while note_boot and roll_update_bucket leave saving to
 * their caller.
 */
#include "updates/update_state.h"

#include <sodium.h>

#include <chrono>
#include <limits>
#include <system_error>

#include "util/failure_line.h"
#include "util/files.h"

namespace bw::updates {

namespace fs = std::filesystem;
using util::Json;

namespace {

constexpr uint64_t COUNT_CAP = 1000;
constexpr uint64_t U32_MAX = std::numeric_limits<uint32_t>::max();

// A JSON integer of at least 0, or nullopt (floats, negatives and other types are not).
std::optional<uint64_t> whole(const Json* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  // Reached by integers held as signed: 5 is accepted, -5 falls through to nullopt.
  if (v->is_number_integer()) {
    int64_t n = v->get<int64_t>();
    if (n >= 0) return static_cast<uint64_t>(n);
  }
  return std::nullopt;
}

const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const Json* at_pointer(const Json& doc, const char* pointer) {
  const Json::json_pointer ptr(pointer);
  // contains is asked first because at throws on a missing path; a gave_up that is not an object
  // thus reads as absent.
  return doc.contains(ptr) ? &doc.at(ptr) : nullptr;
}

std::string text_or_empty(const Json* v) {
  return v && v->is_string() ? v->get<std::string>() : "";
}

}  // namespace

UpdatePaths update_paths(const fs::path& data_dir) {
  return {data_dir / "updates.json", data_dir / "update.pkg"};
}

UpdateState load_update_state(const fs::path& path) {
  UpdateState s;
  auto text = util::read_state_file(path, UPDATE_STATE_MAX_BYTES, "the update checks start afresh");
  if (!text) return s;
  auto doc = util::parse_json(*text);
  if (!doc || !doc->is_object()) return s;
  const Json& d = *doc;
  // Capped before narrowing: 4294967296 becomes 1000, where a bare cast would give 0.
  if (auto n = whole(member(d, "boot_starts")))
    s.boot_starts = static_cast<uint32_t>(std::min(*n, COUNT_CAP));
  s.boot_version = text_or_empty(member(d, "boot_version"));
  // A bucket of 100 or more is dropped, and roll_update_bucket then draws a new one.
  if (auto n = whole(member(d, "bucket")); n && *n < 100) s.bucket = static_cast<uint8_t>(*n);
  if (auto n = whole(member(d, "download_fails")))
    s.download_fails = static_cast<uint32_t>(std::min(*n, COUNT_CAP));
  if (auto n = whole(at_pointer(d, "/gave_up/at"))) s.gave_up.at = *n;
  s.gave_up.version = text_or_empty(at_pointer(d, "/gave_up/version"));
  if (auto n = whole(member(d, "last_check"))) s.last_check = *n;
  if (const Json* p = member(d, "pending"); p && p->is_object()) {
    const Json* version = member(*p, "version");
    const Json* json = member(*p, "json");
    // A pending entry needs both its version and its manifest object; with either missing it is
    // ignored whole, tries included.
    if (version && version->is_string() && json && json->is_object()) {
      PendingUpdate pending{version->get<std::string>(), *json, 0};
      if (auto n = whole(member(*p, "tries")))
        pending.tries = static_cast<uint32_t>(std::min(*n, U32_MAX));
      s.pending = std::move(pending);
    }
  }
  return s;
}

std::string update_state_text(const UpdateState& s) {
  // nlohmann's object keeps its members in byte order of their keys, nested ones too.
  Json d = Json::object();
  d["boot_starts"] = s.boot_starts;
  d["boot_version"] = s.boot_version;
  // Members left out here come back as their defaults on loading, so an unset bucket stays
  // distinct from bucket 0.
  if (s.bucket) d["bucket"] = *s.bucket;
  if (s.download_fails != 0) d["download_fails"] = s.download_fails;
  if (!s.gave_up.version.empty())
    d["gave_up"] = {{"at", s.gave_up.at}, {"version", s.gave_up.version}};
  d["last_check"] = s.last_check;
  if (s.pending)
    d["pending"] = {
        {"json", s.pending->json}, {"tries", s.pending->tries}, {"version", s.pending->version}};
  return util::dump_compact(d);
}

void save_update_state(const UpdatePaths& paths, const UpdateState& state) {
  // The update thread runs on from the state in memory; the user hears once that it will not
  // outlast this run.
  static util::FailureLine save_failed;
  if (auto saved = util::write_file_atomic(paths.state, update_state_text(state)); saved)
    save_failed.succeeded();
  else
    save_failed.failed("cannot save the update state, it starts afresh at restart: " +
                       saved.error());
}

void forget_pending_update(const UpdatePaths& paths, UpdateState& state) {
  state.pending.reset();
  std::error_code ec;
  // An error in removing the file is ignored: without a pending entry the install path does not
  // read it, and the next download writes to the same path.
  fs::remove(paths.package, ec);
  save_update_state(paths, state);
}

bool note_boot(UpdateState& state, const std::string& version) {
  if (state.boot_version == version) {
    // Judged by the count before this start. A new version's first start sets 1, the second finds
    // 1 and answers false, the third finds 2 and answers true, unless a long enough run cleared
    // the count in between.
    uint32_t old = state.boot_starts;
    if (state.boot_starts != std::numeric_limits<uint32_t>::max()) state.boot_starts += 1;
    return old >= 2;
  }
  state.boot_version = version;
  state.boot_starts = 1;
  return false;
}

uint8_t roll_update_bucket(UpdateState& state) {
  if (!state.bucket) {
    if (sodium_init() < 0) return 0;  // cannot happen once the library loaded
    // Drawn once, evenly from 0 to 99, and kept in the state, so later starts reuse the same
    // bucket.
    state.bucket = static_cast<uint8_t>(randombytes_uniform(100));
  }
  return *state.bucket;
}

uint64_t unix_now_secs() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge number.
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

}  // namespace bw::updates
