// Which containers take a sound stream copied as it is: libavformat's tags,
// and its muxers' own refusals of codecs that have a tag.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "copying/container_takes_sound.h"

namespace {

struct TakesCase {
  const char* name;
  cli::output::Container container;
  AVCodecID codec;
  bool taken;
};
void PrintTo(const TakesCase& c, std::ostream* os) { *os << c.name; }

class ContainerTakesSound : public ::testing::TestWithParam<TakesCase> {};

TEST_P(ContainerTakesSound, AsTheMuxerTakesIt) {
  const TakesCase& c = GetParam();
  AVCodecParameters* sound = avcodec_parameters_alloc();
  ASSERT_NE(sound, nullptr);
  sound->codec_type = AVMEDIA_TYPE_AUDIO;
  sound->codec_id = c.codec;
  sound->sample_rate = 48000;
  av_channel_layout_default(&sound->ch_layout, 2);
  sound->frame_size = 1024;
  EXPECT_EQ(cli::copying::ContainerTakesSound(c.container, sound), c.taken);
  avcodec_parameters_free(&sound);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ContainerTakesSound,
    ::testing::Values(TakesCase{"aac_into_mp4", cli::output::Container::kMp4, AV_CODEC_ID_AAC, true},
                      TakesCase{"aac_into_mkv", cli::output::Container::kMatroska, AV_CODEC_ID_AAC, true},
                      TakesCase{"pcm_into_mov", cli::output::Container::kMov, AV_CODEC_ID_PCM_S16LE, true},
                      TakesCase{"pcm_into_mkv", cli::output::Container::kMatroska, AV_CODEC_ID_PCM_S16LE, true},
                      // No tag in MP4.
                      TakesCase{"pcm_into_mp4", cli::output::Container::kMp4, AV_CODEC_ID_PCM_S16LE, false},
                      // A tag, but experimental to the muxer.
                      TakesCase{"flac_into_mp4", cli::output::Container::kMp4, AV_CODEC_ID_FLAC, false},
                      TakesCase{"truehd_into_mp4", cli::output::Container::kMp4, AV_CODEC_ID_TRUEHD, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
