/*
 * Checks the slot that holds one pending design pick and can end a waiting thread's wait. A newer
 * pick replaces the held one, begin_step shows it without removing it, and take_if removes it only
 * when its test says yes. The wake flag outlives a put made before the wait and lasts until
 * begin_step.
 */
#include "packs/design_pick.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace bw::packs {
namespace {

using namespace std::chrono_literals;

const PendingDesignPick kPug{"dog-pug", "tan", "stage:dog-pug:design-1"};
const PendingDesignPick kPugBlack{"dog-pug", "black", "stage:dog-pug:design-2"};

TEST(DesignPickSlot, HoldsOnePickANewerOneReplaces) {
  DesignPickSlot slot;
  EXPECT_FALSE(slot.begin_step());
  slot.put(kPug);
  slot.put(kPugBlack);
  EXPECT_EQ(slot.begin_step(), kPugBlack);
  EXPECT_EQ(slot.begin_step(), kPugBlack) << "reading does not take it";
  EXPECT_FALSE(slot.take_if([](const PendingDesignPick&) { return false; }));
  EXPECT_EQ(slot.take_if([](const PendingDesignPick& p) { return p.design == "black"; }),
            kPugBlack);
  EXPECT_FALSE(slot.begin_step());
  EXPECT_FALSE(slot.take_if([](const PendingDesignPick&) { return true; }));
}

TEST(DesignPickSlot, APickMadeBeforeTheWaitIsNotLost) {
  DesignPickSlot slot;
  slot.put(kPug);
  // The limit of an hour is far beyond the 30 s check, so a wait that ends in time was woken by
  // the put and did not run out.
  auto waited = std::async(std::launch::async, [&] { slot.wait(1h); });
  EXPECT_EQ(waited.wait_for(30s), std::future_status::ready);
  // begin_step clears the wake flag: the next wait waits.
  slot.begin_step();
  auto second = std::async(std::launch::async, [&] { slot.wait(1h); });
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
  slot.put(kPugBlack);
  EXPECT_EQ(second.wait_for(30s), std::future_status::ready);
}

TEST(DesignPickSlot, WaitEndsAfterItsTimeout) {
  DesignPickSlot slot;
  auto start = std::chrono::steady_clock::now();
  slot.wait(20ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

}  // namespace
}  // namespace bw::packs
