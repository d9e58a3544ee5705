#include "copying/copied_sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>

#include "copying/camera_packets.h"
#include "copying/container_takes_sound.h"
#include "copying/sound_copy_decision.h"
#include "copying/sound_packets.h"
#include "output/libav_writer.h"

namespace cli::copying {

CopiedSound::CopiedSound(std::unique_ptr<SoundPackets> sound, int64_t offset)
    : sound_(std::move(sound)), offset_(offset) {}

CopiedSound::~CopiedSound() = default;

const AVCodecParameters* CopiedSound::parameters() const { return sound_->parameters(); }

namespace {

// What both copies are decided on alike: the sound's track and codec
// against the container, the codec asked for, and the output's sound.
SoundCopyFacts FactsOf(const SoundPackets& sound, const CopyRequest& request, output::Container container,
                       const VideoInfo& output) {
  SoundCopyFacts facts;
  facts.output_has_sound = output.HasAudio();
  facts.track_found = sound.found();
  if (sound.found()) {
    facts.container_takes_codec = ContainerTakesSound(container, sound.parameters());
    facts.sound_rate = sound.parameters()->sample_rate;
    facts.sound_channels = sound.parameters()->ch_layout.nb_channels;
  }
  facts.codec_asked_for = request.audio_given;
  facts.output_rate = output.audio_samples_per_second;
  facts.output_channels = output.nchannels;
  return facts;
}

}  // namespace

std::unique_ptr<CopiedSound> CopiedSound::PlanControls(const CopyRequest& request, output::Container container,
                                                       const timeline::Inputs& inputs) {
  // Only a recording of sound alone has its first sample where the control
  // starts without a picture's time to measure it from.
  if (!inputs.sound || !inputs.sound_alone) return nullptr;
  const VideoInfo& output = inputs.sound->GetVideoInfo();
  auto sound = std::make_unique<SoundPackets>(inputs.paths[2], 1);
  SoundCopyFacts facts = FactsOf(*sound, request, container, output);
  facts.clip1_starts_output = inputs.starts[2].num == 0;
  facts.output_frames = inputs.clip1->GetVideoInfo().num_frames;
  // A recording longer than the output is cut after the packet that the
  // output ends in, as clip1's sound is; a shorter one would end early.
  const int64_t output_samples = output.AudioSamplesFromFrames(facts.output_frames);
  facts.clip1_frames = inputs.control_file_samples >= output_samples ? facts.output_frames : 0;
  facts.sound_as_stored = inputs.sound_as_stored;
  if (!SoundCanBeCopied(facts)) return nullptr;
  // The first sample is the output's time 0.
  const int64_t offset = sound->first_sample();
  return std::unique_ptr<CopiedSound>(new CopiedSound(std::move(sound), offset));
}

std::unique_ptr<CopiedSound> CopiedSound::Plan(const CopyRequest& request, output::Container container,
                                               const timeline::Inputs& inputs, const CameraPackets& clip1) {
  if (inputs.sound_of_control) return PlanControls(request, container, inputs);
  const VideoInfo& output = inputs.clip1->GetVideoInfo();
  // The first picture's time is read from clip1's video packets, which a
  // render that never shows clip1 does not read.
  if (!output.HasAudio() || clip1.packets().empty()) return nullptr;
  auto sound = std::make_unique<SoundPackets>(inputs.paths[0], request.inputs.audio_track);
  int64_t first_picture = clip1.packets().front().pts;
  for (const CameraPacket& packet : clip1.packets()) first_picture = std::min(first_picture, packet.pts);
  const AVRational video_base{static_cast<int>(clip1.time_base_num()), static_cast<int>(clip1.time_base_den())};
  const AVRational sound_base{static_cast<int>(sound->time_base_num()), static_cast<int>(sound->time_base_den())};
  SoundCopyFacts facts = FactsOf(*sound, request, container, output);
  facts.clip1_starts_output = inputs.starts[0].num == 0;
  facts.output_frames = output.num_frames;
  facts.clip1_frames = inputs.file_infos[0].num_frames;
  facts.sound_as_stored = inputs.clip1_sound_as_stored;
  if (sound->found())
    facts.first_sample_offset = static_cast<double>(sound->first_sample()) * av_q2d(sound_base) -
                                static_cast<double>(first_picture) * av_q2d(video_base);
  if (!SoundCanBeCopied(facts)) return nullptr;
  // Each packet keeps its distance from clip1's first picture, which is the output's time 0.
  const int64_t offset = av_rescale_q(first_picture, video_base, sound_base);
  return std::unique_ptr<CopiedSound>(new CopiedSound(std::move(sound), offset));
}

void CopiedSound::WriteBefore(output::LibavWriter& writer, int64_t frame, int64_t fps_num, int64_t fps_den) {
  const int num = static_cast<int>(sound_->time_base_num()), den = static_cast<int>(sound_->time_base_den());
  const AVRational frames{static_cast<int>(fps_den), static_cast<int>(fps_num)};
  // A packet that starts before the end goes whole: the copied sound keeps
  // the file's own length at the end, to within a packet.
  for (AVPacket* packet = sound_->next(); packet; packet = sound_->next()) {
    const int64_t start = packet->pts - offset_;
    if (av_compare_ts(start, AVRational{num, den}, frame, frames) >= 0) return;
    packet->pts = start;
    packet->dts -= offset_;
    writer.WriteAudioPacket(packet, num, den);
    sound_->Advance();
  }
}

}  // namespace cli::copying
