// The control's sound kept once decoded costs what it holds, never more
// than its limit: a sound past the limit, stated so or found so as it is
// decoded, is read again from the file for each pass instead, sample for
// sample as the first pass gave it, except that a pass that starts over
// within what is kept (the scan after the start was checked) reads that
// from memory and decodes on from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/sound_chunks.h"
#include "sound/sound_reader.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::MediaFolder;

constexpr int64_t kSamples = 4 * 48000;  // the fixtures' four seconds, mono

struct KeptCase {
  const char* name;
  const char* file;     // control.wav states its length exactly; control.ts states none
  int64_t kept_values;  // the reader's limit
  int decodes;          // 1: the passes after the first read from memory
};
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class KeptSound : public ::testing::TestWithParam<KeptCase> {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    testing_support::WriteSpeechWav(media->Path("control.wav"), testing_support::kTwoPauseSpeech, 4);
    testing_support::EncodedCamera camera = testing_support::ConstantRate(100, 25, 1);
    camera.width = 64;
    camera.height = 48;
    camera.audio_codec = "ac3";
    camera.speech = testing_support::kTwoPauseSpeech;
    testing_support::WriteEncodedCamera(media->Path("control.ts"), camera);
  }
  static void TearDownTestSuite() { delete media; }
  static MediaFolder* media;
};
MediaFolder* KeptSound::media = nullptr;

cli::sound::SoundReaderOptions ControlOptions(bool keep, int64_t kept_values) {
  cli::sound::SoundReaderOptions options;
  options.chunks.mix_to_mono = true;
  options.keep_decoded = keep;
  options.kept_values = kept_values;
  return options;
}

TEST_P(KeptSound, CostsNoMoreThanItsLimitAndReadsTheSameEachPass) {
  const KeptCase& c = GetParam();
  const std::string path = media->Path(c.file);
  cli::sound::SoundReader straight(path, ControlOptions(false, 0));
  ASSERT_GE(straight.samples(), kSamples - 4800);
  const int64_t count = straight.samples() + 4800;  // and silence past the end
  std::vector<int16_t> expected(static_cast<size_t>(count));
  straight.Read(expected.data(), 0, count);

  const int before = cli::sound::SoundDecodesOf(path);
  cli::sound::SoundReader kept(path, ControlOptions(true, c.kept_values));
  EXPECT_EQ(kept.samples(), straight.samples());
  constexpr int64_t kFrame = 1920;  // a frame's sound at 25 fps, as the scan reads it
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    std::vector<int16_t> frame(kFrame);
    for (int64_t at = 0; at < count; at += kFrame) {
      kept.Read(frame.data(), at, kFrame);
      for (int64_t i = 0; i < kFrame && at + i < count; ++i)
        ASSERT_EQ(frame[static_cast<size_t>(i)], expected[static_cast<size_t>(at + i)]) << "sample " << at + i;
    }
  }
  EXPECT_LE(kept.kept_peak_bytes(), c.kept_values * static_cast<int64_t>(sizeof(int16_t)));
  EXPECT_EQ(cli::sound::SoundDecodesOf(path) - before, c.decodes);
}

TEST_F(KeptSound, PastItsLimitTheStartReadTwiceIsDecodedOnce) {
  const std::string path = media->Path("control.wav");
  cli::sound::SoundReader straight(path, ControlOptions(false, 0));
  std::vector<int16_t> expected(static_cast<size_t>(straight.samples()));
  straight.Read(expected.data(), 0, straight.samples());

  const int before = cli::sound::SoundDecodesOf(path);
  constexpr int64_t kLimit = kSamples / 2;
  cli::sound::SoundReader kept(path, ControlOptions(true, kLimit));
  std::vector<int16_t> got(expected.size());
  constexpr int64_t kFrame = 1920;                // a frame's sound at 25 fps, as the scan reads it
  for (int64_t at = 0; at < 48000; at += kFrame)  // the first second, as the start is checked by the sound
    kept.Read(got.data() + at, at, kFrame);
  for (int pass = 0; pass < 2; ++pass) {  // then the scans
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    std::fill(got.begin(), got.end(), int16_t{-1});
    for (int64_t at = 0; at < straight.samples(); at += kFrame)
      kept.Read(got.data() + at, at, std::min(kFrame, straight.samples() - at));
    EXPECT_EQ(got, expected);
    // The first scan after the start decodes nothing again; the one after it, past the limit, does.
    EXPECT_EQ(cli::sound::SoundDecodesOf(path) - before, pass + 1);
  }
  EXPECT_LE(kept.kept_peak_bytes(), kLimit * static_cast<int64_t>(sizeof(int16_t)));
  EXPECT_GT(kept.kept_peak_bytes(), 48000 * static_cast<int64_t>(sizeof(int16_t)));
}

INSTANTIATE_TEST_SUITE_P(Limits, KeptSound,
                         ::testing::Values(KeptCase{"wav_within_its_limit", "control.wav", 2 * kSamples, 1},
                                           KeptCase{"wav_stated_past_its_limit", "control.wav", kSamples / 2, 2},
                                           KeptCase{"ts_counted_past_its_limit", "control.ts", kSamples / 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
