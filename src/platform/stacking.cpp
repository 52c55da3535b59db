/*
 * Picks two bounds from the stack, the topmost window to cover and the first managed window above
 * that, and compares the kept window's index with both. It changes nothing itself and answers with
 * one sibling to restack against.
 */
#include "platform/stacking.h"

namespace bw::platform {

std::optional<Restack> keep_above_step(std::span<const StackedWindow> stack, uint64_t own,
                                       bool over_full_screen) {
  std::optional<size_t> at;
  for (size_t i = 0; i < stack.size(); ++i)
    if (stack[i].id == own) at = i;
  if (!at) return std::nullopt;

  auto covered = [&](const StackedWindow& w) {
    return w.managed && w.id != own && (over_full_screen || !w.full_screen);
  };
  // The topmost window to cover, and the lowest full-screen window above it to stay under.
  std::optional<size_t> top;
  for (size_t i = stack.size(); i-- > 0;)
    if (covered(stack[i])) {
      top = i;
      break;
    }
  std::optional<size_t> ceiling;
  for (size_t i = top ? *top + 1 : 0; i < stack.size(); ++i)
    if (stack[i].managed && stack[i].id != own) {
      ceiling = i;
      break;
    }

  const bool above_top = !top || *at > *top;
  const bool under_ceiling = !ceiling || *at < *ceiling;
  if (above_top && under_ceiling) return std::nullopt;
  if (top) return Restack{stack[*top].id, StackMode::Over};
  // With no window to cover, above_top holds, so getting here means the ceiling exists and the
  // kept window is over it.
  return Restack{stack[*ceiling].id, StackMode::Under};
}

}  // namespace bw::platform
