// The smart render copies clip1's sound packets only where the output's
// sound is clip1's file's sound unchanged; any one fact against it, and the
// sound is encoded as before.
#include "copying/sound_copy_decision.h"

#include <gtest/gtest.h>

namespace {

using cli::copying::SoundCopyFacts;

// clip1's AAC at 48 kHz stereo, covering a 250-frame output from its start, into MP4.
SoundCopyFacts Copyable() {
  // codec_asked_for is not set here, so the all_facts_hold case also relies on its default value
  // not preventing a copy.
  SoundCopyFacts facts;
  facts.output_has_sound = true;
  facts.track_found = true;
  facts.clip1_starts_output = true;
  // Both counts must stay equal here: the cases set output_frames alone to 249 or 251, and one
  // frame either way is enough to refuse the copy.
  facts.output_frames = facts.clip1_frames = 250;
  facts.sound_as_stored = true;
  // In seconds, and signed: the cases still copy at 0.0009 and -0.0009 but refuse at -0.002 and
  // 0.2.
  facts.first_sample_offset = 0;
  facts.container_takes_codec = true;
  facts.sound_rate = facts.output_rate = 48000;
  facts.sound_channels = facts.output_channels = 2;
  return facts;
}

// One row of the table: change edits a copyable set of facts in place. It is a plain function
// pointer, so the lambdas given for it cannot capture anything.
struct DecisionCase {
  const char* name;
  void (*change)(SoundCopyFacts&);
  bool copied;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class SoundCopyDecision : public ::testing::TestWithParam<DecisionCase> {};

// Each case starts from a fresh Copyable() and alters at most one fact, so a refusal can be put
// down to that fact alone.
TEST_P(SoundCopyDecision, CopiesOnlyTheSoundThatNeedsNoChange) {
  SoundCopyFacts facts = Copyable();
  GetParam().change(facts);
  EXPECT_EQ(cli::copying::SoundCanBeCopied(facts), GetParam().copied);
}

INSTANTIATE_TEST_SUITE_P(
    Facts, SoundCopyDecision,
    ::testing::Values(
        DecisionCase{"all_facts_hold", [](SoundCopyFacts&) {}, true},
        DecisionCase{"output_without_sound", [](SoundCopyFacts& f) { f.output_has_sound = false; }, false},
        DecisionCase{"track_not_in_the_file", [](SoundCopyFacts& f) { f.track_found = false; }, false},
        DecisionCase{"clip1_moved_by_offset_or_trim", [](SoundCopyFacts& f) { f.clip1_starts_output = false; }, false},
        DecisionCase{"output_shorter_than_clip1", [](SoundCopyFacts& f) { f.output_frames = 249; }, false},
        DecisionCase{"output_longer_than_clip1", [](SoundCopyFacts& f) { f.output_frames = 251; }, false},
        DecisionCase{"sound_with_gaps_or_damage", [](SoundCopyFacts& f) { f.sound_as_stored = false; }, false},
        DecisionCase{"sound_starts_within_a_millisecond", [](SoundCopyFacts& f) { f.first_sample_offset = 0.0009; },
                     true},
        DecisionCase{"sound_starts_before_within_a_millisecond",
                     [](SoundCopyFacts& f) { f.first_sample_offset = -0.0009; }, true},
        DecisionCase{"sound_starts_0.2_s_late", [](SoundCopyFacts& f) { f.first_sample_offset = 0.2; }, false},
        DecisionCase{"sound_starts_2_ms_early", [](SoundCopyFacts& f) { f.first_sample_offset = -0.002; }, false},
        DecisionCase{"container_refuses_the_codec", [](SoundCopyFacts& f) { f.container_takes_codec = false; }, false},
        DecisionCase{"audio_codec_asked_for", [](SoundCopyFacts& f) { f.codec_asked_for = true; }, false},
        DecisionCase{"other_rate", [](SoundCopyFacts& f) { f.sound_rate = 44100; }, false},
        DecisionCase{"other_channels", [](SoundCopyFacts& f) { f.sound_channels = 1; }, false}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in these names, so
      // sound_starts_0.2_s_late becomes sound_starts_0_2_s_late. Names must still differ after the
      // replacement.
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

}  // namespace
