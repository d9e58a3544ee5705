// Frames whose planes another object holds: the frame keeps that object alive
// exactly as long as some reference to the frame lives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frameserver/frames.h"

namespace {

TEST(BorrowedFrame, KeepsItsOwnerUntilTheLastReference) {
  // The block holds 64 * 4 = 256 bytes for plane 0 and 32 * 2 = 64 for each of the other two, 384
  // in all, so the planes start at offsets 0, 256 and 320.
  auto pixels = std::make_shared<std::vector<uint8_t>>(64 * 4 + 32 * 2 * 2, 7);
  std::weak_ptr<std::vector<uint8_t>> watched = pixels;
  uint8_t* base = pixels->data();
  const std::vector<frameserver::PlaneLayout> layouts = {{4, 4, 64}, {2, 2, 32}, {2, 2, 32}};
  PVideoFrame first =
      VideoFrame::Borrowing({1, 5}, layouts, {base, base + 256, base + 320}, pixels, frameserver::HandedFormat(64));
  // Once the test's own pointer and then first are given up, second is the only thing left that
  // can keep the block alive.
  pixels.reset();
  PVideoFrame second = first;
  first = PVideoFrame();
  ASSERT_FALSE(watched.expired());
  EXPECT_EQ(second->data(2), base + 320);
  EXPECT_EQ(second->layout(1).pitch, 32);
  EXPECT_EQ(second->plane_count(), 3);
  EXPECT_EQ(second->native_format(), frameserver::HandedFormat(64));
  EXPECT_FALSE(second->contiguous());
  EXPECT_EQ(second->tag().number, 5);
  second = PVideoFrame();
  EXPECT_TRUE(watched.expired());
}

TEST(BorrowedFrame, OwnFramesAreContiguousInTheClipsFormat) {
  VideoInfo vi{};
  vi.width = 6;
  vi.height = 4;
  vi.pixel_type = CS_YV12;
  PVideoFrame frame = VideoFrame::New(vi, {0, 0});
  EXPECT_TRUE(frame->contiguous());
  EXPECT_EQ(frame->native_format(), frameserver::HandedFormat());
  // Contiguous here means that plane 1 starts right where plane 0's rows, pitch included, end.
  EXPECT_EQ(frame->data(1), frame->data(0) + frame->layout(0).pitch * frame->layout(0).height);
}

}  // namespace
