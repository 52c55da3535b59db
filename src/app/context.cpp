/*
 * Assembles the start-up context from a configuration and a table of web files, refusing a table
 * that fails its check or lacks a required page. The access list is made once from the label and
 * command arrays and copied into each context.
 */
#include "app/context.h"

#include <algorithm>

namespace bw::app {

namespace {

platform::AccessList make_command_access() {
  platform::AccessList list;
  for (auto label : core::STAGE_LABELS)
    list.allowed[std::string(label)].insert(STAGE_COMMANDS.begin(), STAGE_COMMANDS.end());
  // Shell operations are granted to the bar alone; the stage labels above receive just their own
  // commands.
  auto& team = list.allowed[std::string(core::TEAM_LABEL)];
  team.insert(TEAM_COMMANDS.begin(), TEAM_COMMANDS.end());
  team.insert(TEAM_SHELL_OPS.begin(), TEAM_SHELL_OPS.end());
  return list;
}

// The pages the program opens itself; without them it can show nothing.
constexpr std::array<std::string_view, 2> kRequiredPages = {"/stage.html", "/team.html"};

}  // namespace

// Filled during static initialization, so static initializers in other source files must not rely
// on it.
const platform::AccessList COMMAND_ACCESS = make_command_access();

std::expected<AppContext, std::string> build_app_context(
    core::Config config, std::span<const assets::EmbeddedFile> table) {
  if (auto ok = assets::check_table(table); !ok) return std::unexpected(ok.error());
  for (auto page : kRequiredPages) {
    bool found = std::any_of(table.begin(), table.end(),
                             [&](const assets::EmbeddedFile& f) { return f.key == page; });
    if (!found) return std::unexpected("the built-in page " + std::string(page) + " is missing");
  }
  AppContext context;
  context.config = std::move(config);
  context.security_policy = std::string(SECURITY_POLICY);
  // Takes the policy from the context, so that field has to be set first.
  context.assets = std::make_shared<assets::EmbeddedAssets>(table, context.security_policy);
  context.command_access = COMMAND_ACCESS;
  return context;
}

std::expected<AppContext, std::string> build_app_context() {
  return build_app_context(core::shipped(), assets::EMBEDDED_ASSETS);
}

platform::Json updater_settings(const core::Config& config) {
  return {
      {"pubkey", config.update_keys.empty() ? std::string() : config.update_keys.front()},
      {"requireSignedVersion", true},
      {"windows", {{"installMode", "quiet"}}},
  };
}

}  // namespace bw::app
