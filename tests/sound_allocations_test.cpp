// What reading a track's sound allocates once it is under way: its
// decoded frames lie in buffers reused chunk after chunk and are copied into
// the caller's frame, its packets are read into again, so that the process
// allocates a few blocks a chunk, not some for every frame. Counted through
// operator new (libav's own allocations go through malloc): this test is a
// process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "sound/sound_chunks.h"
#include "tests/support/test_media.h"

namespace {
std::atomic<long> g_news{0};
}  // namespace

// The blocks come from malloc and go back to free, as the standard ones do.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++g_news;
  if (void* block = std::malloc(size > 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using testing_support::MediaFolder;

struct AllocationCase {
  const char* name;
  const char* sound;  // ffmpeg's input for 40 s of stereo
  const char* pns;    // the native AAC encoder's noise substitution: chunks decoded again in order
  int threads;        // 1: decoded as read; 2: one decoder; 4: chunks apart, with the noise check
  bool mono;          // mixed down as libav mixes (else every channel handed out)
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class SoundAllocations : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(SoundAllocations, AreAFewAChunkNotSomeForEachFrame) {
  const AllocationCase& c = GetParam();
  MediaFolder media;
  const std::string path = media.Path("sound.m4a");
  const std::string ffmpeg = std::string("ffmpeg -nostdin -v error -y -f lavfi -i ") + c.sound +
                             " -ac 2 -c:a aac -aac_pns " + c.pns + " -b:a 96k " + path;
  ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  cli::sound::SoundChunkOptions options;
  options.mix_to_mono = c.mono;
  options.channels.kind = cli::sound::ChannelRequest::Kind::kMix;
  options.threads = c.threads;
  cli::sound::SoundChunks chunks(path, options);
  cli::sound::SoundFrame frame;
  std::vector<cli::sound::SoundDamage> damage;
  // The first seconds grow the buffers; what follows reuses them.
  int64_t frames = 0;
  while (frames < 250 && chunks.Next(&frame, &damage)) ++frames;
  ASSERT_EQ(frames, 250);
  const long before = g_news.load();
  frames = 0;
  while (chunks.Next(&frame, &damage)) ++frames;
  const long news = g_news.load() - before;
  ASSERT_GT(frames, 1500);
  EXPECT_LT(static_cast<double>(news) / static_cast<double>(frames), 0.3)
      << news << " allocations for " << frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SoundAllocations,
    ::testing::Values(AllocationCase{"noise_decoded_again_in_order", "anoisesrc=c=pink:a=0.5:r=48000:d=40", "1", 4,
                                     true},
                      AllocationCase{"tone_chunks_apart", "sine=f=440:r=48000:d=40", "0", 4, true},
                      AllocationCase{"tone_every_channel", "sine=f=440:r=48000:d=40", "0", 4, false},
                      AllocationCase{"one_decoder", "anoisesrc=c=pink:a=0.5:r=48000:d=40", "1", 2, true},
                      AllocationCase{"decoded_as_read", "sine=f=440:r=48000:d=40", "0", 1, true}),
    [](const ::testing::TestParamInfo<AllocationCase>& info) { return std::string(info.param.name); });

}  // namespace
