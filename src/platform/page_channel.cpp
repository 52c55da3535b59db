/*
 * Turns a page's JSON text into an action and a JSON reply, and supplies the script that forms the
 * page's end of the exchange. handle_message parses the text, takes the name the access list knows
 * it by, asks refusal, and only then dispatches on the message type. Events go the other way:
 * delivery_script builds a call to the script's dispatch function, which runs the page's handlers.
 * The functions keep no state between messages; the set of listened events belongs to the caller.
 */
#include "platform/page_channel.h"

#include "util/json.h"

namespace bw::platform::channel {

namespace {

// Counted in bytes: a name of 256 passes, one of 257 is refused as an invalid message.
constexpr size_t kMaxCommandName = 256;

// JSON as a JavaScript expression: ASCII only (U+2028 and friends escaped), never throws.
std::string js_literal(const Json& value) {
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

// Does nothing when __shell already exists or the message handler is absent; the handler name used
// here must match kChannel. The first listen for an event asks the native side, and later ones
// share that promise; a refusal forgets it, so the next listen asks again. Stopping removes only
// the page's handler and sends no message. Dispatch walks a copy of the set, skipping entries that
// an earlier handler stopped, and a handler that throws does not keep the rest from running.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__shell")) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.brindlewick;
  if (!channel) return;
  var send = channel.postMessage.bind(channel);
  var stringify = JSON.stringify, parse = JSON.parse;
  var text = function (e) { return String(e && e.message !== undefined ? e.message : e); };

  function call(message) {
    return new Promise(function (resolve, reject) {
      var body;
      try { body = stringify(message); } catch (e) { reject(text(e)); return; }
      send(body).then(function (reply) {
        var r;
        try { r = parse(reply); } catch (e) { reject("bad reply"); return; }
        if (r && typeof r === "object" && "err" in r) reject(r.err);
        else resolve(r ? r.ok : null);
      }, function (e) { reject(text(e)); });
    });
  }

  var listeners = new Map();  // event name -> Set of {handler}
  var admitted = new Map();   // event name -> promise of the shell's admission

  function dispatch(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (entry) {
      if (!set.has(entry)) return;
      try { entry.handler({ event: event, payload: payload }); } catch (e) { console.error(e); }
    });
  }

  var shell = {
    invoke: function (name, args) {
      return call({ op: "invoke", name: String(name), args: args === undefined ? {} : args });
    },
    listen: function (event, handler) {
      event = String(event);
      if (typeof handler !== "function") throw new TypeError("listen: handler must be a function");
      var set = listeners.get(event);
      if (!set) { set = new Set(); listeners.set(event, set); }
      var entry = { handler: handler };
      set.add(entry);
      var ready = admitted.get(event);
      if (!ready) {
        ready = call({ op: "listen", event: event });
        admitted.set(event, ready);
        ready.catch(function () { admitted.delete(event); });
      }
      var stop = function () { set.delete(entry); };
      stop.ready = ready;
      return stop;
    },
    emit: function (event, payload) {
      return call({ op: "emit", event: String(event), payload: payload === undefined ? null : payload });
    },
    closeWindow: function () { return call({ op: "close" }); }
  };
  Object.defineProperty(shell, "__dispatch", { value: dispatch });
  Object.freeze(shell);
  Object.defineProperty(window, "__shell", { value: shell });
})();
)JS";

}  // namespace

const std::string& script() {
  static const std::string text(kScript);
  return text;
}

// Compares against ASCII ranges, so the locale has no say: "pet:moved/2" passes, "pet.moved" does
// not.
bool valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '/' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// The length is checked before parsing, so an oversized text costs no parse. Each field's type is
// checked before get_ref, which would throw on a mismatch. An unknown op is refused like malformed
// JSON.
std::expected<Message, std::string> parse_message(std::string_view text) {
  auto bad = [] { return std::unexpected(std::string(kInvalidMessage)); };
  if (text.size() > kMaxMessageBytes) return bad();
  auto parsed = util::parse_json(text);
  if (!parsed || !parsed->is_object()) return bad();
  const Json& m = *parsed;
  auto op = m.find("op");
  if (op == m.end() || !op->is_string()) return bad();
  const std::string& kind = op->get_ref<const std::string&>();

  // A missing or non-string event makes the whole message invalid; a string that breaks the naming
  // rule gets its own error text.
  auto event_of = [&]() -> std::expected<std::string, std::string> {
    auto e = m.find("event");
    if (e == m.end() || !e->is_string()) return std::unexpected(std::string(kInvalidMessage));
    const std::string& name = e->get_ref<const std::string&>();
    if (!valid_event_name(name)) return std::unexpected(std::string(kInvalidEventName));
    return name;
  };

  if (kind == "invoke") {
    auto name = m.find("name");
    if (name == m.end() || !name->is_string()) return bad();
    const std::string& n = name->get_ref<const std::string&>();
    if (n.empty() || n.size() > kMaxCommandName) return bad();
    auto args = m.find("args");
    // Only absent args become an empty object. An explicit null, or any other JSON value, reaches
    // the command handler as sent, so the handler must check the shape itself.
    return Invoke{n, args == m.end() ? Json::object() : *args};
  }
  if (kind == "listen") {
    auto event = event_of();
    if (!event) return std::unexpected(event.error());
    return Listen{*event};
  }
  if (kind == "emit") {
    auto event = event_of();
    if (!event) return std::unexpected(event.error());
    auto payload = m.find("payload");
    return Emit{*event, payload == m.end() ? Json(nullptr) : *payload};
  }
  if (kind == "close") return CloseWindow{};
  return bad();
}

// The value sits under "ok", so an answer that has an "err" key of its own still resolves the
// page's promise. A null value gives {"ok":null}.
std::string reply_ok(const Json& value) { return util::dump_compact(Json{{"ok", value}}); }

std::string reply_error(const std::string& text) { return util::dump_compact(Json{{"err", text}}); }

// Event "a" with payload {"n":1} gives window.__shell && window.__shell.__dispatch("a", {"n":1});
// and the guard makes it a no-op in a page without the shell object.
std::string delivery_script(const std::string& event, const Json& payload) {
  return "window.__shell && window.__shell.__dispatch(" + js_literal(event) + ", " +
         js_literal(payload) + ");";
}

namespace {

// Joins several lambdas into one callable for std::visit. The using line brings their call
// operators into one overload set; without it the call would be ambiguous between the bases.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Spelled out for compilers without class template argument deduction for aggregates (clang 16).
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

// A new message type does not compile until it has a case here, so it cannot reach dispatch
// without a name to check.
std::string call_name(const Message& message) {
  return std::visit(Overloaded{[](const Invoke& m) { return m.name; },
                               [](const Listen&) { return std::string(shell_op::kListen); },
                               [](const Emit&) { return std::string(shell_op::kEmit); },
                               [](const CloseWindow&) { return std::string(shell_op::kClose); }},
                    message);
}

// Both conditions must hold, and the text is the same whichever failed. A label without an entry
// in the list is admitted to nothing.
std::optional<std::string> refusal(const AccessList& access, const Caller& caller,
                                   const std::string& name) {
  if (caller.app_page && access.admits(caller.label, name)) return std::nullopt;
  return refusal_text(caller.label, name);
}

std::string handle_message(std::string_view text, const AccessList& access, const Caller& caller,
                           const Actions& actions) {
  // Parsing comes first because the access check needs the message's name; a malformed text is
  // therefore answered as invalid whoever sent it.
  auto message = parse_message(text);
  if (!message) return reply_error(message.error());
  if (auto refused = refusal(access, caller, call_name(*message))) return reply_error(*refused);

  return std::visit(
      Overloaded{[&](const Invoke& m) -> std::string {
                   if (!actions.command) return reply_error("no command handler");
                   CommandResult result;
                   // A handler that throws becomes an ordinary error reply: an exception saying
                   // "disk full" rejects the page's promise with "command failed: disk full".
                   try {
                     result = actions.command(caller.label, m.name, m.args);
                   } catch (const std::exception& e) {
                     result = std::unexpected(std::string("command failed: ") + e.what());
                   } catch (...) {
                     result = std::unexpected(std::string("command failed"));
                   }
                   return result ? reply_ok(*result) : reply_error(result.error());
                 },
                 [&](const Listen& m) -> std::string {
                   if (!caller.listening) return reply_error(kTooManyListeners);
                   auto& events = *caller.listening;
                   // Membership is tested before the limit, so with 256 events stored a repeat
                   // still succeeds while a new one is refused.
                   if (!events.contains(m.event) && events.size() >= kMaxListenedEvents)
                     return reply_error(kTooManyListeners);
                   events.insert(m.event);
                   return reply_ok(nullptr);
                 },
                 [&](const Emit& m) -> std::string {
                   // The reply confirms admission only: it is the same whether or not any page
                   // listens.
                   if (actions.deliver) actions.deliver(m.event, m.payload);
                   return reply_ok(nullptr);
                 },
                 [&](const CloseWindow&) -> std::string {
                   // The window and its listening set may be gone after this call, so the reply is
                   // built without touching the caller.
                   if (actions.close) actions.close();
                   return reply_ok(nullptr);
                 }},
      *message);
}

}  // namespace bw::platform::channel
