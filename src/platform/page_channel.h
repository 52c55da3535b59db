// The page channel, shared by every backend: the script that gives every app page
// `window.__shell`, the messages it sends to the native side, and their admission. It is the one
// gate between pages and the native side: a message is read, its caller (the window it arrived
// on, never a name in the message) is checked against the access list, and only then does a
// command reach the handler.
//
// In the page:
//   __shell.invoke(name, args)  -> Promise of the command's answer; rejects with the refusal
//                                  text (args default to {})
//   __shell.listen(event, fn)   -> a function that stops listening; fn gets {event, payload}.
//                                  Its `ready` promise settles when the shell has admitted the
//                                  listener (or refused it, with the refusal text)
//   __shell.emit(event, payload) -> Promise; the event reaches every page listening for it
//   __shell.closeWindow()       -> Promise; closes the caller's window
// Every message is one JSON text; the reply is the JSON text {"ok": value} or {"err": text}.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "platform/shell.h"

namespace bw::platform::channel {

// Name of the script message handler the bridge posts to.
inline constexpr const char* kChannel = "brindlewick";
// Longest message text accepted; a page has no reason to send more.
inline constexpr size_t kMaxMessageBytes = 8 * 1024 * 1024;
inline constexpr const char* kInvalidMessage = "invalid message";
inline constexpr const char* kInvalidEventName = "invalid event name";
// The most events one page may listen for.
inline constexpr size_t kMaxListenedEvents = 256;
inline constexpr const char* kTooManyListeners = "too many listeners";

// The user script that defines `window.__shell`; runs in top frames at document start.
const std::string& script();

struct Invoke {
  std::string name;
  Json args;
};
struct Listen {
  std::string event;
};
struct Emit {
  std::string event;
  Json payload;
};
struct CloseWindow {};
using Message = std::variant<Invoke, Listen, Emit, CloseWindow>;

// Reads one message; anything malformed answers the refusal text, never throws.
std::expected<Message, std::string> parse_message(std::string_view text);

// Event names: 1 to 128 characters of letters, digits, '-', '_', '/' and ':'.
bool valid_event_name(std::string_view name);

std::string reply_ok(const Json& value);
std::string reply_error(const std::string& text);

// Script delivering an app event to the page's listeners; every text is embedded as
// ASCII-only JSON, so no payload can end the literal it sits in.
std::string delivery_script(const std::string& event, const Json& payload);

// The name the access list knows a message by: the command's own, or the shell operation.
std::string call_name(const Message& message);

// The caller of one message, as the backend knows it (nothing in the message names it).
struct Caller {
  std::string label;                           // the window the message arrived on
  bool app_page = true;                        // that window still shows one of the app's pages
  std::set<std::string>* listening = nullptr;  // the events its page listens for
};

// What a message may do once admitted, as the backend carries it out.
struct Actions {
  CommandHandler command;  // empty: every command is refused
  std::function<void(const std::string& event, const Json& payload)> deliver;
  std::function<void()> close;  // closes the caller's window
};

// The refusal of a call named `name` from `caller`, or nullopt when it is admitted: the caller
// must still show one of the app's pages and the access list must admit the name from its label.
std::optional<std::string> refusal(const AccessList& access, const Caller& caller,
                                   const std::string& name);

// [main] Reads, admits and carries out one message; answers the reply text. A page that left
// the app's pages, or a call the access list does not admit, is refused before anything runs.
// A listen beyond kMaxListenedEvents different events is refused; listening again is not.
std::string handle_message(std::string_view text, const AccessList& access, const Caller& caller,
                           const Actions& actions);

}  // namespace bw::platform::channel
