// Messages from pages over the page bridge: read, admitted against the access list by the
// window they arrived on, and carried out. The first byte picks the calling window and whether
// it still shows an app page; the rest is the message text. A refused message must never
// reach a handler, and every reply must be one JSON text.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/page_channel.h"
#include "util/json.h"

namespace {

using namespace bw;
using namespace bw::platform;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr const char* kLabels[] = {"stage", "team", "stage-1", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const AccessList access{
      {{"stage", {"stage_post", "art_state", "shell:listen", "shell:emit", "shell:close"}},
       {"team", {"art_state", "shell:listen"}}}};
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::set<std::string> listening;
  channel::Caller caller{kLabels[data[0] & 3], (data[0] & 4) == 0, &listening};

  (void)channel::parse_message(text);
  std::string called;
  channel::Actions actions;
  actions.command = [&](const std::string& label, const std::string& name,
                        const Json&) -> CommandResult {
    check(label == caller.label);
    check(caller.app_page && access.admits(label, name));
    called = name;
    if (name == "art_state") return Json::object();
    return std::unexpected(std::string("refused"));
  };
  actions.deliver = [&](const std::string& event, const Json& payload) {
    check(channel::valid_event_name(event));
    (void)channel::delivery_script(event, payload);
  };
  actions.close = [&] { check(caller.app_page); };
  const std::string reply = channel::handle_message(text, access, caller, actions);
  check(util::parse_json(reply).has_value());
  return 0;
}
