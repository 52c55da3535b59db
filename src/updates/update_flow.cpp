/*
 * Drives updates from one loop over a single UpdateState, saved as it changes so that a restart
 * can carry on from it. A tick may ask the endpoints; a newly offered version goes through
 * verify_update_signature, is downloaded, verified and stored, and only then becomes pending. The
 * install path rebuilds the update from the stored manifest and repeats those checks on the stored
 * bytes. Retries have no timer of their own: a failure moves last_check so that the ordinary
 * interval test comes true sooner.
 */
#include "updates/update_flow.h"

#include <algorithm>
#include <thread>

#include "net/web_policy.h"
#include "util/files.h"
#include "util/utf8.h"

namespace bw::updates {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The views point into `text`, which must outlive them. A final line break yields one more empty
// line, and empty text yields a single empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find('\n', start);
    out.push_back(
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

void sleep_for(const UpdateEnv& env, std::chrono::milliseconds ms) {
  if (env.sleep)
    env.sleep(ms);
  else
    std::this_thread::sleep_for(ms);
}

}  // namespace

std::optional<VerifiedUpdate> verify_update_signature(const UpdateEnv& env, const Update& update,
                                                      unsigned bucket) {
  if (!net::is_maker_url(update.url, env.maker_hosts)) return std::nullopt;
  if (update.signature.size() > SIGNATURE_MAX_BYTES) return std::nullopt;
  auto file = base64_decode(update.signature);
  if (!file || !util::valid_utf8(*file)) return std::nullopt;
  // The first trusted comment line, which must also be the signature file's third line: the
  // one its global signature covers, checked below under the matching key.
  auto lines = lines_of(*file);
  constexpr std::string_view TRUSTED = "trusted comment: ";
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](std::string_view l) { return l.starts_with(TRUSTED); });
  // Index 2 is the third line. An earlier line with the same prefix would be found first and end
  // the check here, so the name read below comes from the line the global signature covers.
  if (it == lines.end() || it - lines.begin() != 2) return std::nullopt;
  auto files = trusted_comment_files(it->substr(TRUSTED.size()));
  if (files.size() != 1) return std::nullopt;
  const std::string name = ascii_lower(files.front());
  if (std::none_of(std::begin(UPDATE_FILE_PREFIXES), std::end(UPDATE_FILE_PREFIXES),
                   [&](std::string_view p) { return name.starts_with(ascii_lower(p)); }))
    return std::nullopt;
  auto line = minisign_payload_line(update.signature);
  static constexpr std::string_view SIG_ALGS[] = {"ED", "Ed"};
  // 74 bytes are the 2-byte algorithm, the 8-byte key id and the 64-byte signature.
  auto sig_id = line ? decode_minisign_blob(*line, 74, SIG_ALGS) : std::nullopt;
  if (!sig_id) return std::nullopt;
  for (const std::string& key_text : env.keys) {
    auto key = parse_minisign_key(key_text);
    // Keys that do not parse or carry another id are passed over. The first key with the right id
    // decides: any failure after this point refuses the update instead of trying further keys.
    if (!key || key->id != *sig_id) continue;
    if (!parse_minisign_signature(*file, *key)) return std::nullopt;
    auto updater = build_updater_for_key(env, key_text, bucket);
    if (!updater) return std::nullopt;
    auto rebuilt = updater->rebuild(update.manifest);
    // Two layers are tested: rebuild itself may fail, or it may succeed and hold no update.
    if (!rebuilt || !*rebuilt) return std::nullopt;
    return VerifiedUpdate{std::move(*updater), std::move(**rebuilt)};
  }
  return std::nullopt;
}

CheckAnswer check_for_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state,
                             unsigned bucket, bool bad, std::chrono::seconds timeout) {
  bool failed = false;
  for (const std::string& address : update_endpoints(env.bases, bucket, bad)) {
    if (env.keys.empty()) break;
    auto updater = Updater::build(env.context, address, env.keys.front(), timeout);
    // An address whose updater cannot be built does not count as a failed check. If that happens
    // to all of them, or there are no keys, last_check stays as it was and nothing is saved.
    if (!updater) continue;
    CheckAnswer answer = updater->check();
    if (answer.kind != CheckKind::Failed) {
      state.last_check = env.now_secs();
      save_update_state(paths, state);
      return answer;
    }
    failed = true;
  }
  if (failed) {
    uint64_t now = env.now_secs();
    // Dated back 19,800 s, so 1,800 s remain of the 21,600 s interval. The floor is 1 because the
    // schedule takes 0 as due at once.
    state.last_check = now > FAILED_CHECK_BACK_S + 1 ? now - FAILED_CHECK_BACK_S : 1;
    save_update_state(paths, state);
  }
  return {};
}

void schedule_update_retry(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state) {
  if (state.download_fails != std::numeric_limits<uint32_t>::max()) state.download_fails += 1;
  // One failure gives 900 << 1 = 1,800 s, four give 14,400 s, and five would give 28,800 s but are
  // cut to 21,600 s. Limiting the shift to 16 keeps it in range however high the count climbs.
  const uint64_t delay =
      std::min<uint64_t>(900ull << std::min<uint32_t>(state.download_fails, 16), CHECK_INTERVAL_S);
  const uint64_t at = env.now_secs() + delay;
  // Stores the time at which a check would have to have happened for the next to fall due after
  // `delay`: with 1,800 s, that is now minus 19,800 s.
  state.last_check = at > CHECK_INTERVAL_S + 1 ? at - CHECK_INTERVAL_S : 1;
  save_update_state(paths, state);
}

std::expected<void, std::string> store_update_package(const UpdatePaths& paths,
                                                      std::string_view bytes) {
  return util::write_file_atomic(paths.package, bytes);
}

void download_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state,
                     unsigned bucket, bool bad) {
  CheckAnswer answer = check_for_update(env, paths, state, bucket, bad, CHECK_TIMEOUT);
  // A failed check says nothing about the offer, so a stored package is kept; an answer of no
  // update drops it.
  if (answer.kind == CheckKind::Failed) return;
  if (answer.kind == CheckKind::None) {
    if (state.pending) forget_pending_update(paths, state);
    return;
  }
  const Update& offered = *answer.update;
  const uint64_t now = env.now_secs();
  // Testing at <= now first keeps the unsigned subtraction from wrapping, and a give-up time in
  // the future does not block the version. The window is three days.
  if (offered.version == state.gave_up.version && state.gave_up.at <= now &&
      now - state.gave_up.at < GIVE_UP_WINDOW_S)
    return;
  // The version is already stored; returning here keeps its count of install tries.
  if (state.pending && state.pending->version == offered.version) return;
  auto verified = verify_update_signature(env, offered, bucket);
  if (!verified) return;
  auto bytes = verified->updater.download(verified->update);
  if (!bytes || !verified->updater.verify(verified->update, *bytes) ||
      !store_update_package(paths, *bytes)) {
    schedule_update_retry(env, paths, state);
    return;
  }
  // Recorded only once the package is on disk, so the pending entry refers to stored bytes.
  state.pending = PendingUpdate{offered.version, offered.manifest, 0};
  state.download_fails = 0;
  save_update_state(paths, state);
}

void install_pending_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state,
                            unsigned bucket, bool bad) {
  if (!state.pending) return;
  // A copy, because forget_pending_update resets the pending entry and the give-up record needs
  // the version.
  const std::string version = state.pending->version;
  CheckAnswer again = check_for_update(env, paths, state, bucket, bad, RECHECK_TIMEOUT);
  // A failed recheck does not stop the install; only a clear answer of no update or of another
  // version discards the package.
  if (again.kind == CheckKind::None ||
      (again.kind == CheckKind::Update && again.update->version != version)) {
    forget_pending_update(paths, state);
    return;
  }
  if (state.pending->tries >= MAX_INSTALL_TRIES) {
    // Set before the forget call, whose save writes the give-up record and the removal together.
    state.gave_up = {version, env.now_secs()};
    forget_pending_update(paths, state);
    return;
  }
  if (env.keys.empty()) return;
  // The first key serves only to turn the stored manifest back into an Update;
  // verify_update_signature then picks the key that matches the signature.
  auto updater = build_updater_for_key(env, env.keys.front(), 0);
  if (!updater) return;
  auto rebuilt = updater->rebuild(state.pending->json);
  if (!rebuilt || !*rebuilt) {
    forget_pending_update(paths, state);
    return;
  }
  auto verified = verify_update_signature(env, **rebuilt, 0);
  if (!verified) {
    forget_pending_update(paths, state);
    return;
  }
  // The stored package is at most the size its manifest announced.
  auto bytes = util::read_file(paths.package, static_cast<size_t>(verified->update.size));
  if (!bytes || !verified->updater.verify(verified->update, *bytes)) {
    forget_pending_update(paths, state);
    return;
  }
  if (!bad) sleep_for(env, INSTALL_PAUSE);
  // Counted and saved before the install, so a try that ends the process still uses up one of the
  // three.
  state.pending->tries += 1;
  // Takes back the start counted by note_boot, so that restarting for an update does not add to
  // the run of short starts. The test keeps a count already cleared to 0 from wrapping.
  if (state.boot_starts > 0) state.boot_starts -= 1;
  save_update_state(paths, state);
  // When the install fails, the pending entry stays and a later idle tick may try again until the
  // tries run out.
  if (verified->updater.install(verified->update, *bytes) && env.relaunch) env.relaunch();
}

void run_update_schedule(const UpdateEnv& env, const fs::path& data_dir,
                         std::optional<unsigned> ticks) {
  std::error_code ec;
  if (data_dir.empty()) return;
  fs::create_directories(data_dir, ec);
  if (ec || !fs::is_directory(data_dir, ec)) return;
  const UpdatePaths paths = update_paths(data_dir);
  UpdateState state = load_update_state(paths.state);
  const unsigned bucket = roll_update_bucket(state);
  const bool bad = note_boot(state, env.context.running_version);
  // Saved before any install or waiting, so a run that dies early has still been counted.
  save_update_state(paths, state);
  const auto start = env.monotonic();
  install_pending_update(env, paths, state, bucket, bad);
  bool first = true;
  for (unsigned n = 0; !ticks || n < *ticks; ++n) {
    std::chrono::milliseconds delay = first ? (bad ? FIRST_DELAY_BAD : FIRST_DELAY) : TICK;
    if (first && env.first_delay) delay = *env.first_delay;
    sleep_for(env, delay);
    // A run that lasts 60 s clears the count of starts. The usual first delay of 75 s reaches that
    // on the first tick; the 2 s delay after bad starts leaves it to a later one.
    if (env.monotonic() - start >= GOOD_START && state.boot_starts != 0) {
      if (state.boot_version == env.context.running_version) state.boot_starts = 0;
      save_update_state(paths, state);
    }
    const uint64_t now = env.now_secs();
    // The first tick checks whatever last_check says. A last_check later than now, as after the
    // clock is set back, counts as due and is tested before the subtraction, which would wrap.
    const bool due = first || state.last_check == 0 || state.last_check > now ||
                     now - state.last_check >= CHECK_INTERVAL_S;
    // Only the first tick's check reports the bad starts to the endpoint.
    if (due) download_update(env, paths, state, bucket, first && bad);
    if (state.pending && env.idle_ms) {
      auto idle = env.idle_ms();
      if (idle && *idle >= INSTALL_IDLE_MS) install_pending_update(env, paths, state, bucket, bad);
    }
    first = false;
  }
}

}  // namespace bw::updates
