// The state files a user (or anything else) may have written: away.json and stay-off.json.
// Both are read leniently; whatever they give must still keep their rules.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "pets/roster.h"
#include "stage/cast.h"
#include "stage/stay_off.h"
#include "util/json.h"

namespace {

using namespace bw;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Only roster ids, each once.
  std::set<std::string> seen;
  for (const std::string& id : stage::parse_away_list(text)) {
    check(pets::find_roster_pet(id) != nullptr);
    check(seen.insert(id).second);
  }
  (void)stage::away_list_json(stage::parse_away_list(text));

  if (auto json = util::parse_json(text)) {
    const stage::StayOff prefs = stage::parse_stay_off(*json);
    check(prefs.apps.size() <= stage::kMaxStayOffApps);
    // What is written back reads back the same.
    check(stage::parse_stay_off(stage::stay_off_json(prefs)) == prefs);
  }
  return 0;
}
