// The update thread's work against a loopback HTTPS update host (a test CA and a connect-to
// map, as for packs): checks, the download ahead of time, the signature checks, the retry
// rules, the install and the schedule, on an injected clock.
#include "updates/update_flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "net/loopback_https.h"
#include "net/web_policy.h"
#include "support/temp_dir.h"
#include "update_maker.h"
#include "updates/relaunch.h"
#include "util/files.h"

namespace bw::updates {
namespace {

namespace fs = std::filesystem;
namespace maker = tools::updates;
using nlohmann::json;

constexpr uint64_t NOW = 1'800'000'000;
// The loopback server answers for elsewhere.example as well, while MAKER below leaves it out, so
// the tests have a host that can be reached but is not the maker's.
const std::vector<std::string> HOSTS = {"www.orrinvale.app", "www.orrinvale.net",
                                        "download.orrinvale.app", "elsewhere.example"};
const std::vector<std::string> MAKER = {"www.orrinvale.app", "www.orrinvale.net",
                                        "download.orrinvale.app"};

// A program file for this machine: an ELF header and a payload.
std::string program(const std::string& payload) {
  // A 64-bit ELF header is 64 bytes long, so the payload begins at byte 64. Tests that spoil a
  // package rely on this to damage the payload or to cut into the header.
  std::string h(64, '\0');
  h[0] = 0x7f;
  h[1] = 'E';
  h[2] = 'L';
  h[3] = 'F';
  h[4] = 2;  // 64-bit
  h[5] = 1;  // little-endian
  h[6] = 1;
  h[16] = 3;  // a position-independent executable
#if defined(__x86_64__)
  h[18] = 62;
#elif defined(__aarch64__)
  h[18] = static_cast<char>(183);
#endif
  return h + payload;
}

// The route keys carry the whole query, so a check that sends another version, bucket or
// architecture misses its route. The b=7 must agree with the bucket that start() puts in the state
// and with the 7 the tests pass by hand.
const std::string QUERY = "?c=stable&t=linux&a=" + build_arch() + "&v=1.0.0&b=7&app=orrinvale";
std::string check_path(const std::string& host) { return host + "/api/update" + QUERY; }

struct Release {
  std::string version = "1.1.0";
  std::string bytes = program("new program 1.1.0");
  std::string url = "https://download.orrinvale.app/pkg/1.1.0";
  std::string file = "brindlewick_1.1.0_linux_x86_64";
  std::string comment;  // whole trusted comment; empty: the release's own
  bool second_key = false;
};

class UpdateFlow : public ::testing::Test {
 protected:
  UpdateFlow() : key1(maker::generate_update_key()), key2(maker::generate_update_key()) {}

  // Signs r.bytes and states their size, whatever body the server will send, so a package that
  // differs fails against its own manifest. A test can also give its own comment and still have it
  // properly signed.
  json manifest(const Release& r) {
    const std::string comment =
        r.comment.empty() ? maker::release_trusted_comment(5, r.file, r.version) : r.comment;
    const std::string sig = maker::sign_update(r.second_key ? key2 : key1, r.bytes, comment);
    return maker::update_manifest(r.version, r.url, sig, r.bytes.size());
  }
  // The routes for serving one release: its manifest on the first site and its package.
  json serve(const Release& r, const std::string& package_body = "") {
    return {{check_path("www.orrinvale.app"), {{"status", 200}, {"body", manifest(r).dump()}}},
            {"/pkg/" + r.version,
             {{"status", 200}, {"body", package_body.empty() ? r.bytes : package_body}}}};
  }

  // Puts the server, the environment, the installed program and the state back to a known
  // beginning, so a test may call it for every row. Because it clears state, pending, gave_up and
  // the counts must be set after it. The clocks, slept, relaunched and the files under paths carry
  // over.
  void start(const json& routes) {
    host = std::make_unique<testing::LoopbackHttps>(HOSTS, routes);
    net::ClientSettings client;
    client.ca_file = host->ca_file();
    client.connect_to = host->connect_to();
    env.context.client = net::configure_http_client(client, MAKER);
    env.context.running_version = "1.0.0";
    env.context.arch = build_arch();
    env.context.executable = dir / "brindlewick";
    util::write_file_atomic(env.context.executable, program("old program 1.0.0"));
    ::chmod(env.context.executable.c_str(), 0755);
    env.bases = {"https://www.orrinvale.app/api/update", "https://www.orrinvale.net/api/update"};
    env.keys = {maker::update_public_key_text(key1), maker::update_public_key_text(key2)};
    env.maker_hosts = MAKER;
    env.now_secs = [this] { return now; };
    // No test really waits: a sleep is recorded and both clocks move on by its length. The wall
    // clock counts whole seconds, so 1,500 ms would move mono by 1,500 ms and now by 1 s.
    env.sleep = [this](std::chrono::milliseconds ms) {
      slept.push_back(ms);
      mono += ms;
      now += static_cast<uint64_t>(ms.count() / 1000);
    };
    env.monotonic = [this] { return std::chrono::steady_clock::time_point(mono); };
    env.idle_ms = [this] { return idle; };
    env.relaunch = [this] { relaunched += 1; };
    state = {};
    state.bucket = 7;
  }

  std::vector<std::string> package_requests() const {
    std::vector<std::string> out;
    for (const auto& r : host->requests())
      if (r.find("/pkg/") != std::string::npos) out.push_back(r);
    return out;
  }
  std::optional<std::string> exe_bytes() const { return util::read_file(env.context.executable); }

  maker::UpdateKey key1, key2;
  test::TempDir dir;
  // Members are initialised in the order of their declaration, so dir has to stay above paths.
  UpdatePaths paths = update_paths(dir.path());
  std::unique_ptr<testing::LoopbackHttps> host;
  UpdateEnv env;
  UpdateState state;
  uint64_t now = NOW;
  std::chrono::milliseconds mono{0};
  std::optional<uint32_t> idle = 0;
  std::vector<std::chrono::milliseconds> slept;
  int relaunched = 0;
};

// The 500 from the first site is not final: the second site's 204 is the answer, and it says that
// nothing is offered. So last_check becomes NOW itself, not the earlier time a failed check would
// store, and the pending 1.0.5 goes together with its package.
TEST_F(UpdateFlow, ChecksFallBackToTheSecondSiteAndMoveLastCheck) {
  start({{check_path("www.orrinvale.app"), {{"status", 500}}},
         {check_path("www.orrinvale.net"), {{"status", 204}}}});
  std::ofstream(paths.package) << "old package";
  state.pending = PendingUpdate{"1.0.5", json::object(), 0};
  download_update(env, paths, state, 7, false);
  EXPECT_EQ(state.last_check, NOW);
  EXPECT_FALSE(state.pending) << "the release was withdrawn";
  EXPECT_FALSE(fs::exists(paths.package));
  EXPECT_EQ(load_update_state(paths.state).last_check, NOW);
}

// A failed check is stored as if it had been made earlier. The next one is due 21,600 s after
// last_check, so NOW - 19,800 makes it due at NOW + 1,800, thirty minutes on.
TEST_F(UpdateFlow, FailedChecksComeBackInThirtyMinutes) {
  struct Row {
    const char* why;
    json route;
  };
  const std::string big =
      json({{"version", "1.1.0"}, {"pad", std::string(MANIFEST_MAX_BYTES, 'x')}}).dump();
  const Row rows[] = {
      {"no endpoint answers", {{"status", 500}}},
      {"a manifest that is no JSON", {{"status", 200}, {"body", "{version"}}},
      {"a manifest without its members", {{"status", 200}, {"body", R"({"version":"1.1.0"})"}}},
      {"a version that is no SemVer",
       {{"status", 200}, {"body", R"({"version":"1.1","url":"u","signature":"s","size":1})"}}},
      {"a manifest past 64 KiB", {{"status", 200}, {"body", big}}},
      {"a redirect to another host",
       {{"status", 302}, {"headers", {{"location", "https://elsewhere.example/x"}}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    start({{"/api/update" + QUERY, row.route}});
    CheckAnswer a = check_for_update(env, paths, state, 7, false, CHECK_TIMEOUT);
    EXPECT_EQ(a.kind, CheckKind::Failed);
    EXPECT_EQ(state.last_check, NOW - 19'800);
  }
  // Offered versions not above the running one are no update.
  for (const char* v : {"1.0.0", "0.9.9", "1.0.0-rc.1"}) {
    Release r;
    r.version = v;
    start({{"/api/update" + QUERY, {{"status", 200}, {"body", manifest(r).dump()}}}});
    EXPECT_EQ(check_for_update(env, paths, state, 7, false, CHECK_TIMEOUT).kind, CheckKind::None)
        << v;
  }
}

TEST_F(UpdateFlow, DownloadsAheadStoresAndRemembers) {
  Release r;
  start(serve(r));
  download_update(env, paths, state, 7, false);
  ASSERT_TRUE(state.pending);
  EXPECT_EQ(state.pending->version, "1.1.0");
  EXPECT_EQ(state.pending->tries, 0u);
  // manifest(r) signs afresh for the comparison, so this holds only because the same key, bytes
  // and comment give the same signature each time.
  EXPECT_EQ(state.pending->json, manifest(r)) << "the manifest as the endpoint gave it";
  EXPECT_EQ(util::read_file(paths.package), r.bytes);
  EXPECT_FALSE(fs::exists(dir / "update.pkg.tmp"));
  EXPECT_EQ(load_update_state(paths.state).pending->version, "1.1.0");
  // Offered again: nothing is downloaded twice.
  host->clear_requests();
  download_update(env, paths, state, 7, false);
  EXPECT_TRUE(package_requests().empty());
}

// Two days after giving up, 172,800 s, the offer is passed over without a package request. At
// exactly 259,200 s the wait has ended, so the limit itself counts as over.
TEST_F(UpdateFlow, AGivenUpVersionWaitsThreeDays) {
  Release r;
  start(serve(r));
  state.gave_up = {"1.1.0", NOW - 2 * 86'400};
  download_update(env, paths, state, 7, false);
  EXPECT_FALSE(state.pending);
  EXPECT_TRUE(package_requests().empty());
  state.gave_up.at = NOW - 3 * 86'400;
  download_update(env, paths, state, 7, false);
  EXPECT_TRUE(state.pending);
}

TEST_F(UpdateFlow, BadPackagesBackOffThirtyMinutesDoubling) {
  Release r;
  std::string tampered = r.bytes;
  // Flipping a bit keeps the length, so the size in the manifest still fits and the signature has
  // to catch it. The other two rows have the wrong length.
  tampered.back() ^= 1;
  struct Row {
    const char* why;
    std::string body;
  };
  const Row rows[] = {{"a flipped byte", tampered},
                      {"one byte short", r.bytes.substr(1)},
                      {"one byte long", r.bytes + "!"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    start(serve(r, row.body));
    download_update(env, paths, state, 7, false);
    EXPECT_FALSE(state.pending);
    EXPECT_FALSE(fs::exists(paths.package));
    EXPECT_EQ(state.download_fails, 1u);
    EXPECT_EQ(state.last_check, NOW + 1'800 - 21'600);
  }
  // The waits grow: 30 min, 1, 2, 4, then 6 hours; a stored package ends the count.
  UpdateState s;
  std::vector<uint64_t> waits;
  for (int i = 0; i < 6; ++i) {
    schedule_update_retry(env, paths, s);
    waits.push_back(s.last_check + 21'600 - NOW);
  }
  EXPECT_EQ(waits, (std::vector<uint64_t>{1'800, 3'600, 7'200, 14'400, 21'600, 21'600}));
  start(serve(r));
  state.download_fails = 3;
  download_update(env, paths, state, 7, false);
  EXPECT_EQ(state.download_fails, 0u);
  EXPECT_EQ(util::read_file(paths.state)->find("download_fails"), std::string::npos);
}

TEST_F(UpdateFlow, SignatureChecksBeyondTheUpdatersOwn) {
  start(json::object());
  auto offered = [&](const Release& r) {
    return *update_from_manifest(manifest(r), "1.0.0").value();
  };
  struct Row {
    const char* why;
    Release r;
    bool ok;
  };
  Release plain;
  Release caps;
  caps.file = "ORRINVALE_1.1.0";
  Release other_word;
  other_word.file = "quillfern_1.1.0";
  Release two_files;
  two_files.comment = "file:brindlewick_a\tfile:brindlewick_b\tversion:1.1.0";
  Release no_file;
  no_file.comment = "timestamp:1\tversion:1.1.0";
  Release http;
  http.url = "http://download.orrinvale.app/pkg/1.1.0";
  Release foreign;
  foreign.url = "https://elsewhere.example/pkg/1.1.0";
  Release second;
  second.second_key = true;
  const Row rows[] = {{"ours", plain, true},
                      {"a prefix in capitals", caps, true},
                      {"another word", other_word, false},
                      {"two file fields", two_files, false},
                      {"no file field", no_file, false},
                      {"plain http", http, false},
                      {"a host outside the maker's", foreign, false},
                      {"the second key", second, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Every row carries a genuine signature by one of the two keys, so a refusal comes from the
    // file field or the url and not from the signature itself.
    auto v = verify_update_signature(env, offered(row.r), 7);
    EXPECT_EQ(v.has_value(), row.ok);
    if (v) {
      EXPECT_TRUE(v->updater.verify(v->update, row.r.bytes))
          << "the rebuilt update checks with its own key";
    }
  }
  // The second key's update, checked by the first key's updater, fails.
  auto first = Updater::build(env.context, env.bases[0], env.keys[0], CHECK_TIMEOUT);
  EXPECT_FALSE(first->verify(offered(second), second.bytes));
  // A version field missing, different, or twice fails the updater's own check.
  for (const std::string& comment :
       {std::string("file:brindlewick_x"), std::string("file:brindlewick_x\tversion:1.2.0"),
        std::string("file:brindlewick_x\tversion:1.1.0\tversion:1.1.0")}) {
    Release r;
    r.comment = comment;
    EXPECT_FALSE(first->verify(offered(r), r.bytes)) << comment;
  }
}

TEST_F(UpdateFlow, InstallReplacesTheProgramAndRelaunches) {
  Release r;
  start(json::object());  // offline: the re-check fails and the stored package goes in
  util::write_file_atomic(paths.package, r.bytes);
  state.pending = PendingUpdate{"1.1.0", manifest(r), 0};
  state.boot_starts = 1;
  install_pending_update(env, paths, state, 7, false);
  EXPECT_EQ(relaunched, 1);
  EXPECT_EQ(exe_bytes(), r.bytes);
  struct stat st {};
  ::stat(env.context.executable.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{INSTALL_PAUSE});
  const UpdateState saved = load_update_state(paths.state);
  // The pending entry is still there after the install, with its try counted and saved. The next
  // test shows that three used tries end in giving the version up.
  EXPECT_EQ(saved.pending->tries, 1u);
  EXPECT_EQ(saved.boot_starts, 0u);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << "no temporary left";
}

TEST_F(UpdateFlow, InstallForgetsWhatNoLongerChecksOut) {
  Release r;
  Release newer;
  newer.version = "1.2.0";
  std::string flipped = r.bytes;
  // Byte 70 lies 6 bytes into the payload, past the 64-byte header, so the file still looks like a
  // program and the signature has to tell.
  flipped[70] ^= 1;
  struct Row {
    const char* why;
    json routes;
    std::optional<std::string> stored;
    uint32_t tries;
    bool forgotten;
    bool gave_up;
  };
  // Rows with no routes make the re-check fail, so the stored package and its tries decide. In the
  // first two rows the host does answer, and that outweighs a package that is itself intact. Only
  // used-up tries set gave_up; the other rows leave the version free to be offered again.
  const Row rows[] = {
      {"a newer release is offered", serve(newer), r.bytes, 0, true, false},
      {"the release was withdrawn",
       {{"/api/update" + QUERY, {{"status", 204}}}},
       r.bytes,
       0,
       true,
       false},
      {"a tampered package", json::object(), flipped, 0, true, false},
      {"a truncated package", json::object(), r.bytes.substr(0, 40), 0, true, false},
      {"a deleted package", json::object(), std::nullopt, 0, true, false},
      {"three tries used", json::object(), r.bytes, 3, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    start(row.routes);
    fs::remove(paths.package);
    if (row.stored) util::write_file_atomic(paths.package, *row.stored);
    state.pending = PendingUpdate{"1.1.0", manifest(r), row.tries};
    relaunched = 0;
    install_pending_update(env, paths, state, 7, false);
    EXPECT_EQ(!state.pending, row.forgotten);
    EXPECT_FALSE(fs::exists(paths.package));
    EXPECT_EQ(state.gave_up.version == "1.1.0", row.gave_up);
    EXPECT_EQ(relaunched, 0);
    EXPECT_EQ(exe_bytes(), program("old program 1.0.0"));
  }
  // A package that is no program for this machine: the try is counted and it stays.
  Release text;
  // Properly signed and of the stated size, so what stops it is that it is no ELF program.
  text.bytes = "#!/bin/sh\necho not an ELF file\n";
  start(json::object());
  util::write_file_atomic(paths.package, text.bytes);
  state = {};
  state.pending = PendingUpdate{"1.1.0", manifest(text), 0};
  install_pending_update(env, paths, state, 7, true);
  EXPECT_EQ(state.pending->tries, 1u);
  EXPECT_TRUE(fs::exists(paths.package));
  EXPECT_EQ(relaunched, 0);
  // start() does not clear slept, so this also shows that no row above paused.
  EXPECT_TRUE(slept.empty()) << "a bad start installs without the pause";
}

TEST_F(UpdateFlow, TheSchedule) {
  start({{"/api/update" + QUERY, {{"status", 204}}}});
  // run_update_schedule is given a folder and not the state, so what it should begin with has to
  // be on disk first.
  save_update_state(paths, state);  // bucket 7, as the host's routes expect
  // A normal start: the first check at 75 s, then every 6 hours after the answer.
  run_update_schedule(env, dir.path(), 400);
  ASSERT_GE(slept.size(), 3u);
  EXPECT_EQ(slept[0], std::chrono::seconds(75));
  EXPECT_EQ(slept[1], std::chrono::seconds(60));
  size_t checks = 0;
  for (const auto& r : host->requests())
    if (r.find("/api/update") != std::string::npos) ++checks;
  EXPECT_EQ(checks, 2u) << "at 75 s and once 6 hours later";
  const UpdateState after = load_update_state(paths.state);
  EXPECT_EQ(after.boot_starts, 0u) << "the good-start reset after 60 s";
  EXPECT_EQ(after.bucket, 7);
}

TEST_F(UpdateFlow, ABadStartChecksAfterTwoSecondsAndSaysSo) {
  start({{"/api/update?c=stable&t=linux&a=" + build_arch() + "&v=1.0.0&b=7&bad=1&app=orrinvale",
          {{"status", 204}}}});
  // Two starts of 1.0.0 are already counted; the schedule's own start makes the third, which is
  // what marks the version as bad.
  state.boot_version = "1.0.0";
  state.boot_starts = 2;
  save_update_state(paths, state);
  run_update_schedule(env, dir.path(), 1);
  EXPECT_EQ(slept.front(), std::chrono::seconds(2));
  // The clock moved 2 s before the check. A failed check would have stored NOW + 2 - 19,800, and
  // only the path with bad=1 has a route.
  EXPECT_EQ(load_update_state(paths.state).last_check, NOW + 2)
      << "the check carrying bad=1 was answered";
}

TEST_F(UpdateFlow, InstallsAfterTwentyMinutesIdleNotNineteen) {
  Release r;
  start(serve(r));
  util::write_file_atomic(paths.package, r.bytes);
  state.pending = PendingUpdate{"1.1.0", manifest(r), 0};
  save_update_state(paths, state);
  // The install step at start finds no usable key and keeps the package; the key is back for
  // the ticks. The first tick sees 19 minutes of idle time, the second 20.
  const std::string good = env.keys[0];
  env.keys = {"not a key"};
  idle = 19 * 60'000;
  // The sleep is recorded before the comparisons, so each change is in force when that sleep
  // returns, ahead of the tick that follows. The schedule has to read env as it runs: with a copy
  // of the keys it would not see the good one come back.
  env.sleep = [&](std::chrono::milliseconds ms) {
    slept.push_back(ms);
    mono += ms;
    now += static_cast<uint64_t>(ms.count() / 1000);
    if (slept.size() == 1) env.keys = {good};
    if (slept.size() == 2) idle = 20 * 60'000;
  };
  size_t sleeps_at_relaunch = 0;
  env.relaunch = [&] {
    relaunched += 1;
    sleeps_at_relaunch = slept.size();
  };
  run_update_schedule(env, dir.path(), 2);
  EXPECT_EQ(relaunched, 1);
  EXPECT_EQ(sleeps_at_relaunch, 3u) << "75 s, then 60 s, then the install's pause";
  EXPECT_EQ(exe_bytes(), r.bytes);
}

TEST(Relaunch, TheHandoffEnvironmentAndIdleTime) {
  // Each old ORRINVALE_HANDOFF entry is dropped, whatever its value, and one is put at the end, so
  // the variable does not appear twice.
  EXPECT_EQ(handoff_environment({"HOME=/h", "ORRINVALE_HANDOFF=0", "X=1", "ORRINVALE_HANDOFF=2"}),
            (std::vector<std::string>{"HOME=/h", "X=1", "ORRINVALE_HANDOFF=1"}));
  EXPECT_EQ(idle_ms_from_seconds(1.5), 1500u);
  EXPECT_EQ(idle_ms_from_seconds(0.0), 0u);
  // 1e12 s are 1e15 ms, far past 32 bits, so the result stops at the largest uint32_t. A negative,
  // NaN or absent reading gives no idle time at all, which is not the same as 0.
  EXPECT_EQ(idle_ms_from_seconds(1e12), 4294967295u);
  EXPECT_EQ(idle_ms_from_seconds(-1.0), std::nullopt);
  EXPECT_EQ(idle_ms_from_seconds(std::nan("")), std::nullopt);
  EXPECT_EQ(idle_ms_from_seconds(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace bw::updates
