// The windows the program opens, by label: the stage windows (the main screen's first, then
// one per further screen) and the bar.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace bw::core {

inline constexpr std::string_view MAIN_STAGE_LABEL = "stage";
inline constexpr std::array<std::string_view, 3> EXTRA_STAGE_LABELS = {"stage-1", "stage-2",
                                                                       "stage-3"};
// Index 0 is the primary screen's window, index k (1 to 3) the one on the k-th further screen.
inline constexpr std::array<std::string_view, 4> STAGE_LABELS = {"stage", "stage-1", "stage-2",
                                                                 "stage-3"};
inline constexpr std::string_view TEAM_LABEL = "team";

inline bool is_extra_stage_label(std::string_view label) {
  return std::ranges::find(EXTRA_STAGE_LABELS, label) != EXTRA_STAGE_LABELS.end();
}

}  // namespace bw::core
