// The command dispatcher: every page command the access list admits arrives here. A command
// reads and type-checks its named arguments first (a missing or mistyped one is refused with
// a text naming the argument and the command), then checks the calling window's label
// ("not now"), then checks its values and does its work.
#pragma once

#include <optional>
#include <string>

#include "app/app.h"
#include "platform/shell.h"

namespace bw::app {

// What a command's body is handed: the calling window's label, from the shell (never from the
// page), and an object holding every argument the command reads, each of its checked type.
struct CommandCall {
  const std::string& label;
  const platform::Json& args;
};

using CommandBody = platform::CommandResult (*)(App& app, const CommandCall& call);

// [main] Answers every call; a name that matches no command is refused.
platform::CommandResult dispatch_command(App& app, const std::string& label,
                                         const std::string& name, const platform::Json& args);

// [main] The same for every command but stage_post; nullopt when no command has that name.
std::optional<platform::CommandResult> dispatch_named_command(App& app, const std::string& label,
                                                              const std::string& name,
                                                              const platform::Json& args);

// [main] The stage windows' one command: a stage message `name` with value `v` from the window
// `label`. Answers null or a refusal text.
platform::CommandResult stage_post(App& app, const std::string& label, const std::string& name,
                                   const platform::Json& v);

}  // namespace bw::app
