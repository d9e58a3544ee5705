// Camera files made with any of libav's encoders, for the tests of the
// command's sources: a chosen codec, pixel format and container, frames at
// chosen times (constant or variable rate), and sound of a chosen format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "generated/tone_burst_clip.h"

struct AVFrame;

namespace testing_support {

struct EncodedCamera {
  int camera = 1;  // 1 shows the blue pattern, 2 the green one
  int width = 160, height = 120;
  std::string codec = "libx264";        // a libav encoder
  std::string pixel_format = "yuv420p";  // what the encoder is given
  // Each frame's time in units of time_num / time_den seconds.
  std::vector<int64_t> frame_times;
  int time_num = 1, time_den = 25;
  int keyframe_interval = 50;
  // The encoder's own options ("x264-params", "bf", ...), set after the
  // usual ones: B-frames, open GOPs.
  std::vector<std::pair<std::string, std::string>> encoder_options;
  // The muxer's options ("movflags", "use_editlist", ...).
  std::vector<std::pair<std::string, std::string>> muxer_options;
  // Colour tags (libav's numbers; 2 is unspecified, range 0) and the display
  // matrix's rotation as av_display_rotation_get gives it (0: none).
  int range = 0, matrix = 2, primaries = 2, transfer = 2;
  double display_rotation = 0;
  // The pixels' shape (sample aspect ratio), written by the encoder into
  // the stream (x264's VUI, MPEG-2's display aspect) and by the muxer into
  // the container. 0:1: unsaid, as the encoder leaves it.
  int sample_aspect_num = 0, sample_aspect_den = 1;
  bool sample_aspect_in_stream = true;  // false: the container alone says it
  // Interlaced pictures (libx264 and mpeg2video, 8-bit formats): AVFieldOrder
  // 2 (top field first) or 3 (bottom first), coded as fields and said so in
  // the stream; the bottom field's luma is dark, so that a picture mixed from
  // both fields shows. 0: progressive, as the encoder makes it.
  int field_order = 0;
  // The file's timecode ("10:00:00:00"), as the video stream's "timecode"
  // tag: the MOV muxer writes it as a timecode track. Empty: none.
  std::string timecode;
  // Sound: none when audio_codec is empty. The speech is a steady tone
  // when no segments are given; it lasts as long as the video.
  std::string audio_codec = "flac";  // flac, pcm_s16le, pcm_s24le, libopus, aac
  int sample_rate = 48000;
  int channels = 1;
  // 24: the encoder is given 32-bit samples holding 24 bits, the low 8 of
  // them a ripple of their own, so that a 16-bit path loses it (FLAC is
  // told 24 bits); 16: the speech's 16-bit samples as they are.
  int audio_bits = 16;
  std::vector<generated::Segment> speech;
  // A second sound track with this speech, when given.
  std::vector<generated::Segment> second_speech;
  // When the sound starts, in seconds after the first frame (negative: before).
  double audio_start = 0;
  // The camera started recording this many seconds into the speech: its
  // sound is the speech from then on.
  double speech_from = 0;
  // The sound's own samples (interleaved, 16-bit, `channels` to a frame) in
  // place of the speech where given, from speech_from on; silence after them.
  std::vector<int16_t> sound;
  // Paints frame n (from 0) into a picture of pixel_format, in place of the
  // camera's pattern, where given.
  std::function<void(int n, AVFrame* picture)> paint;
};

// Frame times 0, 1, 2 ... for `frames` frames at num/den frames per second.
EncodedCamera ConstantRate(int frames, int fps_num, int fps_den);

// Writes the camera to `path`; the container follows the extension (.mkv,
// .mp4, .webm, .mov). Throws std::runtime_error.
void WriteEncodedCamera(const std::string& path, const EncodedCamera& camera);

// The colour tags and display rotation of a file's video stream, as libav reads them.
struct StreamTags {
  int range = 0, matrix = 2, primaries = 2, transfer = 2;
  double display_rotation = 0;  // 0 without a display matrix
  bool has_display_matrix = false;
};
StreamTags TagsOf(const std::string& path);

// Garbles the MPEG-TS packets of a transport stream's sound from `from` to
// `to` seconds after its start: their 4-byte headers stay, so that the
// stream goes on, and the demuxer drops the sound it cannot read.
// `keep_packet_starts`: the TS packets that start a PES packet stay whole,
// so that some sound frames come through damaged instead. Throws
// std::runtime_error.
void GarbleTransportStreamSound(const std::string& path, double from, double to, bool keep_packet_starts = false);

// Overwrites the payload of the `nth` audio packet of a file with garbage,
// leaving the container intact: a damaged stretch of sound. Returns its time
// in seconds.
double DamageAudioPacket(const std::string& path, int nth);

}  // namespace testing_support
