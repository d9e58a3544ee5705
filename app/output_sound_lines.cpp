/*
 * Inspects a file's sound track and words the messages about where the output's sound came from
 * and how it was encoded.
 */
#include "app/output_sound_lines.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>

#include "probe/media_probe.h"
#include "timeline/output_sound.h"

namespace cli::app {

bool SoundIsLpcm(const std::string& path, int audio_track) {
  int found = 0;
  for (const probe::ProbedStream& stream : probe::ProbeMedia(path)->streams) {
    // The order of the tests matters: found goes up only for audio streams. With video, audio,
    // audio and audio_track 2, the third stream is the one examined.
    if (stream.type != AVMEDIA_TYPE_AUDIO || ++found != audio_track) continue;
    const AVCodecDescriptor* codec = avcodec_descriptor_get(AVCodecID(stream.codec_id));
    // An id without a descriptor counts as not LPCM, and so does a track number that is never
    // reached.
    return codec && std::string(codec->name).rfind("pcm_", 0) == 0;
  }
  return false;
}

std::string SoundLine(const timeline::Inputs& inputs, bool copied, const std::string& encoder) {
  const timeline::OutputSoundSource sound = timeline::OutputSoundOf(inputs);
  char offset[64];
  std::snprintf(offset, sizeof offset, " from %.3f s, ", sound.offset);
  return "sound: " + sound.source + " " + sound.path + offset + (copied ? "copied" : "encoded as " + encoder);
}

std::string LpcmTurnedNote(const std::string& sound_path, const std::string& output, const std::string& encoder) {
  const char* lossy = encoder == "aac" ? "AAC" : encoder == "libopus" ? "Opus" : nullptr;
  if (!lossy) return "";
  return "varnello: " + sound_path + ": its LPCM sound is turned into " + lossy + " in " + output +
         " (.mkv keeps it lossless)";
}

}  // namespace cli::app
