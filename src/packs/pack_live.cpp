/*
 * Keeps a local store of digest-named files in step with a signed list fetched over HTTPS. Each
 * pass first renews the list if a check is due, then rebuilds a queue of missing files before
 * every download and takes the first that is not backing off. A download streams through a sink
 * that writes and hashes as it goes, and its outcome decides whether the loop continues, puts pets
 * on hold, delays that one file or ends the pass. The hold set, per-file back-offs and failure
 * streak live in the loop object and carry over between passes. The store must be set up by the
 * start step before a pass can do anything.
 */
#include "packs/pack_live.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "net/web_policy.h"
#include "packs/art_state.h"
#include "util/fd.h"
#include "util/files.h"
#include "util/utf8.h"

namespace bw::packs {

namespace fs = std::filesystem;

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

// sodium_bin2hex also writes a terminating NUL, so the buffer takes one character more than the
// digits and drops it afterwards: 32 bytes need 65 characters and yield a 64-character string.
std::string hex(const unsigned char* bytes, size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}

// One write may take only part of the bytes, so the loop drops what was accepted and offers the
// rest. An interrupted call is repeated; a return of 0 counts as failure, which keeps the loop
// from spinning. Empty input succeeds without a write.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Receives one pack file: decides on the answer's status, then writes the body into the part
// file with the running length and digest.
class PartFileSink : public net::ResponseSink {
 public:
  // Keeps references to the file entry and the verified set, so both must outlive the sink.
  PartFileSink(const fs::path& files_dir, const PackFile& file, VerifiedFiles& verified)
      : files_dir_(files_dir), file_(file), verified_(verified) {}

  // Sorts the status before anything touches the disk. The order matters: 401, 403 and 404 must be
  // picked out before the general 400 to 599 range, because Refused holds the affected pets while
  // Failed ends the pass.
  bool head(const net::ResponseHead& head) override {
    const long s = head.status;
    if (s == 401 || s == 403 || s == 404)
      return stop(FileOutcome::Refused, "the host refused the file (" + std::to_string(s) + ")");
    if (s >= 400 && s <= 599)
      return stop(FileOutcome::Failed, "the host answered " + std::to_string(s));
    // A redirect the policy stopped, or any other answer that is no file: its body is never
    // written. It holds the pets like a body that is not the file would.
    if (!is_success(s))
      return stop(FileOutcome::Unusable, "the host answered " + std::to_string(s));
    std::error_code ec;
    fs::create_directories(files_dir_, ec);
    if (ec) return stop(FileOutcome::Failed, "cannot create the files folder: " + ec.message());
    part_path_ = files_dir_ / (file_.sha256 + ".part");
    part_ = std::make_unique<util::UniqueFd>(util::create_fresh(part_path_, 0666));
    if (part_->get() < 0)
      return stop(FileOutcome::Failed, "cannot open the part file: " + errno_text());
    crypto_hash_sha256_init(&hash_);
    return true;
  }

  // The limit is tested before hashing and writing, so the part file never grows past the listed
  // size. With a listed size of 100, chunks of 60 and 50 bring the total to 110 and the second is
  // not written.
  bool chunk(std::string_view bytes) override {
    if (!part_) return false;
    total_ += bytes.size();
    if (total_ > file_.size)
      return stop(FileOutcome::Unusable, "more bytes than the list gives this file");
    crypto_hash_sha256_update(&hash_, reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
    if (!write_all(part_->get(), bytes))
      return stop(FileOutcome::Unusable, "cannot write the part file: " + errno_text());
    return true;
  }

  // After a body that arrived whole: sync, check and move into place.
  FileDownload finish() {
    // Covers a transfer that ended without head having opened a part file.
    if (!part_ || part_->get() < 0) return {FileOutcome::Failed, "no part file"};
    // The contents are synced before the rename below, so the final name is not given to bytes
    // that are still waiting to reach the disk. The fstat has to come here too, while the
    // descriptor is still open.
    const bool synced = util::fsync_fd(part_->get());
    struct stat st {};
    const bool known = ::fstat(part_->get(), &st) == 0;
    part_->reset();
    if (!synced) return {FileOutcome::Unusable, "cannot sync the part file"};
    // Chunks only catch a body that is too long; this catches one that ended early.
    if (total_ != file_.size) return {FileOutcome::Unusable, "the length differs from the list"};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash_, digest);
    if (hex(digest, sizeof digest) != file_.sha256)
      return {FileOutcome::Unusable, "the digest differs from the list"};
    // Rename replaces an existing target in one step, so a reader sees the old file or the
    // complete new one, never a partial one.
    if (::rename(part_path_.c_str(), (files_dir_ / file_.sha256).c_str()) != 0)
      return {FileOutcome::Unusable, "cannot move the file into place: " + errno_text()};
    // Its bytes were just checked: the first page to ask for it need not read them again.
    if (known) verified_.remember(identity_of(st));
    return {FileOutcome::Stored, {}};
  }

  // Set when the sink itself ended the transfer.
  const std::optional<FileDownload>& stopped() const { return stopped_; }

 private:
  static std::string errno_text() { return std::strerror(errno); }

  // Records the verdict and returns false, so head and chunk can hand the result straight back to
  // the client as the signal to end the transfer.
  bool stop(FileOutcome outcome, std::string error) {
    stopped_ = FileDownload{outcome, std::move(error)};
    return false;
  }

  fs::path files_dir_;
  const PackFile& file_;
  VerifiedFiles& verified_;
  fs::path part_path_;
  std::unique_ptr<util::UniqueFd> part_;
  crypto_hash_sha256_state hash_{};
  uint64_t total_ = 0;
  std::optional<FileDownload> stopped_;
};

const PackDesign* find_design(const PackEntry& pet, std::string_view name) {
  for (const PackDesign& d : pet.designs)
    if (d.name == name) return &d;
  return nullptr;
}

// Looks through the base files and every design, not just the first one, since a bad file in any
// of them affects the pet.
bool names_digest(const PackEntry& pet, std::string_view digest) {
  auto has = [&](const std::vector<PackFile>& files) {
    return std::any_of(files.begin(), files.end(),
                       [&](const PackFile& f) { return f.sha256 == digest; });
  };
  if (has(pet.base)) return true;
  return std::any_of(pet.designs.begin(), pet.designs.end(),
                     [&](const PackDesign& d) { return has(d.files); });
}

std::string refusal_text(PackListError error) {
  switch (error) {
    case PackListError::Form:
      return "not a signed list";
    case PackListError::Signature:
      return "its signature does not verify";
    case PackListError::Version:
      return "a newer format than this version reads";
    case PackListError::Content:
      return "its content breaks the list's rules";
    case PackListError::Older:
      return "older than the stored list";
  }
  return "refused";
}

Seconds steady_seconds() {
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

std::string pack_list_url(std::string_view host) {
  return "https://" + std::string(host) + "/packs/list";
}

// Ends in a slash because the digest is appended directly to it.
std::string pack_file_base(std::string_view host) {
  return "https://" + std::string(host) + "/packs/";
}

// Upper-case hex is refused: digests are compared as text with the lower-case output of the hash
// and serve as file names, so only one spelling may exist.
bool is_digest_text(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::expected<std::string, std::string> fetch_pack_list(net::HttpClient& client,
                                                        const std::string& url) {
  auto response = client.get_body(url, PACK_LIST_MAX_BYTES);
  if (!response) return std::unexpected(response.error().text);
  // Only a 2xx body can be the list; a stopped redirect or any other answer is a failed check.
  if (!is_success(response->head.status))
    return std::unexpected("the host answered " + std::to_string(response->head.status));
  return std::move(response->body);
}

// For 16 MiB at 16384 bytes a second the length gives 16777216 * 1000 / 16384 = 1,024,000 ms; with
// a floor of 60,000 ms the deadline is 1,084 s. A rate of 0 is raised to 1, which avoids dividing
// by zero.
std::chrono::milliseconds file_deadline(uint64_t size, std::chrono::milliseconds floor,
                                        uint64_t bytes_per_second) {
  const uint64_t rate = std::max<uint64_t>(bytes_per_second, 1);
  // Whole milliseconds; sizes are at most 1 GiB, so this cannot overflow.
  return floor + std::chrono::milliseconds(size * 1000 / rate);
}

FileDownload download_pack_file(net::HttpClient& client, const PackStore& store,
                                const std::string& file_base, const PackFile& file,
                                std::chrono::milliseconds deadline) {
  // The digest becomes part of an address and a file name; only hex text may.
  if (!is_digest_text(file.sha256)) return {FileOutcome::Failed, "not a fingerprint"};
  // The static initialiser runs sodium_init once per process, before the first hash is started.
  [[maybe_unused]] static const int sodium = sodium_init();
  PartFileSink sink(store.directory() / "files", file, store.verified());
  auto head = client.get(file_base + file.sha256, sink, deadline);
  // The sink's own verdict comes before the transport result. Otherwise a transfer the sink ended
  // itself could be reported as a plain Failed and lose the Refused or Unusable that the pass acts
  // on.
  if (sink.stopped()) return *sink.stopped();
  if (!head)
    return {FileOutcome::Failed, head.error().text,
            head.error().kind == net::HttpErrorKind::Timeout};
  return sink.finish();
}

// Readiness is asked per pet, but `seen` works by digest alone, so a file shared by two pets is
// queued once, at the place of the first that lacks it.
void queue_missing_files(FileQueue& queue, HoldSet& seen, const PackStore& store,
                         std::string_view pet_id, const std::vector<PackFile>& files) {
  for (const PackFile& f : files) {
    if (pack_file_ready(store, pet_id, f) || seen.contains(f.sha256)) continue;
    seen.insert(f.sha256);
    queue.push_back(f);
  }
}

std::vector<std::string_view> next_unheld_pet(const HoldSet& hold) {
  std::vector<std::string_view> out;
  for (std::string_view id : wanted_pets())
    if (!hold.contains(id)) out.push_back(id);
  return out;
}

// One digest may belong to several pets, and all of them are returned so that the caller can hold
// them together; holding just one would leave the same file in the queue through another.
std::vector<std::string_view> next_pet_using_file(const PackList& list, const HoldSet& hold,
                                                  std::string_view digest) {
  std::vector<std::string_view> out;
  for (std::string_view id : next_unheld_pet(hold)) {
    auto pet = list.pets.find(id);
    if (pet != list.pets.end() && names_digest(pet->second, digest)) out.push_back(id);
  }
  return out;
}

// Goes over the pets in three rounds that share `seen`, so order alone sets priority. With pets A
// and B and a pick of B's second design, the queue is B's base, B's second design, A's base and
// first design, B's first design, then whatever designs remain. `seen` reuses the HoldSet type but
// holds digests here.
FileQueue build_file_queue(const PackStore& store, const PackList& list, const HoldSet& hold,
                           const std::optional<PendingDesignPick>& pick) {
  std::vector<std::pair<std::string_view, const PackEntry*>> listed;
  for (std::string_view id : next_unheld_pet(hold))
    if (auto pet = list.pets.find(id); pet != list.pets.end())
      listed.emplace_back(id, &pet->second);

  FileQueue queue;
  HoldSet seen;
  if (pick) {
    for (const auto& [id, pet] : listed) {
      if (id != pick->pet_id) continue;
      if (const PackDesign* design = find_design(*pet, pick->design)) {
        queue_missing_files(queue, seen, store, id, pet->base);
        queue_missing_files(queue, seen, store, id, design->files);
      }
    }
  }
  for (const auto& [id, pet] : listed) {
    queue_missing_files(queue, seen, store, id, pet->base);
    if (const PackDesign* first = find_design(*pet, pet->first))
      queue_missing_files(queue, seen, store, id, first->files);
  }
  // This round also visits the picked and first designs again; their digests are already in
  // `seen`, so nothing is queued twice.
  for (const auto& [id, pet] : listed)
    for (const PackDesign& d : pet->designs) queue_missing_files(queue, seen, store, id, d.files);
  return queue;
}

void clean_up_pack_files(const PackStore& store, const PackList& list) {
  HoldSet digests;
  for (const auto& [id, pet] : list.pets) {
    for (const PackFile& f : pet.base) digests.insert(f.sha256);
    for (const PackDesign& d : pet.designs)
      for (const PackFile& f : d.files) digests.insert(f.sha256);
  }
  std::error_code ec;
  fs::directory_iterator it(store.directory() / "files", ec);
  if (ec) return;
  // Names are collected first and removed after the walk, because removing entries during a
  // directory iteration leaves it unspecified whether the iterator notices the change. Part files
  // go too: "<digest>.part" never equals a bare digest.
  std::vector<fs::path> doomed;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (util::valid_utf8(name) && !digests.contains(name)) doomed.push_back(it->path());
  }
  for (const fs::path& p : doomed) fs::remove(p, ec);
}

// Streaks 1, 2 and 3 give 30, 60 and 120 s; 7 gives 1920 s, and 8 gives 30 * 128 = 3840 s, cut to
// 3600 s. Limiting the doublings to 7 also keeps the shift in range for any streak. A streak of 0
// is treated like 1.
Seconds retry_wait(uint32_t streak) {
  const uint32_t doublings = std::min<uint32_t>(streak == 0 ? 0 : streak - 1, 7);
  return std::min(RETRY_BASE_S * (1u << doublings), RETRY_MAX_S);
}

net::ClientSettings pack_file_client_settings(net::ClientSettings settings) {
  settings.request_timeout = std::chrono::milliseconds(0);
  settings.stall_timeout = FILE_STALL_TIMEOUT;
  return settings;
}

PackLiveSettings pack_live_settings(const core::Config& config) {
  PackLiveSettings s;
  s.data_dir = config.data_dir;
  s.key_base64 = config.pack_list_key;
  s.list_url = pack_list_url(config.pack_host);
  s.file_base = pack_file_base(config.pack_host);
  s.list_client = net::client_settings(config);
  s.file_client = pack_file_client_settings(s.list_client);
  return s;
}

// `lines_` captures `this` and looks up `hooks_.say` only when a line is said, so the default set
// in the body below still reaches it. For the same reason the object must stay at its address.
PackLive::PackLive(PackState& state, PackLiveSettings settings, PackLiveHooks hooks)
    : state_(state),
      settings_(std::move(settings)),
      hooks_(std::move(hooks)),
      lines_([this](std::string_view line) { hooks_.say(line); }) {
  if (!hooks_.now) hooks_.now = steady_seconds;
  if (!hooks_.wait) hooks_.wait = [](DesignPickSlot& slot, Seconds wait) { slot.wait(wait); };
  if (!hooks_.emit_art) hooks_.emit_art = [] {};
  if (!hooks_.replay) hooks_.replay = [](const std::string&) {};
  if (!hooks_.say)
    hooks_.say = [](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
}

// A store that somebody else has already set up is kept as it is; the result tells whether there
// is one now.
bool PackLive::start() {
  if (settings_.data_dir.empty()) return false;
  if (!state_.store()) state_.init_pack_store(settings_.data_dir, settings_.key_base64);
  return static_cast<bool>(state_.store());
}

// Returns whether the list side of the pass is good, which includes a check that is not yet due.
// `last_check_` moves only after an adopted or an older list, so any other failure makes the check
// due again on the next pass. Without a catalogue a check is due regardless of the time.
bool PackLive::list_step(PackStore& store, net::HttpClient& client) {
  const bool due =
      !last_check_ || hooks_.now() - *last_check_ >= CHECK_INTERVAL || !store.catalogue();
  if (!due) return true;
  auto bytes = fetch_pack_list(client, settings_.list_url);
  if (!bytes) {
    lines_.failed("list fetch", "pack list: cannot fetch it: " + bytes.error());
    return false;
  }
  lines_.succeeded("list fetch");
  if (!store.key()) {
    lines_.failed("list key", "pack list: the built-in key is unusable, no list is ever adopted");
    return false;
  }
  // The stored list's serial is the lowest acceptable one, which prevents a return to an earlier
  // list. With no stored list the floor is 0 and rules out no serial.
  uint64_t floor = 0;
  if (auto stored = load_pack_list(store)) floor = stored->n;
  auto list = verify_signed_pack_list(*bytes, *store.key(), floor);
  if (!list) {
    lines_.failed("list refused",
                  "pack list refused (" + refusal_text(list.error()) + "), the stored one stays");
    if (list.error() != PackListError::Older) return false;
    // An older list is a good check: the stored one stands for another 6 hours.
    last_check_ = hooks_.now();
    hold_.clear();
    return true;
  }
  lines_.succeeded("list refused");
  // The list goes to disk before the catalogue in memory is replaced. If storing fails, the
  // function returns with the previous catalogue still in use, and the check stays due.
  std::error_code ec;
  fs::create_directories(store.directory(), ec);
  const fs::path dir = store.directory();
  auto written = ec ? std::unexpected(ec.message())
                    : util::write_file_via(dir / "list", dir / "list.tmp", *bytes);
  if (!written) {
    lines_.failed("list store", "pack list: cannot store it: " + written.error());
    return false;
  }
  lines_.succeeded("list store");
  store.replace_catalogue(std::make_shared<const PackList>(std::move(*list)));
  last_check_ = hooks_.now();
  // Pets were held because of files in the previous list, so a new list gives them another try at
  // once.
  hold_.clear();
  hooks_.emit_art();
  // The new list may no longer name some stored files, so the next good pass has to clean up
  // again.
  cleaned_ = false;
  return true;
}

// A digest stays in the map after its back-off has run out, so its miss count keeps growing if it
// times out again; a successful download removes it.
bool PackLive::slow(const std::string& digest, Seconds now) const {
  auto it = slow_.find(digest);
  return it != slow_.end() && now < it->second.until;
}

// Returns the wait before the next pass, or nullopt when there is no store or no client can be
// built, which ends the thread.
std::optional<Seconds> PackLive::run_pass() {
  auto store = state_.store();
  if (!store) return std::nullopt;

  const Seconds now = hooks_.now();
  // The hold clock starts at the first pass that begins with pets on hold, not when a pet is
  // added. If that pass starts at 100 s, the first pass starting at 1900 s or later releases all
  // held pets together, including those added in between.
  if (hold_.empty()) {
    hold_since_.reset();
  } else if (!hold_since_) {
    hold_since_ = now;
  } else if (now - *hold_since_ >= HOLD_CLEAR_S) {
    hold_.clear();
    hold_since_.reset();
  }
  Seconds wait = IDLE_WAIT_S;

  auto list_client = net::HttpClient::create(settings_.list_client);
  auto file_client = net::HttpClient::create(settings_.file_client);
  if (!list_client || !file_client) return std::nullopt;

  // A failed list step does not stop the pass: missing files of the catalogue already in the store
  // are still fetched, but the pass counts as failed for the wait and the clean-up.
  bool pass_good = list_step(*store, *list_client);

  if (auto catalogue = store->catalogue()) {
    DesignPickSlot& slot = state_.picks();
    bool stored_this_pass = false;
    bool failed = false;
    // The queue is rebuilt for each file, so a design picked during a download moves to the front
    // at the next step, and stored files and newly held pets drop out. The clock is read afresh as
    // well, so a slow file whose back-off ends while others download can be tried again in this
    // same pass.
    for (;;) {
      auto pick = slot.begin_step();
      FileQueue queue = build_file_queue(*store, *catalogue, hold_, pick);
      const Seconds step_now = hooks_.now();
      auto next = std::find_if(queue.begin(), queue.end(),
                               [&](const PackFile& f) { return !slow(f.sha256, step_now); });
      if (next == queue.end()) break;
      const PackFile file = *next;
      const std::string line_key = "file " + file.sha256;
      FileDownload got = download_pack_file(
          *file_client, *store, settings_.file_base, file,
          file_deadline(file.size, settings_.deadline_floor, settings_.deadline_rate));
      // These outcomes concern this one file, so its pets go on hold and the loop goes on with the
      // others. `pass_good` stays as it was: a refused file does not lengthen the wait.
      if (got.outcome == FileOutcome::Refused || got.outcome == FileOutcome::Unusable) {
        lines_.failed(line_key,
                      "pack file " + file.sha256 + " not stored, its pets wait: " + got.error);
        for (std::string_view id : next_pet_using_file(*catalogue, hold_, file.sha256))
          hold_.emplace(id);
        continue;
      }
      if (got.outcome == FileOutcome::Failed && got.timed_out) {
        // Like a stalled pass for this file alone: it waits its own back-off, the rest go on.
        SlowFile& s = slow_[file.sha256];
        // The count stops at its maximum instead of wrapping to 0, which would bring the back-off
        // down to its shortest. The first miss delays the file by 30 s, the second by 60 s.
        if (s.misses < std::numeric_limits<uint32_t>::max()) ++s.misses;
        s.until = hooks_.now() + retry_wait(s.misses);
        lines_.failed(line_key, "pack file " + file.sha256 + " not received in time (" + got.error +
                                    "), tried again later");
        pass_good = false;
        continue;
      }
      if (got.outcome == FileOutcome::Failed) {
        lines_.failed(line_key, "pack file " + file.sha256 + " not fetched: " + got.error);
        // A file stored earlier in this pass shows that the host was reachable, so the streak
        // starts over; the increment at the end makes it 1 and the wait 30 s.
        if (stored_this_pass) streak_ = 0;
        pass_good = false;
        failed = true;
        break;
      }
      lines_.succeeded(line_key);
      slow_.erase(file.sha256);
      hooks_.emit_art();
      // The waiting pick is taken only once both the pet and the design it names are ready. Until
      // then it stays in the slot and keeps steering the queue.
      auto taken = slot.take_if([&](const PendingDesignPick& p) {
        return pack_design_ready(*store, *catalogue, p.pet_id, p.design);
      });
      if (taken) hooks_.replay(taken->menu_id);
      stored_this_pass = true;
    }
    if (!failed) {
      if (stored_this_pass) streak_ = 0;
      // Clean-up waits for a good pass that reached the end of its queue, and then runs once per
      // adopted list, plus once after the thread starts.
      if (pass_good && !cleaned_) {
        clean_up_pack_files(*store, *catalogue);
        cleaned_ = true;
      }
    }
  }

  // Counting comes before the wait is chosen, so the first failed pass already has a streak of 1.
  // Three failures in a row with nothing stored wait 30, 60 and 120 s; a good pass sets the count
  // back to 0.
  if (streak_ < std::numeric_limits<uint32_t>::max()) ++streak_;
  if (pass_good) {
    streak_ = 0;
  } else {
    wait = retry_wait(streak_);
  }
  return wait;
}

void PackLive::wait(Seconds wait) { hooks_.wait(state_.picks(), wait); }

// Loops until start or a pass reports that it cannot go on; failed downloads and list checks only
// change the length of the wait.
void PackLive::run() {
  if (!start()) return;
  for (;;) {
    auto wait_for = run_pass();
    if (!wait_for) return;
    wait(*wait_for);
  }
}

}  // namespace bw::packs
