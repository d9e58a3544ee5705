/*
 * Turns a container and the writer's settings into libav encoder names, and throws where an
 * encoder is absent, the container cannot hold its codec, or the clip does not fit it. The
 * settings can be judged without a clip; the input checks also need its VideoInfo. Both first pass
 * the settings through SettingsFor, because the encoder names are read from the adjusted copy.
 * YUV4MPEG2 uses no encoder, so both return at once for it. The checks keep no state and write
 * nothing.
 */
#include "output/writer_checks.h"

#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace cli::output {
namespace {

// Never returns null, so callers use the result unchecked. A missing encoder is a runtime_error,
// not an invalid_argument: it depends on how FFmpeg was built, not on what was asked.
const AVCodec* Encoder(const char* name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) throw std::runtime_error(std::string("this FFmpeg has no ") + name + " encoder");
  return codec;
}

void CheckStorable(Container container, const AVCodec* codec) {
  const AVOutputFormat* format = av_guess_format(LibavFormatName(container), nullptr, nullptr);
  // The query gives 1 for storable, 0 for not and a negative value where the muxer cannot tell, so
  // the last is refused too. If libav knows no such format, the check is skipped.
  if (format && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) != 1)
    throw std::invalid_argument(std::string(codec->name) + " cannot be stored in " + ExtensionOf(container) +
                                (container == Container::kMatroska ? "" : ": use .mkv"));
}

// x264's own names; it refuses any other with a line of its own on stderr.
constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                    "medium",    "slow",      "slower",   "veryslow", "placebo"};

// The match is exact, case included. The list for the message grows during the search and is
// dropped on a match; only a failed search has gone through all of kPresets.
void CheckPreset(const std::string& preset) {
  std::string known;
  for (const char* name : kPresets) {
    if (preset == name) return;
    known += (known.empty() ? "" : ", ") + std::string(name);
  }
  throw std::invalid_argument("--preset " + preset + ": x264 knows " + known);
}

// The list ends at a zero, as libav's do: {44100, 48000, 0} gives "44100, 48000". It must not be
// null.
std::string RatesOf(const int* rates) {
  std::string list;
  for (const int* rate = rates; *rate; ++rate) list += (list.empty() ? "" : ", ") + std::to_string(*rate);
  return list;
}

void CheckAudio(const std::string& output, const AVCodec* codec, const VideoInfo& vi) {
  if (vi.sample_type != SAMPLE_INT16 && vi.sample_type != SAMPLE_INT32)
    throw std::runtime_error(output + ": audio must be 16- or 32-bit integer samples to be written");
  // Opus is given 48 kHz by the writer's resampler where the sound has another rate.
  const int* rates = codec->id == AV_CODEC_ID_OPUS ? nullptr : codec->supported_samplerates;
  // A null list means the encoder names no limit, so any rate passes, as it does for Opus.
  if (rates) {
    bool found = false;
    for (const int* rate = rates; *rate; ++rate) found = found || *rate == vi.audio_samples_per_second;
    if (!found)
      throw std::runtime_error(output + ": the " + codec->name + " encoder cannot take audio at " +
                               std::to_string(vi.audio_samples_per_second) + " Hz (it takes " + RatesOf(rates) + ")");
  }
  // This list ends at an entry with no channels. Only the count is compared, not which speakers
  // they are: six channels pass if any six-channel layout is listed.
  if (const AVChannelLayout* layouts = codec->ch_layouts) {
    bool found = false;
    for (const AVChannelLayout* layout = layouts; layout->nb_channels; ++layout)
      found = found || layout->nb_channels == vi.nchannels;
    if (!found)
      throw std::runtime_error(output + ": the " + codec->name + " encoder cannot take " +
                               std::to_string(vi.nchannels) + " audio channels");
  }
}

}  // namespace

// Works on its own copy, so the caller's settings stay as asked. Without this step, WebM with any
// codec but ffv1 or vp9 would be given libx264 by VideoEncoderName.
WriterSettings SettingsFor(Container container, WriterSettings settings) {
  if (container == Container::kWebm) settings.video_codec = "vp9";
  return settings;
}

int SampleBitsOf(const VideoInfo& vi, const WriterSettings& settings) {
  // The clip's type outranks the setting: a 16-bit clip gives 16 even with sample_bits at 24. For
  // 32-bit samples 24 stays 24, while 16 or 40 gives 32.
  if (vi.sample_type != SAMPLE_INT32) return 16;
  return settings.sample_bits > 16 && settings.sample_bits <= 32 ? settings.sample_bits : 32;
}

const char* VideoEncoderName(const WriterSettings& settings) {
  if (settings.video_codec == "ffv1") return "ffv1";
  if (settings.video_codec == "vp9") return "libvpx-vp9";
  // Any other codec name ends here too, without an error.
  return "libx264";
}

const char* AudioEncoderName(Container container, const WriterSettings& settings) {
  // The width is rounded up to the next PCM size: 20 bits take pcm_s24le, 25 take pcm_s32le.
  const char* pcm = settings.sample_bits > 24 ? "pcm_s32le" : settings.sample_bits > 16 ? "pcm_s24le" : "pcm_s16le";
  // Must come before the AAC line, which would otherwise claim MOV. For MP4 keep_pcm has no effect
  // and AAC is used.
  if (settings.keep_pcm && (container == Container::kMatroska || container == Container::kMov)) return pcm;
  if (container == Container::kMp4 || container == Container::kMov) return "aac";
  if (container == Container::kWebm) return "libopus";
  if (container == Container::kNut) return pcm;  // FLAC in NUT is not read back by every demuxer
  return settings.audio_codec == "pcm" ? pcm : "flac";
}

// No clip is known yet, so the PCM width follows sample_bits as given; CheckWriterInput settles it
// from the samples. The preset matters to x264 alone and is not looked at for other encoders.
void CheckWriterSettings(Container container, const WriterSettings& asked) {
  if (container == Container::kY4m) return;
  const WriterSettings settings = SettingsFor(container, asked);
  if (std::string(VideoEncoderName(settings)) == "libx264") CheckPreset(settings.preset);
  CheckStorable(container, Encoder(VideoEncoderName(settings)));
  CheckStorable(container, Encoder(AudioEncoderName(container, settings)));
}

void CheckAudioChoice(Container container, const std::string& audio_codec) {
  // Matroska is the container with a choice, so the name passes here whatever it is.
  if (container == Container::kMatroska) return;
  const std::string asked = "--audio " + audio_codec + ": ";
  const std::string otherwise = "; --audio is for .mkv";
  if (container == Container::kY4m) throw std::invalid_argument(asked + "YUV4MPEG2 carries no sound" + otherwise);
  if (container == Container::kNut) {
    if (audio_codec == "pcm") return;  // what NUT is written with
    throw std::invalid_argument(asked + "NUT carries PCM sound" + otherwise);
  }
  // Only WebM, MP4 and MOV are left at this point.
  const std::string carried = container == Container::kWebm ? "Opus" : "AAC";
  throw std::invalid_argument(asked + ExtensionOf(container) + " carries " + carried + " sound" + otherwise);
}

void CheckWriterInput(const std::string& output, Container container, const VideoInfo& vi,
                      const WriterSettings& asked) {
  if (container == Container::kY4m) return;
  WriterSettings settings = SettingsFor(container, asked);
  // Has to be set before AudioEncoderName is called below, which picks the PCM encoder by it.
  settings.sample_bits = SampleBitsOf(vi, settings);
  if (vi.width < 1 || vi.height < 1) throw std::runtime_error(output + ": the clip has no picture to write");
  if (std::string(VideoEncoderName(settings)) == "libx264") {
    // x264 subsamples chroma in whole pairs of pixels: 4:2:0 needs both sides
    // even, 4:2:2 (YUY2) the width; RGB is written as 4:4:4. Frames handed
    // through in a format of their own are encoded in it.
    const bool planar = vi.IsColorSpace(CS_YV12) || vi.IsColorSpace(CS_I420);
    // Null both when frames are in vi's pixel type and when libav does not know the format; the
    // pixel type then decides.
    const AVPixFmtDescriptor* native = settings.native_format.handed_through()
                                           ? av_pix_fmt_desc_get(AVPixelFormat(settings.native_format.libav_format()))
                                           : nullptr;
    // The descriptor holds shifts: 4:2:0 has 1 and 1, 4:2:2 has 1 and 0, 4:4:4 has 0 and 0. So
    // 1920x1081 passes as YUY2 but not as YV12.
    const bool halves_width = native ? native->log2_chroma_w > 0 : planar || vi.IsColorSpace(CS_YUY2);
    const bool halves_height = native ? native->log2_chroma_h > 0 : planar;
    const bool odd_width = halves_width && vi.width % 2 != 0;
    const bool odd_height = halves_height && vi.height % 2 != 0;
    if (odd_width || odd_height)
      throw std::runtime_error(output + ": x264 cannot encode " + std::to_string(vi.width) + "x" +
                               std::to_string(vi.height) + " in this pixel type (" +
                               (halves_height ? "width and height" : "the width") +
                               " must be even); use --codec ffv1 or .y4m");
    // Interlaced, x264 codes each field apart: a field's height is half the
    // picture's, under the same rule.
    const int field_rows = halves_height ? 4 : 2;
    // At 4:2:0 a height of 1082 is even, yet each field would have 541 rows, which cannot be
    // halved for chroma; 1080 gives 540 and passes.
    if (probe::IsInterlaced(settings.tags.field_order) && vi.height % field_rows != 0)
      throw std::runtime_error(output + ": x264 cannot encode " + std::to_string(vi.width) + "x" +
                               std::to_string(vi.height) + " interlaced in this pixel type (the height must be " +
                               "divisible by " + std::to_string(field_rows) + "); use --codec ffv1 or .y4m");
  }
  // Reached for every video encoder, since the size rules above are x264's alone.
  if (vi.HasAudio()) CheckAudio(output, Encoder(AudioEncoderName(container, settings)), vi);
}

}  // namespace cli::output
