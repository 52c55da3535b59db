// The pack thread against a loopback download host: list checks, the fetch order, outcomes and
// holds, design picks, waits and back-off, clean-up, and a kill in the middle of a file.
#include "packs/pack_live.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/pack_thread.h"
#include "app/pet_menu_actions.h"
#include "packs/art_state.h"
#include "packs/pack_assets.h"
#include "packs/pack_host.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_shell.h"
#include "stage/cast.h"
#include "support/sha256.h"
#include "util/files.h"

extern char** environ;

namespace bw::packs {
namespace {

using namespace bw::packs::testing;
using platform::Json;

const PackFile& listed(const PackList& list, const std::string& pet, const std::string& path) {
  const PackEntry& e = list.pets.at(pet);
  for (const PackFile& f : e.base)
    if (f.path == path) return f;
  for (const PackDesign& d : e.designs)
    for (const PackFile& f : d.files)
      if (f.path == path) return f;
  throw std::runtime_error("not listed: " + pet + "/" + path);
}

std::string file_path(const PackList& list, const std::string& pet, const std::string& path) {
  return "/packs/" + listed(list, pet, path).sha256;
}

// The clock and the waits the loop is given: waiting moves the clock on at once.
struct FakeTime {
  std::atomic<int64_t> now{100'000};
  std::vector<Seconds> waits;
  void install(PackLiveHooks& hooks) {
    hooks.now = [this] { return Seconds(now.load()); };
    hooks.wait = [this](DesignPickSlot&, Seconds w) {
      waits.push_back(w);
      now += w.count();
    };
  }
};

class PackLiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(v);
    host_ = new PackHost();
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  void SetUp() override {
    host_->set_routes(json::object());
    host_->clear_requests();
    shell_.adopt_main_thread();
  }

  std::string key_text() const { return tools::packs::public_key_base64(key_); }
  fs::path art() const { return data_.path() / "art"; }
  fs::path stored(const PackFile& f) const { return art() / "files" / f.sha256; }

  PackLiveSettings settings() const {
    PackLiveSettings s = pack_live_settings(host_->config(data_.path(), key_text()));
    s.file_client.stall_timeout = Seconds(2);  // a stalled test host gives up quickly
    return s;
  }
  PackLiveHooks hooks() {
    PackLiveHooks h = app::app_pack_live_hooks(app_);
    time_.install(h);
    h.say = [this](std::string_view line) { said_.emplace_back(line); };
    return h;
  }
  // The failure lines said so far that contain `text`.
  size_t said(const std::string& text) const {
    return std::count_if(said_.begin(), said_.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::unique_ptr<PackLive> make_live(PackLiveSettings s) {
    auto live = std::make_unique<PackLive>(packs_, std::move(s), hooks());
    EXPECT_TRUE(live->start());
    return live;
  }
  std::unique_ptr<PackLive> make_live() { return make_live(settings()); }

  std::vector<Json> art_events() const {
    std::vector<Json> out;
    for (const auto& e : shell_.emitted())
      if (e.event == "art") out.push_back(e.payload);
    return out;
  }
  bool ready(const std::string& pet) const { return packs_.installed(pet); }
  std::vector<std::string> stage_commands() const {
    std::vector<std::string> out;
    for (const auto& e : shell_.evals_for("stage")) out.push_back(e.script);
    return out;
  }

  static PackHost* host_;
  bw::test::TempDir data_;
  tools::packs::SigningKey key_ = tools::packs::generate_key();
  platform::fake::FakeShell shell_;
  platform::fake::FakeDesktop desktop_;
  app::App app_{shell_, desktop_, core::Config{}};
  PackState& packs_ = app_.packs;
  FakeTime time_;
  std::vector<std::string> said_;
};

PackHost* PackLiveTest::host_ = nullptr;

TEST_F(PackLiveTest, AFullDownloadStoresVerifiesAndServesEveryFileInPriorityOrder) {
  // The beagle and the boxer share one file's bytes; the roster puts the boxer first.
  const PackList list = host_->publish(
      {walker("dog-beagle", "shared bytes"), walker("dog-boxer", "shared bytes")}, key_);
  auto live = make_live();
  EXPECT_FALSE(ready("dog-beagle"));  // asked once: the installed cache remembers "no"
  EXPECT_FALSE(app_.cast.installed_cache().installed("dog-beagle"));

  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_EQ(live->streak(), 0u);
  EXPECT_TRUE(live->hold().empty());

  // The list, then each pet's base and first design, then the other designs; the shared
  // bytes once, at their first place.
  auto f = [&](const char* pet, const char* path) { return file_path(list, pet, path); };
  EXPECT_EQ(host_->paths(), (std::vector<std::string>{
                                "/packs/list",
                                f("dog-boxer", "designs.json"),
                                f("dog-boxer", "model.glb"),
                                f("dog-boxer", "shared.bin"),
                                f("dog-boxer", "coats/tan.webp"),
                                f("dog-beagle", "designs.json"),
                                f("dog-beagle", "model.glb"),
                                f("dog-beagle", "coats/tan.webp"),
                                f("dog-boxer", "coats/spots.webp"),
                                f("dog-beagle", "coats/spots.webp"),
                            }));

  // Every file stored under its digest with bytes that hash to it, no part file left, the
  // list kept as received, and each file served to the pages as a stream.
  EXPECT_EQ(util::read_file(art() / "list"), host_->list_bytes());
  PackAssets assets(nullptr, app_.packs, "default-src 'self'");
  size_t files = 0;
  for (const auto& [pet, entry] : list.pets) {
    std::vector<PackFile> all = entry.base;
    for (const PackDesign& d : entry.designs) all.insert(all.end(), d.files.begin(), d.files.end());
    for (const PackFile& file : all) {
      SCOPED_TRACE(pet + "/" + file.path);
      auto bytes = util::read_file(stored(file));
      ASSERT_TRUE(bytes);
      EXPECT_EQ(test::sha256_hex(*bytes), file.sha256);
      auto asset = assets.get("/3d/" + pet + "/" + file.path);
      ASSERT_TRUE(asset);
      const auto& body = std::get<platform::FileBody>(asset->body);
      EXPECT_EQ(body.path, stored(file).string());
      EXPECT_EQ(body.size, file.size);
      ++files;
    }
  }
  EXPECT_EQ(files, 10u);
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(art() / "files")) {
    EXPECT_NE(e.path().extension(), ".part");
    ++entries;
  }
  EXPECT_EQ(entries, 9u);

  // "art" after the list and after each of the 9 stored files; the last says both are done.
  auto events = art_events();
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events.front()["pets"]["dog-beagle"]["got"], 0);
  const Json& last = events.back()["pets"];
  for (const char* pet : {"dog-beagle", "dog-boxer"}) {
    EXPECT_EQ(last[pet]["ready"], true);
    EXPECT_EQ(last[pet]["got"], last[pet]["all"]);
    EXPECT_EQ(last[pet]["designs"], Json::array({"tan", "spots"}));
  }
  // The cache was emptied with the events: the stage now finds the pets installed.
  EXPECT_TRUE(app_.cast.installed_cache().installed("dog-beagle"));
  EXPECT_TRUE(live->cleaned());

  // The next pass has nothing to do: no list check for 6 hours, no downloads.
  host_->clear_requests();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(host_->paths().empty());
  EXPECT_EQ(art_events().size(), 10u);
}

TEST_F(PackLiveTest, ARefusedDigestHoldsExactlyThePetsThatUseItForThirtyMinutes) {
  const PackList list = host_->publish({walker("dog-boxer"), walker("dog-pug", "shared"),
                                        walker("dog-beagle", "shared"), walker("cat-mau")},
                                       key_);
  const std::string shared = file_path(list, "dog-pug", "shared.bin");
  host_->set_routes({{shared, {{"status", 404}}}});
  auto live = make_live();

  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);  // a refusal does not fail the pass
  EXPECT_EQ(live->hold(), (HoldSet{"dog-beagle", "dog-pug"}));
  EXPECT_EQ(host_->count(shared), 1u);
  EXPECT_TRUE(ready("dog-boxer"));
  EXPECT_TRUE(ready("cat-mau"));  // after the held pets in the roster, fetched the same pass
  EXPECT_FALSE(ready("dog-pug"));
  EXPECT_FALSE(ready("dog-beagle"));
  // The held pets' other files are not fetched.
  EXPECT_EQ(host_->count(file_path(list, "dog-beagle", "model.glb")), 0u);
  EXPECT_EQ(art_events().back()["pets"]["dog-pug"]["ready"], false);

  // Still held at the next pass (which starts the 30 minutes) and until they are over.
  host_->set_routes(json::object());
  host_->clear_requests();
  live->wait(IDLE_WAIT_S);
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  time_.now += HOLD_CLEAR_S.count() - 1;
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(host_->paths().empty());
  EXPECT_EQ(live->hold().size(), 2u);

  // Thirty minutes after the first pass that saw the hold, the digest is tried again.
  time_.now += 1;
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(live->hold().empty());
  EXPECT_EQ(host_->count(shared), 1u);
  EXPECT_TRUE(ready("dog-pug"));
  EXPECT_TRUE(ready("dog-beagle"));
}

TEST_F(PackLiveTest, EachAnswerOfTheHostEndsInItsOutcome) {
  const PackList list = host_->publish({walker("dog-pug")}, key_);
  ASSERT_TRUE(packs_.init_pack_store(data_.path(), key_text()));
  const PackFile& model = listed(list, "dog-pug", "model.glb");
  const std::string path = "/packs/" + model.sha256;
  const PackLiveSettings s = settings();

  struct Case {
    std::string name;
    json route;
    FileOutcome outcome;
    std::string error;  // a prefix
    bool part_file;     // a part file was opened
  };
  const std::vector<Case> cases = {
      {"as listed", json::object(), FileOutcome::Stored, "", false},
      {"trickling past the whole-request time-out",
       {{"chunk", 400}, {"delayMs", 200}},
       FileOutcome::Stored,
       "",
       false},
      // The extra byte arrives and the host then stalls: only a check as each chunk arrives
      // ends this at once with this text (at the end it would be a time-out, Failed).
      {"one byte too many",
       {{"mutate", "extra"}, {"stallAfter", model.size + 1}},
       FileOutcome::Unusable,
       "more bytes than the list gives this file",
       true},
      {"one byte short",
       {{"mutate", "short"}},
       FileOutcome::Unusable,
       "the length differs from the list",
       true},
      {"other bytes",
       {{"mutate", "flip"}},
       FileOutcome::Unusable,
       "the digest differs from the list",
       true},
      {"401", {{"status", 401}}, FileOutcome::Refused, "the host refused", false},
      {"403", {{"status", 403}}, FileOutcome::Refused, "the host refused", false},
      {"404", {{"status", 404}}, FileOutcome::Refused, "the host refused", false},
      {"402", {{"status", 402}}, FileOutcome::Failed, "the host answered 402", false},
      {"500", {{"status", 500}}, FileOutcome::Failed, "the host answered 500", false},
      {"503", {{"status", 503}}, FileOutcome::Failed, "the host answered 503", false},
      // A redirect the policy does not follow is no file: nothing of it is written.
      {"redirect away",
       {{"status", 302}, {"location", "https://elsewhere.example" + path}, {"body", "moved"}},
       FileOutcome::Unusable,
       "the host answered 302",
       false},
      {"redirect to another maker host",
       {{"status", 307}, {"location", "https://download.orrinvale.net" + path + "?moved"}},
       FileOutcome::Stored,
       "",
       false},
      {"no content",
       {{"status", 204}, {"body", ""}},
       FileOutcome::Unusable,
       "the length differs from the list",
       true},
      {"cut off", {{"breakAfter", 100}}, FileOutcome::Failed, "", true},
      // The answer's head, then nothing: the stall time-out ends it.
      {"stalled", {{"stallAfter", 0}}, FileOutcome::Failed, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(art());
    host_->set_routes({{path, c.route}});
    auto client = net::HttpClient::create(s.file_client);
    ASSERT_TRUE(client);
    FileDownload got = download_pack_file(*client, *packs_.store(), s.file_base, model);
    EXPECT_EQ(got.outcome, c.outcome) << got.error;
    EXPECT_TRUE(got.error.starts_with(c.error)) << got.error;
    EXPECT_EQ(fs::exists(stored(model)), c.outcome == FileOutcome::Stored);
    EXPECT_EQ(fs::exists(art() / "files" / (model.sha256 + ".part")), c.part_file);
    if (c.outcome == FileOutcome::Stored) {
      EXPECT_EQ(fs::file_size(stored(model)), model.size);
    }
  }

  // With the whole-request time-out of the list's client (scaled down here), the trickling
  // file could never arrive; pack files are bounded by the stall time-out instead.
  PackLiveSettings capped = s;
  capped.file_client.request_timeout = std::chrono::seconds(1);
  host_->set_routes({{path, {{"chunk", 400}, {"delayMs", 200}}}});
  fs::remove_all(art());
  auto client = net::HttpClient::create(capped.file_client);
  ASSERT_TRUE(client);
  EXPECT_EQ(download_pack_file(*client, *packs_.store(), s.file_base, model).outcome,
            FileOutcome::Failed);

  EXPECT_EQ(pack_file_client_settings(net::client_settings(core::shipped())).request_timeout,
            std::chrono::milliseconds(0));
  EXPECT_EQ(pack_file_client_settings(net::client_settings(core::shipped())).stall_timeout,
            FILE_STALL_TIMEOUT);
  EXPECT_EQ(pack_live_settings(core::shipped()).list_client.request_timeout,
            std::chrono::seconds(60));
  EXPECT_EQ(pack_live_settings(core::shipped()).list_url,
            "https://download.orrinvale.app/packs/list");
  EXPECT_EQ(pack_live_settings(core::shipped()).file_base, "https://download.orrinvale.app/packs/");

  PackFile bad = model;
  bad.sha256 = std::string(64, 'A');
  EXPECT_EQ(download_pack_file(*client, *packs_.store(), s.file_base, bad).error,
            "not a fingerprint");
}

TEST_F(PackLiveTest, BadBytesHoldThePetAndAFailedFileFailsThePass) {
  const PackList list = host_->publish({walker("dog-pug"), walker("dog-beagle")}, key_);
  const std::string pug_model = file_path(list, "dog-pug", "model.glb");
  host_->set_routes({{pug_model, {{"mutate", "flip"}}},
                     {file_path(list, "dog-beagle", "coats/spots.webp"), {{"status", 500}}}});
  auto live = make_live();
  // The pug is held at once and the beagle's files follow; the 500 ends the pass, which
  // stored files and so waits 30 s.
  EXPECT_EQ(live->run_pass(), RETRY_BASE_S);
  EXPECT_EQ(live->hold(), (HoldSet{"dog-pug"}));
  EXPECT_TRUE(ready("dog-beagle"));
  EXPECT_FALSE(live->cleaned());  // a failed pass does not clean up
  EXPECT_FALSE(fs::exists(art() / "files" / pug_model.substr(7)));
  EXPECT_TRUE(fs::exists(art() / "files" / (pug_model.substr(7) + ".part")));

  // A second failed pass that stores nothing backs off further.
  EXPECT_EQ(live->run_pass(), Seconds(60));
  EXPECT_EQ(live->run_pass(), Seconds(120));
  // Good again: the 60 s wait, and the clean-up takes the leftover part file.
  host_->set_routes(json::object());
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(live->cleaned());
  EXPECT_FALSE(fs::exists(art() / "files" / (pug_model.substr(7) + ".part")));
  EXPECT_TRUE(ready("dog-beagle"));
}

TEST_F(PackLiveTest, AStoredFileChangedAtTheSameLengthIsFetchedAgainAndThenServed) {
  const PackList list = host_->publish({walker("dog-pug")}, key_);
  auto live = make_live();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  const PackFile& model = listed(list, "dog-pug", "model.glb");
  const std::string key = "/3d/dog-pug/model.glb";
  PackAssets assets(nullptr, app_.packs, "default-src 'self'");
  ASSERT_TRUE(assets.get(key));

  // The same length, other bytes, in a later run (nothing of this one is remembered).
  std::string bytes = *util::read_file(stored(model));
  bytes[bytes.size() / 2] ^= 0x20;
  ASSERT_TRUE(util::write_file_atomic(stored(model), bytes));
  app::App next{shell_, desktop_, core::Config{}};
  PackAssets restarted(nullptr, next.packs, "default-src 'self'");
  PackLive again(next.packs, settings(), hooks());
  ASSERT_TRUE(again.start());
  EXPECT_TRUE(next.packs.installed("dog-pug"));  // a length check cannot tell
  EXPECT_FALSE(restarted.get(key));
  EXPECT_FALSE(fs::exists(stored(model)));

  // The next pass fetches it from the host again; then it is served.
  host_->clear_requests();
  EXPECT_EQ(again.run_pass(), IDLE_WAIT_S);
  EXPECT_EQ(host_->paths(), (std::vector<std::string>{"/packs/list", "/packs/" + model.sha256}));
  auto asset = restarted.get(key);
  ASSERT_TRUE(asset);
  EXPECT_EQ(std::get<platform::FileBody>(asset->body).size, model.size);
  EXPECT_EQ(test::sha256_hex(*util::read_file(stored(model))), model.sha256);
}

TEST_F(PackLiveTest, ADrippingFileEndsAtItsDeadlineAndTheOtherFilesComeFirst) {
  const PackList list = host_->publish({walker("dog-pug"), walker("dog-beagle")}, key_);
  // The pug's model comes first in the queue and arrives at ten bytes a second: fast enough
  // for the stall check, some five minutes for the whole file.
  const PackFile& model = listed(list, "dog-pug", "model.glb");
  host_->set_routes({{"/packs/" + model.sha256, {{"chunk", 1}, {"delayMs", 100}}}});
  PackLiveSettings s = settings();
  s.deadline_floor = std::chrono::milliseconds(1500);
  s.deadline_rate = 1'000'000'000;
  auto live = make_live(s);

  const auto start = std::chrono::steady_clock::now();
  auto wait = live->run_pass();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(wait, RETRY_BASE_S);  // a file out of time fails the pass, as a stall does
  EXPECT_TRUE(ready("dog-beagle"));
  EXPECT_FALSE(ready("dog-pug"));
  EXPECT_FALSE(fs::exists(stored(model)));
  for (const char* path : {"designs.json", "coats/tan.webp", "coats/spots.webp"})
    EXPECT_TRUE(fs::exists(stored(listed(list, "dog-pug", path)))) << path;
  EXPECT_EQ(host_->count("/packs/" + model.sha256), 1u);
  EXPECT_EQ(said(model.sha256 + " not received in time"), 1u);
  EXPECT_EQ(said_.size(), 1u);

  // After its back-off it is tried again, and runs out of time again: not said again.
  live->wait(*wait);
  EXPECT_EQ(live->run_pass(), Seconds(60));
  EXPECT_EQ(host_->count("/packs/" + model.sha256), 2u);
  EXPECT_EQ(said_.size(), 1u);

  // Its own back-off has grown to a minute: a pass before that ends leaves the file alone,
  // and with nothing else to fetch it is an idle pass.
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_EQ(host_->count("/packs/" + model.sha256), 2u);

  // The host mends: the file comes in full and the pug is ready.
  host_->set_routes(json::object());
  live->wait(Seconds(120));
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(ready("dog-pug"));

  EXPECT_EQ(file_deadline(0, FILE_DEADLINE_FLOOR, FILE_DEADLINE_RATE), std::chrono::seconds(60));
  EXPECT_EQ(file_deadline(16 * 1024 * 600, FILE_DEADLINE_FLOOR, FILE_DEADLINE_RATE),
            std::chrono::seconds(660));
  EXPECT_EQ(pack_live_settings(core::shipped()).deadline_floor, FILE_DEADLINE_FLOOR);
}

TEST_F(PackLiveTest, EachFailureIsSaidOnceNotAtEveryPass) {
  // The same release signed with a key that is not ours, then with ours.
  host_->publish({walker("dog-pug")}, tools::packs::generate_key(), 9);
  const std::string foreign = host_->list_bytes();
  const PackList list = host_->publish({walker("dog-pug")}, key_, 5);
  const std::string model = file_path(list, "dog-pug", "model.glb");
  const std::string good_list = host_->list_bytes();
  struct Case {
    std::string name;
    json routes;
    std::string line;
    bool bad_key = false;
  };
  const std::vector<Case> cases = {
      {"a list signed with another key",
       {{"/packs/list", {{"body", foreign}}}},
       "pack list refused (its signature does not verify)"},
      {"no signed list",
       {{"/packs/list", {{"body", "no list"}}}},
       "pack list refused (not a signed list)"},
      {"the list unreachable", {{"/packs/list", {{"status", 503}}}}, "pack list: cannot fetch it"},
      {"an unusable key", json::object(), "the built-in key is unusable", true},
      {"a refused file",
       {{model, {{"status", 404}}}},
       "not stored, its pets wait: the host refused"},
      {"a file of other bytes", {{model, {{"mutate", "flip"}}}}, "the digest differs"},
      {"a failed file", {{model, {{"status", 500}}}}, "not fetched: the host answered 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(art());
    said_.clear();
    host_->set_routes(c.routes);
    app::App run{shell_, desktop_, core::Config{}};
    PackLiveSettings s = settings();
    if (c.bad_key) s.key_base64 = "not a key";
    PackLive live(run.packs, s, hooks());
    ASSERT_TRUE(live.start());
    for (int pass = 0; pass < 4; ++pass) {
      auto wait = live.run_pass();
      ASSERT_TRUE(wait);
      // Past the holds' 30 minutes, so a held pet's file is asked for again.
      live.wait(std::max(*wait, HOLD_CLEAR_S));
    }
    EXPECT_EQ(said(c.line), 1u) << (said_.empty() ? "" : said_.front());
    EXPECT_EQ(said_.size(), 1u);
  }

  // A rollback: a list older than the stored one is said once too, and the stored one stays.
  fs::remove_all(art());
  said_.clear();
  host_->set_routes(json::object());
  app::App run{shell_, desktop_, core::Config{}};
  PackLive live(run.packs, settings(), hooks());
  ASSERT_TRUE(live.start());
  EXPECT_EQ(live.run_pass(), IDLE_WAIT_S);
  host_->publish({walker("dog-pug")}, key_, 3);
  for (int pass = 0; pass < 3; ++pass) {
    live.wait(CHECK_INTERVAL);
    EXPECT_EQ(live.run_pass(), IDLE_WAIT_S);
  }
  EXPECT_EQ(said("pack list refused (older than the stored list)"), 1u);
  EXPECT_EQ(said_.size(), 1u);
  EXPECT_EQ(util::read_file(art() / "list"), good_list);
}

TEST_F(PackLiveTest, OfflineTheWaitsGrowFromThirtySecondsToAnHourAndNothingIsCreated) {
  PackLiveSettings s = settings();
  for (auto* c : {&s.list_client, &s.file_client})
    for (auto& [from, to] : c->connect_to) to = "127.0.0.1:" + std::to_string(closed_port());
  auto live = make_live(s);
  for (int i = 0; i < 10; ++i) {
    auto wait = live->run_pass();
    ASSERT_TRUE(wait);
    live->wait(*wait);
  }
  EXPECT_EQ(time_.waits, (std::vector<Seconds>{Seconds(30), Seconds(60), Seconds(120), Seconds(240),
                                               Seconds(480), Seconds(960), Seconds(1920),
                                               Seconds(3600), Seconds(3600), Seconds(3600)}));
  EXPECT_EQ(live->streak(), 10u);
  EXPECT_FALSE(fs::exists(art()));
  EXPECT_TRUE(art_events().empty());

  for (uint32_t streak : {1u, 2u, 7u, 8u, 9u, 1000u, 0xffffffffu})
    EXPECT_EQ(retry_wait(streak),
              std::min(Seconds(30) * (1u << std::min(streak - 1, 7u)), RETRY_MAX_S))
        << streak;
}

TEST_F(PackLiveTest, AListCheckIsRepeatedSixHoursAfterAGoodOne) {
  const PackList first = host_->publish({walker("dog-pug")}, key_, 5);
  auto live = make_live();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_EQ(host_->count("/packs/list"), 1u);
  ASSERT_EQ(art_events().size(), 5u);  // the list and four files

  // An equal list, re-adopted after six hours: stored again, "art", holds lifted at once.
  const std::string pug_spots = file_path(first, "dog-pug", "coats/spots.webp");
  fs::remove(art() / "files" / pug_spots.substr(7));
  host_->set_routes({{pug_spots, {{"status", 404}}}});
  time_.now += 60;
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_EQ(live->hold(), (HoldSet{"dog-pug"}));
  host_->set_routes(json::object());
  time_.now += CHECK_INTERVAL.count() - 61;
  host_->clear_requests();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(host_->paths().empty());  // not yet six hours since the check
  time_.now += 1;
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_EQ(host_->paths(), (std::vector<std::string>{"/packs/list", pug_spots}));
  EXPECT_TRUE(live->hold().empty());
  auto events = art_events();
  ASSERT_EQ(events.size(), 7u);  // the equal list, then the spots
  EXPECT_EQ(events[5]["pets"]["dog-pug"]["designs"], Json::array({"tan"}));
  EXPECT_EQ(events[6]["pets"]["dog-pug"]["designs"], Json::array({"tan", "spots"}));
  EXPECT_EQ(util::read_file(art() / "list"), host_->list_bytes());

  // An older list is a good check: nothing stored or sent, next check in six hours.
  const std::string stored_list = *util::read_file(art() / "list");
  host_->publish({walker("dog-beagle")}, key_, 4);
  time_.now += CHECK_INTERVAL.count();
  host_->clear_requests();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_EQ(host_->paths(), (std::vector<std::string>{"/packs/list"}));
  EXPECT_EQ(util::read_file(art() / "list"), stored_list);
  EXPECT_EQ(art_events().size(), 7u);
  EXPECT_FALSE(packs_.store()->catalogue()->pets.contains("dog-beagle"));
  time_.now += CHECK_INTERVAL.count() - 1;
  host_->clear_requests();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(host_->paths().empty());

  // A list signed with another key is refused: a failed pass, and the next pass asks again.
  host_->publish({walker("dog-beagle")}, tools::packs::generate_key(), 9);
  time_.now += 1;
  EXPECT_EQ(live->run_pass(), RETRY_BASE_S);
  EXPECT_EQ(live->run_pass(), Seconds(60));
  EXPECT_EQ(host_->count("/packs/list"), 2u);
  EXPECT_EQ(util::read_file(art() / "list"), stored_list);
}

TEST_F(PackLiveTest, AListAnswerThatIsNoSuccessIsAFailedCheck) {
  host_->publish({walker("dog-pug")}, key_);
  for (json route : {json{{"status", 302}, {"location", "https://elsewhere.example/packs/list"}},
                     json{{"status", 500}}, json{{"status", 404}},
                     json{{"status", 203}, {"body", "not a list"}}}) {
    SCOPED_TRACE(route.dump());
    host_->set_routes({{"/packs/list", route}});
    auto live = make_live();
    EXPECT_EQ(live->run_pass(), RETRY_BASE_S);
    EXPECT_FALSE(packs_.store()->catalogue());
    EXPECT_FALSE(fs::exists(art()));
  }
  // A list growing past 4 MiB is dropped as it arrives.
  host_->set_routes({{"/packs/list", {{"body", std::string(PACK_LIST_MAX_BYTES + 1, 'x')}}}});
  auto client = net::HttpClient::create(settings().list_client);
  ASSERT_TRUE(client);
  EXPECT_FALSE(fetch_pack_list(*client, settings().list_url));
  host_->set_routes(json::object());
  EXPECT_EQ(fetch_pack_list(*client, settings().list_url), host_->list_bytes());
}

TEST_F(PackLiveTest, APickMadeDuringALongDownloadComesNextAndIsReplayedOnce) {
  const PackList list = host_->publish({walker("dog-pug"), walker("dog-beagle")}, key_);
  const std::string pug_model = file_path(list, "dog-pug", "model.glb");
  host_->set_routes({{pug_model, {{"gate", "pick"}, {"chunk", 256}}}});
  platform::WindowOptions stage;
  stage.label = "stage";
  ASSERT_TRUE(shell_.build_window(stage));
  auto live = make_live();

  std::thread pass([&] { EXPECT_EQ(live->run_pass(), IDLE_WAIT_S); });
  ASSERT_TRUE(wait_until([&] { return host_->count(pug_model) == 1; }));
  // The beagle's second design is picked from the menu: its files are missing, so the pick
  // waits for them and nothing reaches the stage yet.
  app::handle_pet_menu_id(app_, "stage:dog-beagle:design-2");
  EXPECT_TRUE(stage_commands().empty());
  host_->open_gate("pick");
  pass.join();

  auto f = [&](const char* pet, const char* path) { return file_path(list, pet, path); };
  EXPECT_EQ(host_->paths(), (std::vector<std::string>{
                                "/packs/list",
                                f("dog-pug", "designs.json"),
                                pug_model,
                                f("dog-beagle", "designs.json"),
                                f("dog-beagle", "model.glb"),
                                f("dog-beagle", "coats/spots.webp"),
                                f("dog-pug", "coats/tan.webp"),
                                f("dog-beagle", "coats/tan.webp"),
                                f("dog-pug", "coats/spots.webp"),
                            }));
  // Taken from the slot once its files were stored, and replayed once on the main thread.
  EXPECT_FALSE(packs_.picks().begin_step());
  EXPECT_EQ(shell_.run_posted(), 1u);
  EXPECT_EQ(stage_commands(),
            (std::vector<std::string>{
                R"(window.stageCommand && stageCommand("dog-beagle","design 2"))"}));
  // Ready now: a new pick of it goes straight to the stage.
  app::handle_pet_menu_id(app_, "stage:dog-pug:design-2");
  EXPECT_EQ(stage_commands().size(), 2u);
  EXPECT_FALSE(packs_.picks().begin_step());
}

TEST_F(PackLiveTest, APickWhileTheThreadWaitsWakesItAtOnce) {
  const PackList list = host_->publish({walker("dog-pug"), walker("dog-beagle")}, key_);
  const std::string spots = file_path(list, "dog-beagle", "coats/spots.webp");
  host_->set_routes({{spots, {{"status", 500}}}});
  platform::WindowOptions stage;
  stage.label = "stage";
  ASSERT_TRUE(shell_.build_window(stage));
  PackLiveHooks h = app::app_pack_live_hooks(app_);  // the real clock and the slot's own wait
  std::atomic<bool> waiting{false};
  std::atomic<bool> done{false};
  h.wait = [&](DesignPickSlot& slot, Seconds wait) {
    EXPECT_EQ(wait, RETRY_BASE_S);
    waiting = true;
    slot.wait(wait);
  };
  PackLive live(packs_, settings(), h);
  ASSERT_TRUE(live.start());

  std::thread thread([&] {
    auto wait = live.run_pass();  // fails on the spots: waits 30 s
    live.wait(*wait);
    live.run_pass();
    done = true;
  });
  ASSERT_TRUE(wait_until([&] { return waiting.load(); }));
  host_->set_routes(json::object());
  app::handle_pet_menu_id(app_, "stage:dog-beagle:design-2");
  // Well within the 30 s the thread was told to wait.
  EXPECT_TRUE(wait_until([&] { return done.load(); }, std::chrono::seconds(15)));
  thread.join();
  EXPECT_EQ(host_->count(spots), 2u);
  EXPECT_EQ(shell_.run_posted(), 1u);
  EXPECT_EQ(stage_commands().size(), 1u);
}

TEST_F(PackLiveTest, CleanUpKeepsOnlyListedFilesAfterANewList) {
  const PackList first =
      host_->publish({walker("dog-pug"), walker("dog-beagle"), walker("dog-notinroster")}, key_);
  auto live = make_live();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  // A pet the roster does not know is listed but never fetched.
  EXPECT_EQ(host_->count(file_path(first, "dog-notinroster", "model.glb")), 0u);

  const fs::path files = art() / "files";
  const std::string stray = std::string(64, 'e');
  write_bytes(files / stray, "stray");
  write_bytes(files / (std::string(64, 'd') + ".part"), "left over");
  write_bytes(files / "notes.txt", "x");
  const std::string not_utf8 = std::string("\xff\xfe name", 7);
  write_bytes(files / not_utf8, "kept");

  // The next list drops the beagle. The pug's spots coat has gone missing and is refused, so
  // the pug is on hold when the clean-up runs; the unknown pet's model is stored by hand, as an
  // older run could have.
  const PackList second = host_->publish({walker("dog-pug"), walker("dog-notinroster")}, key_, 2);
  const PackFile& pug_spots = listed(second, "dog-pug", "coats/spots.webp");
  fs::remove(files / pug_spots.sha256);
  host_->set_routes({{"/packs/" + pug_spots.sha256, {{"status", 404}}}});
  const PackFile& unknown_model = listed(second, "dog-notinroster", "model.glb");
  write_bytes(files / unknown_model.sha256, "whatever");
  time_.now += CHECK_INTERVAL.count();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_EQ(live->hold(), (HoldSet{"dog-pug"}));
  EXPECT_TRUE(live->cleaned());

  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(files)) left.insert(e.path().filename().string());
  std::set<std::string> expected = {not_utf8, unknown_model.sha256};
  for (const char* path : {"designs.json", "model.glb", "coats/tan.webp"})
    expected.insert(listed(second, "dog-pug", path).sha256);
  EXPECT_EQ(left, expected);

  // Only once per list: a stray that appears later stays until the next adopted list.
  write_bytes(files / stray, "stray");
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(fs::exists(files / stray));
}

// ---- killing the program in the middle of a file ------------------------------------------

// Run only as the child of the test below, which kills it while a file is half written.
TEST(PackLiveKilledChild, DISABLED_DownloadsUntilKilled) {
  const char* data = std::getenv("BW_PACK_CHILD_DATA");
  if (!data) GTEST_SKIP();
  core::Config c = core::shipped();
  c.data_dir = data;
  c.pack_list_key = std::getenv("BW_PACK_CHILD_KEY");
  c.ca_file = std::getenv("BW_PACK_CHILD_CA");
  for (const auto& h : c.maker_hosts)
    c.connect_to[h + ":443"] = std::string("127.0.0.1:") + std::getenv("BW_PACK_CHILD_PORT");
  PackState state;
  PackLive live(state, pack_live_settings(c), {});
  ASSERT_TRUE(live.start());
  live.run_pass();
}

TEST_F(PackLiveTest, KillingTheProgramMidFileLeavesNoDamagedFileServedAfterRestart) {
  const PackList list = host_->publish({walker("dog-pug")}, key_);
  const PackFile& model = listed(list, "dog-pug", "model.glb");
  const PackFile& designs = listed(list, "dog-pug", "designs.json");
  host_->set_routes({{"/packs/" + model.sha256, {{"gate", "never"}, {"chunk", 64}}}});
  const fs::path part = art() / "files" / (model.sha256 + ".part");

  std::vector<std::string> env_text = {
      "BW_PACK_CHILD_DATA=" + data_.path().string(), "BW_PACK_CHILD_KEY=" + key_text(),
      "BW_PACK_CHILD_CA=" + host_->ca_file(), "BW_PACK_CHILD_PORT=" + std::to_string(host_->port()),
      "ASAN_OPTIONS=detect_leaks=0"};
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=PackLiveKilledChild.DISABLED_DownloadsUntilKilled";
  std::string also = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv = {self.data(), filter.data(), also.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Half of the model is in its part file when the program is killed.
  const bool half = wait_until([&] {
    std::error_code ec;
    return fs::file_size(part, ec) == model.size / 2;
  });
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(half);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(stored(designs)));
  EXPECT_FALSE(fs::exists(stored(model)));

  // Restarted: the stored list is adopted; the half file is neither served nor ready.
  ASSERT_TRUE(packs_.init_pack_store_with_names(data_.path(), key_text(), {}));
  PackAssets assets(nullptr, app_.packs, "p");
  EXPECT_TRUE(assets.get("/3d/dog-pug/designs.json"));
  EXPECT_FALSE(assets.get("/3d/dog-pug/model.glb"));
  EXPECT_FALSE(ready("dog-pug"));
  EXPECT_EQ(pack_art_state(packs_)["pets"]["dog-pug"]["got"], designs.size);

  // Online again, the file is fetched whole and the part file is gone.
  host_->set_routes(json::object());
  auto live = make_live();
  EXPECT_EQ(live->run_pass(), IDLE_WAIT_S);
  EXPECT_TRUE(assets.get("/3d/dog-pug/model.glb"));
  EXPECT_TRUE(ready("dog-pug"));
  EXPECT_FALSE(fs::exists(part));
}

}  // namespace
}  // namespace bw::packs
