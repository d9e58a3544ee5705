// Which sound the output carries, from -c and --sound: the control's where
// it is a recording of its own or asked for, clip1's otherwise.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "timeline/output_sound.h"

namespace {

TEST(OutputSoundChoice, TheControlsWhereItIsARecordingOfItsOwnOrAskedFor) {
  const struct {
    const char* control;
    const char* sound;
    bool controls;
  } cases[] = {
      {"", "", false},        // no control: clip1's own sound is the control
      {"lav.wav", "", true},  // a recording of its own: its sound, by default
      {"lav.wav", "control", true},
      {"lav.wav", "clip1", false},
      {"cam1.mp4", "", false},  // clip1's file: clip1's sound either way
      {"cam1.mp4", "control", false},
      {"cam2.mp4", "", false},  // a camera's: only where asked
      {"cam2.mp4", "control", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " --sound " + c.sound);
    cli::timeline::InputOptions options;
    options.clip1 = "cam1.mp4";
    options.clip2 = "cam2.mp4";
    options.control = c.control;
    options.sound = c.sound;
    EXPECT_EQ(cli::timeline::OutputSoundIsControls(options), c.controls);
  }
  cli::timeline::InputOptions without;
  without.clip1 = "cam1.mp4";
  without.clip2 = "cam2.mp4";
  without.sound = "control";
  EXPECT_THROW(cli::timeline::OutputSoundIsControls(without), std::invalid_argument);
}

}  // namespace
