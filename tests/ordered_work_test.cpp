// The work the output hands to a thread of its own (the sound's encoding):
// done in the order given, all of it by Finish, and a failure raised to the
// giver with the work after it dropped.
#include "output/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace cli::output {
namespace {

TEST(OrderedWork, DoesEveryPieceInTheOrderGivenWhateverRoomIsLeft) {
  for (size_t waiting : {size_t{1}, size_t{3}, size_t{64}}) {
    std::vector<int> done;
    OrderedWork work(waiting);
    for (int i = 0; i < 200; ++i) work.Add([&done, i] { done.push_back(i); });
    work.Finish();
    ASSERT_EQ(done.size(), 200u) << waiting;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(done[static_cast<size_t>(i)], i) << waiting;
  }
}

TEST(OrderedWork, RaisesAFailureToTheGiverAndDropsTheWorkAfterIt) {
  std::atomic<int> after{0};
  OrderedWork work(4);
  work.Add([] { throw std::runtime_error("out.mkv: cannot write: No space left on device"); });
  // Raised by a later Add or by Finish, whichever comes once the piece failed.
  bool raised = false;
  try {
    for (int i = 0; i < 1000; ++i) work.Add([&after] { ++after; });
    work.Finish();
  } catch (const std::runtime_error& failure) {
    raised = true;
    EXPECT_STREQ(failure.what(), "out.mkv: cannot write: No space left on device");
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(after.load(), 0);
}

TEST(OrderedWork, StopsWithWorkStillWaiting) {
  std::atomic<int> done{0};
  {
    OrderedWork work(8);
    for (int i = 0; i < 8; ++i) work.Add([&done] { ++done; });
  }  // dropped or done, never after the work is gone
  EXPECT_LE(done.load(), 8);
}

}  // namespace
}  // namespace cli::output
