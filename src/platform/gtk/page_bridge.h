// The page bridge: the script that gives every app page `window.__shell`, and the messages it
// sends to the native side.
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
#include <string>
#include <string_view>
#include <variant>

#include "platform/shell.h"

namespace bw::platform::gtk::bridge {

// Name of the script message handler the bridge posts to.
inline constexpr const char* kChannel = "brindlewick";
// Longest message text accepted; a page has no reason to send more.
inline constexpr size_t kMaxMessageBytes = 8 * 1024 * 1024;
inline constexpr const char* kInvalidMessage = "invalid message";
inline constexpr const char* kInvalidEventName = "invalid event name";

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
std::string dispatch_script(const std::string& event, const Json& payload);

}  // namespace bw::platform::gtk::bridge
