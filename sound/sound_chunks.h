// A file's sound track decoded straight through with libav, in chunks of
// packets on every core the process may use, and handed out frame by frame
// in order. Each chunk after the first starts decoding a few packets early
// (its pre-roll) so that the decoder's state has caught up by the chunk's
// first packet, and the chunk before it decodes a few packets past its end;
// where those overlapping frames differ, the chunk is decoded again from the
// previous chunk's decoder, so that every frame handed out equals what one
// decoder reading the whole track gives. AAC-LC chunks are also decoded a
// second time from a decoder in another random state, and those whose noise
// depends on it are decoded again in order (see OverlapFor); other AAC
// and Speex are decoded in order by one decoder. PCM is read without a
// decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/channel_choice.h"

namespace cli::sound {

struct SoundChunkOptions {
  int audio_track = 1;       // which of the file's sound tracks, from 1
  bool mix_to_mono = false;  // mix every channel down to one
  // Where mixed to mono: which channels make the one (sound/channel_choice.h).
  ChannelRequest channels;
  // Told how the channels were taken, once each SoundChunks knows (by
  // sound: before its first frame is handed out). May be empty.
  std::function<void(const ChannelChoice&)> on_channels;
  int chunk_packets = 0;     // packets per chunk; 0: a default of some seconds of sound
  int threads = 0;           // decoding threads; 0: one per core the process may use
};

// One decoded frame, as interleaved 16-bit samples.
struct SoundFrame {
  static constexpr int64_t kNoTime = INT64_MIN;
  int64_t pts = kNoTime;         // the frame's time, in the stream's ticks
  int64_t packet_pts = kNoTime;  // the time of the packet it came out of
  std::vector<int16_t> samples;
  // Every channel, interleaved, beside the mono mix: where the channels
  // are chosen by their sound, until they are.
  std::vector<int16_t> channels;
};

// Where a packet failed to decode: its time, in the stream's ticks.
struct SoundDamage {
  int64_t start = 0;
  int64_t end = 0;
};

class SoundChunks {
 public:
  // Opens the file; throws std::runtime_error naming it (and saying "has no
  // audio track" where it has none).
  SoundChunks(const std::string& path, const SoundChunkOptions& options);
  ~SoundChunks();

  int sample_rate() const;
  int channels() const;  // of the samples handed out
  // Seconds per tick of the stream's times, as a fraction.
  int64_t tick_num() const;
  int64_t tick_den() const;
  // Whether the samples are read as they are stored, without a decoder.
  bool direct() const;
  // The track's length in samples as the container states it (0 where it
  // does not, as MPEG program and transport streams do not): an estimate,
  // except for PCM.
  int64_t stated_samples() const;

  // The next frame in order, with the damage found before it; false at the
  // end of the track. Throws std::runtime_error naming the file, or
  // Interrupted.
  bool Next(SoundFrame* frame, std::vector<SoundDamage>* damage);
  // Once Next has returned false: libav's error where the track ended
  // because the file could not be read on; unset at the file's end.
  std::optional<int> read_error() const;

 private:
  // The next frame as decoded: its channels not yet taken.
  bool NextAsDecoded(SoundFrame* frame, std::vector<SoundDamage>* damage);
  // Chooses the channels (by their sound: from the first minute, held meanwhile) and tells on_channels.
  void Choose();
  // The frame's samples made of the chosen channels (of `channels` kept beside the mix; 0: none kept).
  static void Take(const ChannelChoice& choice, int channels, SoundFrame* frame);

  struct Pipeline;
  std::unique_ptr<Pipeline> pipeline_;
};

// How many times this process has begun decoding the sound of `path`
// (each SoundChunks made for it): what a test reads to see that a run
// decodes the control once.
int SoundDecodesOf(const std::string& path);

// How many packets of `path` this process's decoders have been given, each
// time one is decoded (a chunk's pre-roll and check too; counted as each
// decoder goes): what a test reads to see what a check costs.
int64_t SoundPacketsDecodedOf(const std::string& path);

}  // namespace cli::sound
