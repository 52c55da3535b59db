/*
 * Builds three test pages, a small JSON body and a streamed text file, and serves them by path.
 * The page scripts call the shell bridge and send each outcome back through the report command,
 * which turns browser behaviour into something a test can read. All assets are made once in the
 * DemoAssets constructor, and get only looks them up. The policy of a page is computed from its
 * script, so page and html must be given the same script text.
 */
#include "demo_pages.h"

#include <glib.h>

#include <cstdint>
#include <vector>

#include "util/files.h"

namespace bw::e2e {

namespace {

// Reports the visit count from before this load, so fresh storage gives 0 and the next load 1.
// Each malformed message has its rejection turned into text, so Promise.all still settles and
// reports one answer per message, in order. The ready command is sent only after the go listener
// is registered, because an event emitted earlier would be missed. Writing "shared" on go is what
// the events page can observe as a storage event.
constexpr const char* kTopScript = R"JS(
(function () {
  var report = function (what, value) {
    return __shell.invoke("report", { what: what, value: value === undefined ? null : value });
  };
  document.addEventListener("securitypolicyviolation", function (e) {
    report("csp-blocked", e.violatedDirective);
  });
  var visits = Number(localStorage.getItem("visits") || 0);
  localStorage.setItem("visits", String(visits + 1));
  report("visits", visits);

  __shell.invoke("ping", { n: 41 }).then(function (r) { report("ping", r); },
                                         function (e) { report("ping-error", e); });
  __shell.invoke("secret").then(function (r) { report("secret", r); },
                                function (e) { report("secret-refused", e); });

  // Messages no bridge would send, straight to the channel.
  var raw = window.webkit.messageHandlers.brindlewick;
  var deep = "";
  for (var i = 0; i < 100000; i++) deep += "[";
  var hostile = [
    42, { op: "invoke" }, "not json", JSON.stringify({ op: "invoke", name: 7 }),
    JSON.stringify({ op: "listen", event: "bad name!" }), JSON.stringify({ op: "nope" }), deep,
    JSON.stringify({ op: "invoke", name: "ping", args: { n: 1 }, label: "events" })
  ];
  Promise.all(hostile.map(function (m) {
    return raw.postMessage(m).then(function (r) { return r; },
                                   function (e) { return "rejected " + e; });
  })).then(function (answers) { report("hostile", answers); });

  fetch("data.json").then(function (r) {
    return r.json().then(function (body) {
      report("fetch", { status: r.status, hook: r.headers.get("x-demo-hook"),
                        type: r.headers.get("content-type"), body: body });
    });
  }).catch(function (e) { report("fetch-error", String(e)); });
  fetch("file.txt").then(function (r) { return r.text(); }).then(function (t) {
    report("file", { length: t.length, head: t.slice(0, 16), tail: t.slice(-16) });
  }).catch(function (e) { report("file-error", String(e)); });
  fetch("missing.txt").then(function (r) { report("missing", r.status); },
                            function (e) { report("missing-error", String(e)); });

  var go = __shell.listen("go", function (e) { localStorage.setItem("shared", e.payload.value); });
  go.ready.then(function () { __shell.invoke("ready"); },
                function (e) { report("listen-error", e); });
  document.addEventListener("mousedown", function () { __shell.invoke("clicked"); });
})();
)JS";

// Storage events fire in other documents of the same origin, not in the one that wrote, so this
// page can see what the top page stores. It says ready only once both listeners are registered,
// and answers greet by emitting note, which it also listens for.
constexpr const char* kEventsScript = R"JS(
(function () {
  var report = function (what, value) {
    return __shell.invoke("report", { what: what, value: value === undefined ? null : value });
  };
  window.addEventListener("storage", function (e) {
    report("storage", { key: e.key, value: e.newValue });
  });
  var greet = __shell.listen("greet", function (e) {
    report("greet", e.payload);
    __shell.emit("note", { from: "events" });
  });
  var note = __shell.listen("note", function (e) { report("note", e.payload); });
  Promise.all([greet.ready, note.ready]).then(function () { __shell.invoke("ready"); },
                                              function (e) { report("listen-error", e); });
})();
)JS";

// Tries secret, listen, emit and close, and reports both the admitted and the refused outcome, so
// a test can tell a refusal from a call that got no answer. The report command itself must stay
// allowed for this page, or none of that would be seen.
constexpr const char* kBelowScript = R"JS(
(function () {
  var report = function (what, value) {
    return __shell.invoke("report", { what: what, value: value === undefined ? null : value });
  };
  document.addEventListener("mousedown", function () { __shell.invoke("clicked"); });
  __shell.invoke("secret").then(function (r) { report("secret", r); },
                                function (e) { report("secret-refused", e); });
  __shell.listen("greet", function () { report("greet", null); }).ready.then(
      function () { report("listen-admitted"); }, function (e) { report("listen-refused", e); });
  __shell.emit("note", { from: "below" }).then(
      function () { report("emit-admitted"); }, function (e) { report("emit-refused", e); });
  __shell.closeWindow().then(
      function () { report("close-admitted"); }, function (e) { report("close-refused", e); });
})();
)JS";

// The second script of the top page carries no digest: the policy must stop it.
constexpr const char* kUnlistedScript = R"JS(__shell.invoke("report", { what: "csp-broken" });)JS";

// Whatever is passed as extra lands in the head after the main script and is not covered by the
// digest that html computes.
std::string page(const std::string& style, const std::string& body, const std::string& script,
                 const std::string& extra = "") {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><style>" + style + "</style><script>" +
         script + "</script>" + extra + "</head><body>" + body + "</body></html>";
}

platform::Asset html(std::string text, const std::string& script) {
  // The digest must cover exactly the text between the script tags, including the newline each raw
  // string starts with; one differing byte and the browser refuses the script. With default-src
  // 'none', the inline style and the fetch calls each need their own entry.
  std::string csp = "default-src 'none'; script-src " + script_source(script) +
                    "; style-src 'unsafe-inline'; connect-src 'self'";
  return {"text/html", std::move(text), std::move(csp)};
}

}  // namespace

std::string script_source(const std::string& script) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(script.data()),
                    static_cast<gssize>(script.size()));
  std::vector<guint8> digest(32);
  // Goes in as the room available and comes back as the bytes written: 32 for SHA-256, which makes
  // 44 base64 characters.
  gsize len = digest.size();
  g_checksum_get_digest(sum, digest.data(), &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest.data(), len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

DemoAssets::DemoAssets(const std::filesystem::path& file_dir) {
  const std::string transparent =
      "html,body{margin:0;width:100%;height:100%;background:transparent}";
  char square[160];
  std::snprintf(square, sizeof square,
                "#sq{position:absolute;left:20px;top:20px;width:100px;height:100px;"
                "background:rgb(%d,%d,%d)}",
                kSquareRgb[0], kSquareRgb[1], kSquareRgb[2]);
  assets_["/top.html"] = html(page(transparent + square, "<div id=\"sq\"></div>", kTopScript,
                                   std::string("<script>") + kUnlistedScript + "</script>"),
                              kTopScript);
  assets_["/events.html"] =
      html(page("body{background:#eee}", "events", kEventsScript), kEventsScript);
  assets_["/below.html"] =
      html(page("html,body{margin:0;height:100%;background:rgb(20,60,200)}", "", kBelowScript),
           kBelowScript);
  assets_["/data.json"] = {"application/json", std::string(R"({"answer":42})"), ""};

  // A file large enough to arrive in several reads.
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i) + "\n";
  auto path = file_dir / "file.txt";
  (void)util::write_file_atomic(path, text);
  // The asset carries the path and the length rather than the text, so file.txt has to stay in
  // place and unchanged while the demo runs.
  assets_["/file.txt"] = {"text/plain", platform::FileBody{path.string(), text.size()}, ""};
}

std::optional<platform::Asset> DemoAssets::get(const std::string& key) {
  // The match is exact. Keys begin with a slash and carry no query, so "/events.html?from=demo"
  // would not be found.
  auto it = assets_.find(key);
  if (it == assets_.end()) return std::nullopt;
  return it->second;
}

}  // namespace bw::e2e
