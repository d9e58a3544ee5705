// What the check for AAC's noise substitution costs: each chunk decoded
// apart once, and where the chunks draw noise, most of them only by the
// in-order decoder that decodes them anyway. Every sample stays that of one
// decoder reading the track through (control_sound_test proves it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sound/sound_chunks.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::MediaFolder;

struct CostCase {
  const char* name;
  const char* sound;  // ffmpeg's input for 20 s of stereo
  const char* pns;    // the native AAC encoder's noise substitution
  double most;        // packets decoded per packet of the track, at most
};
void PrintTo(const CostCase& c, std::ostream* os) { *os << c.name; }

class NoiseCheckCost : public ::testing::TestWithParam<CostCase> {};

// Chunks of 23 packets carry 16 of pre-roll and 16 of check each: decoded
// apart once, a chunk is 55/23 of its packets (and two primers); twice,
// 110/23. Where every chunk draws noise, the in-order decoder's one pass
// and the chunks decoded apart before and between the checks that find it.
TEST_P(NoiseCheckCost, PacketsDecodedPerPacket) {
  const CostCase& c = GetParam();
  MediaFolder media;
  const std::string path = media.Path("sound.m4a");
  const std::string ffmpeg = std::string("ffmpeg -nostdin -v error -y -f lavfi -i ") + c.sound +
                             " -ac 2 -c:a aac -aac_pns " + c.pns + " -b:a 64k " + path;
  ASSERT_EQ(std::system(ffmpeg.c_str()), 0) << ffmpeg;
  cli::sound::SoundChunkOptions options;
  options.mix_to_mono = true;
  options.threads = 4;
  options.chunk_packets = 23;
  const int64_t before = cli::sound::SoundPacketsDecodedOf(path);
  int64_t samples = 0;
  {
    cli::sound::SoundChunks chunks(path, options);
    cli::sound::SoundFrame frame;
    std::vector<cli::sound::SoundDamage> damage;
    while (chunks.Next(&frame, &damage)) samples += static_cast<int64_t>(frame.samples.size());
  }
  const double packets = static_cast<double>(samples) / 1024;
  ASSERT_GT(packets, 400);
  const double decoded = static_cast<double>(cli::sound::SoundPacketsDecodedOf(path) - before);
  EXPECT_LT(decoded / packets, c.most);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, NoiseCheckCost,
    ::testing::Values(CostCase{"noise_in_every_chunk", "anoisesrc=c=pink:a=0.5:r=48000:d=20", "1", 2.8},
                      CostCase{"no_noise_substitution", "anoisesrc=c=pink:a=0.5:r=48000:d=20", "0", 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
