// Combinations of container, encoders and input that libav would refuse
// with a vague error, found before anything is opened and said plainly.
#pragma once

#include <string>

#include "output/media_writer.h"

namespace cli::output {

// Settings that can never go together (FFV1 in MP4): std::invalid_argument.
void CheckWriterSettings(Container container, const WriterSettings& settings);

// --audio `audio_codec`, given, where the container takes no choice of
// sound (MP4 and MOV carry AAC, WebM Opus, NUT PCM, YUV4MPEG2 none), which
// would be ignored: std::invalid_argument saying what the container carries.
void CheckAudioChoice(Container container, const std::string& audio_codec);

// An input that the chosen encoders cannot take (x264 at an odd size, AAC at
// 384 kHz): std::runtime_error naming `output`.
void CheckWriterInput(const std::string& output, Container container, const VideoInfo& vi,
                      const WriterSettings& settings);

// The settings as the container takes them: WebM is always VP9.
WriterSettings SettingsFor(Container container, WriterSettings settings);

// The significant bits of vi's samples as the writer takes them: 16 for
// 16-bit samples; for 32-bit samples settings.sample_bits where it is above
// 16, else 32.
int SampleBitsOf(const VideoInfo& vi, const WriterSettings& settings);

// The libav encoders that the settings choose; PCM follows settings.sample_bits
// (and settings.keep_pcm).
const char* VideoEncoderName(const WriterSettings& settings);
const char* AudioEncoderName(Container container, const WriterSettings& settings);

}  // namespace cli::output
