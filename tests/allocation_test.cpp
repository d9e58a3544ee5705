// Allocations of the filter, counted through the process's allocator: the
// construction obtains everything, nothing is obtained later, and a refused
// allocation at any step of construction gives the filter's message and
// leaves no reference behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "tests/support/test_clips.h"

extern "C" void* __libc_malloc(size_t size);

namespace {

std::atomic<long> g_allocations{0};
std::atomic<long> g_fail_at{0};  // refuse the allocation with this number (counted from 1); 0: none

}  // namespace

extern "C" void* malloc(size_t size) {
  const long number = ++g_allocations;
  if (number == g_fail_at.load()) return nullptr;
  return __libc_malloc(size);
}

namespace {

using testing_support::ObservedClip;
using testing_support::ClipSet;
using testing_support::Description;
using testing_support::Host;

struct Counter {
  Counter() : start(g_allocations.load()) {}
  long Count() const { return g_allocations.load() - start; }
  long start;
};

TEST(Allocations, NoneAfterConstruction) {
  Host host;
  const VideoInfo vi = Description(400);
  auto* clip1 = new ObservedClip(vi, 1);
  auto* clip2 = new ObservedClip(vi, 2);
  clip1->hand_out_one_frame();
  clip2->hand_out_one_frame();
  PClip p1(clip1), p2(clip2);
  auto* control = new ObservedClip(vi, 3);
  control->set_frame_levels(testing_support::LevelsWithPointsAt100And300());
  PClip pc(control);
  PClip filter = host.Varnello(p1, p2, pc, {{"psec", 0.12f}, {"switchat", 0}});
  int16_t samples[256];
  Counter counter;
  filter->GetAudio(samples, 0, 256, &host.env);  // runs the scan
  for (int n = 0; n < 400; ++n) filter->GetFrame(n, &host.env);
  for (int n = 399; n >= 0; n -= 7) filter->GetFrame(n, &host.env);
  filter->GetAudio(samples, 48000, 256, &host.env);
  EXPECT_EQ(counter.Count(), 0);
  EXPECT_EQ(filter->GetFrame(150, &host.env)->tag().source, 2);
}

TEST(Allocations, EachRefusedStepOfTheModuleRaisesTheBufferMessage) {
  Host host;
  ClipSet clips(Description(100), {});
  const ApplyFunc create = host.env.Find("Varnello")->apply;
  const AVSValue elements[] = {clips.p1, clips.p2, clips.pc, AVSValue(), AVSValue(), AVSValue()};
  const AVSValue args(elements, 6);

  long allocations;
  {
    Counter counter;
    AVSValue filter = create(args, nullptr, &host.env);
    allocations = counter.Count();
  }
  // The module's own come first: the filter object, its audio buffer, its
  // switch list and the clip that probes the host; the host's own for the
  // probe's call follow.
  constexpr long kModuleAllocations = 4;
  ASSERT_GT(allocations, kModuleAllocations);
  for (long step = 1; step <= allocations; ++step) {
    SCOPED_TRACE(step);
    std::string error;
    g_fail_at = g_allocations.load() + step;
    try {
      AVSValue filter = create(args, nullptr, &host.env);
      EXPECT_TRUE(filter.IsClip());
    } catch (const frameserver::HostError& e) {
      error = e.what();
    }
    g_fail_at = 0;
    // A probe call that the host cannot make counts as a host that keeps
    // the contract: the call itself still succeeds.
    EXPECT_EQ(error, step <= kModuleAllocations ? "Varnello:could not create  buffer" : "");
    EXPECT_EQ(clips.clip1->references(), 2);  // the array's and the set's
    EXPECT_EQ(clips.clip2->references(), 2);
    EXPECT_EQ(clips.control->references(), 2);
  }
}

}  // namespace
