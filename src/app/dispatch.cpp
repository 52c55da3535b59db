#include "app/dispatch.h"

#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bar_commands.h"
#include "app/pack_thread.h"
#include "app/pet_menu_actions.h"
#include "bar/team_window.h"
#include "stage/stage_log.h"
#include "stage/stage_messages.h"
#include "stage/window_state.h"
#include "util/utf8.h"

namespace bw::app {

namespace {

using platform::CommandResult;
using platform::Json;
using namespace std::string_literals;

// ---- arguments --------------------------------------------------------------------------

enum class ArgType {
  Text,            // a JSON string of valid UTF-8
  Bool,            // a JSON boolean
  Number,          // a JSON number (finiteness is the command's own value check)
  OptionalNumber,  // a JSON number, null, or absent
  Any,             // any JSON value of valid UTF-8 texts, nested at most kMaxDepth deep
};

struct ArgSpec {
  std::string_view name;
  ArgType type;
};

// As deep as the page JSON the shell accepts; deeper values are refused, not walked.
constexpr size_t kMaxDepth = 64;

std::string_view type_words(ArgType type) {
  switch (type) {
    case ArgType::Text:
      return "text";
    case ArgType::Bool:
      return "true or false";
    case ArgType::Number:
      return "a number";
    case ArgType::OptionalNumber:
      return "a number or null";
    case ArgType::Any:
      return "JSON of valid text at most 64 levels deep";
  }
  return "";
}

// Walks without recursion, so a hostile value cannot exhaust the stack.
bool sound_json(const Json& root) {
  std::vector<std::pair<const Json*, size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (v->is_string()) {
      if (!util::valid_utf8(v->get_ref<const std::string&>())) return false;
    } else if (v->is_array() || v->is_object()) {
      if (depth > kMaxDepth) return false;
      for (auto it = v->begin(); it != v->end(); ++it) {
        if (v->is_object() && !util::valid_utf8(it.key())) return false;
        stack.emplace_back(&*it, depth + 1);
      }
    }
  }
  return true;
}

bool has_type(const Json& v, ArgType type) {
  switch (type) {
    case ArgType::Text:
      return v.is_string() && util::valid_utf8(v.get_ref<const std::string&>());
    case ArgType::Bool:
      return v.is_boolean();
    case ArgType::Number:
      return v.is_number();
    case ArgType::OptionalNumber:
      return v.is_null() || v.is_number();
    case ArgType::Any:
      return sound_json(v);
  }
  return false;
}

// Reads the arguments in order; the first that cannot be had refuses the call, naming it and
// the command. A payload that is not a JSON object has none of them.
std::expected<Json, std::string> read_args(std::string_view command, std::span<const ArgSpec> specs,
                                           const Json& payload) {
  Json out = Json::object();
  for (const auto& spec : specs) {
    const std::string key(spec.name);
    const Json* v = nullptr;
    if (payload.is_object()) {
      auto it = payload.find(key);
      if (it != payload.end()) v = &*it;
    }
    if (!v) {
      if (spec.type == ArgType::OptionalNumber) {
        out[key] = nullptr;
        continue;
      }
      return std::unexpected("command "s + std::string(command) + ": missing argument " + key);
    }
    if (!has_type(*v, spec.type))
      return std::unexpected("command "s + std::string(command) + ": argument " + key +
                             " must be " + std::string(type_words(spec.type)));
    out[key] = *v;
  }
  return out;
}

// ---- the commands -----------------------------------------------------------------------

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
  // The one label the command answers; nullopt: it relies on the access list alone.
  std::optional<std::string_view> label;
  CommandBody body;
};

constexpr ArgSpec kStagePostArgs[] = {{"name", ArgType::Text}, {"v", ArgType::Any}};
constexpr ArgSpec kStageAwayArgs[] = {{"id", ArgType::Text}, {"away", ArgType::Bool}};
constexpr ArgSpec kStageLookArgs[] = {{"id", ArgType::Text}, {"key", ArgType::Text}};
constexpr ArgSpec kStagePrefsArgs[] = {{"v", ArgType::Any}};
constexpr ArgSpec kTeamPlaceArgs[] = {
    {"dock", ArgType::Text}, {"length", ArgType::Number}, {"thick", ArgType::OptionalNumber}};
constexpr ArgSpec kTeamDragArgs[] = {{"grabX", ArgType::Number}, {"grabY", ArgType::Number}};

// The bar's commands; their bodies live with the bar, the stage and the packs.
const std::array<CommandSpec, 8> kNamedCommands{{
    {"stage_state", {}, core::TEAM_LABEL, stage_state},
    {"stage_away", kStageAwayArgs, core::TEAM_LABEL, stage_away},
    {"stage_look", kStageLookArgs, core::TEAM_LABEL, stage_look},
    {"stage_prefs", kStagePrefsArgs, core::TEAM_LABEL, stage_prefs},
    {"team_place", kTeamPlaceArgs, core::TEAM_LABEL, team_place},
    {"team_drag", kTeamDragArgs, std::nullopt, team_drag},
    {"open_apps", {}, core::TEAM_LABEL, open_apps},
    {"art_state", {}, std::nullopt, art_state},
}};

CommandResult not_now() { return std::unexpected("not now"s); }

}  // namespace

CommandResult dispatch_command(App& app, const std::string& label, const std::string& name,
                               const Json& args) {
  if (name == "stage_post") {
    auto read = read_args(name, kStagePostArgs, args);
    if (!read) return std::unexpected(read.error());
    return stage_post(app, label, (*read)["name"].get<std::string>(), (*read)["v"]);
  }
  if (auto answer = dispatch_named_command(app, label, name, args)) return std::move(*answer);
  return std::unexpected("unknown command: " + name);
}

std::optional<CommandResult> dispatch_named_command(App& app, const std::string& label,
                                                    const std::string& name, const Json& args) {
  for (const auto& command : kNamedCommands) {
    if (command.name != name) continue;
    auto read = read_args(command.name, command.args, args);
    if (!read) return std::unexpected(read.error());
    if (command.label && label != *command.label) return not_now();
    return command.body(app, CommandCall{label, *read});
  }
  return std::nullopt;
}

CommandResult stage_post(App& app, const std::string& label, const std::string& name,
                         const Json& v) {
  const bool main = label == core::MAIN_STAGE_LABEL;
  if (!main && !core::is_extra_stage_label(label)) return not_now();

  if (name == "screens") {
    if (!main) return not_now();
    if (v == "all") {
      app.stage.all_screens.exchange(true);
    } else if (v == "main") {
      app.stage.all_screens.exchange(false);
    } else {
      return std::unexpected("screens: main or all"s);
    }
    return nullptr;
  }

  // The state lock is held for the check alone.
  std::optional<std::expected<stage::StageMessage, std::string>> outcome;
  app.stage.windows.with(label, [&](stage::StageWindowState& state) {
    outcome = stage::parse_stage_message(state, name, v);
  });
  if (!outcome) return not_now();  // an extra window that is not, or no longer, open
  if (!*outcome) return std::unexpected(outcome->error());

  using namespace stage::stage_message;
  auto& message = **outcome;
  if (auto* log = std::get_if<Log>(&message)) {
    stage::append_stage_log(app, main ? log->text : label + ": " + log->text);
  } else if (auto* choose = std::get_if<Choose>(&message)) {
    apply_pet_menu_item(app, choose->item);
  } else if (std::holds_alternative<VisitTag>(message)) {
    // Dropped while an earlier visit is on its way: the bar opens at that page anyway.
    (void)bar::spawn_open_team_pet_page(app);
  }
  return nullptr;
}

}  // namespace bw::app
