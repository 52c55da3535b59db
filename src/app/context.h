// The built-in configuration: identity, the security policy, the embedded web files and which
// window may call which command. Built once at start on a thread of its own and read-only
// afterwards.
#pragma once

#include <array>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "assets/embedded_assets.h"
#include "core/config.h"
#include "core/window_labels.h"
#include "platform/shell.h"

namespace bw::app {

// The policy every page is served with; each page's script digests and style nonce are added
// to it per response. The page bridge talks over WebKit script message handlers, which no
// fetch directive governs, so connect-src needs no source for it.
inline constexpr std::string_view SECURITY_POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'";

// "stage-commands": all a stage window may call. No shell operation, no app event.
inline constexpr std::array<std::string_view, 1> STAGE_COMMANDS = {"stage_post"};
// "team-commands": the bar's own commands.
inline constexpr std::array<std::string_view, 8> TEAM_COMMANDS = {
    "art_state",   "open_apps",   "stage_away", "stage_look",
    "stage_prefs", "stage_state", "team_drag",  "team_place"};
// The shell operations the bar page uses: app events, its window's queries and the window
// operations close, always-on-top, ignore cursor events, position and size.
inline constexpr std::array<std::string_view, 8> TEAM_SHELL_OPS = {
    platform::shell_op::kListen,
    platform::shell_op::kEmit,
    platform::shell_op::kClose,
    platform::shell_op::kSetPosition,
    platform::shell_op::kSetSize,
    platform::shell_op::kSetAlwaysOnTop,
    platform::shell_op::kSetIgnoreCursorEvents,
    platform::shell_op::kWindowQuery};

// Which window may call what; a call it does not admit never reaches the dispatcher.
extern const platform::AccessList COMMAND_ACCESS;

struct AppContext {
  core::Config config;  // product name, version, identifier, directories, hosts, keys
  std::string security_policy;
  std::shared_ptr<::bw::assets::EmbeddedAssets> assets;
  platform::AccessList command_access;
  platform::Json components = platform::Json::object();  // settings of built-in components
};

// Builds the context over `table`; fails when the table is not searchable or a page the
// program opens is missing.
std::expected<AppContext, std::string> build_app_context(
    core::Config config, std::span<const assets::EmbeddedFile> table);
// The shipped configuration over EMBEDDED_ASSETS.
std::expected<AppContext, std::string> build_app_context();

// The updater's settings: the first update key, signed versions only, and the quiet install
// mode that only another system reads. Nothing else (downgrades stay refused).
platform::Json updater_settings(const core::Config& config);

}  // namespace bw::app
