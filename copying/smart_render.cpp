#include "copying/smart_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "common/interrupt.h"
#include "common/progress.h"
#include "pictures/ffms_clip.h"
#include "copying/camera_packets.h"
#include "copying/container_takes_sound.h"
#include "output/lent_picture.h"
#include "output/libav_writer.h"
#include "copying/matching_encoder.h"
#include "copying/sound_copy_decision.h"
#include "copying/sound_packets.h"
#include "copying/stretch_encoder.h"

namespace cli {
namespace {

std::string SizeText(const AVCodecParameters* p) { return std::to_string(p->width) + "x" + std::to_string(p->height); }

std::string FormatText(int format) {
  const char* name = av_get_pix_fmt_name(AVPixelFormat(format));
  return name ? name : "unknown";
}

std::string CodecText(const AVCodecParameters* p) {
  const AVCodecDescriptor* codec = avcodec_descriptor_get(p->codec_id);
  return codec ? codec->name : "unknown";
}

std::string ProfileText(const AVCodecParameters* p) {
  const char* name = avcodec_profile_name(p->codec_id, p->profile);
  return name ? name : std::to_string(p->profile);
}

std::string RateText(int64_t num, int64_t den) { return std::to_string(num) + "/" + std::to_string(den); }

// Whether the packets' presentation times are FFMS2's frames': as many, and
// each at the time FFMS2 has it, to within the rounding of either clock.
bool PacketsMatchFrames(const CameraPackets& packets, const FrameTimes& times) {
  const std::vector<IndexedFrame> frames = packets.frames();
  if (frames.size() != times.starts.size() || frames.empty()) return false;
  const double base = static_cast<double>(packets.time_base_num()) / static_cast<double>(packets.time_base_den());
  const double tick = static_cast<double>(times.tick.num) / static_cast<double>(times.tick.den);
  const double tolerance = 1.5 * std::max(base, tick) + 1e-6;
  for (size_t n = 0; n < frames.size(); ++n) {
    const double ours = static_cast<double>(frames[n].pts - frames[0].pts) * base;
    const double theirs = static_cast<double>(times.starts[n]) * tick;
    if (std::fabs(ours - theirs) > tolerance) return false;
  }
  return true;
}

// A packet with `prefix` before its data, its properties kept.
void Prepend(AVPacket* packet, const std::vector<uint8_t>& prefix) {
  PacketPtr joined(av_packet_alloc());
  if (!joined || av_new_packet(joined.get(), static_cast<int>(prefix.size()) + packet->size) < 0)
    throw std::runtime_error("cannot hold a packet");
  std::copy(prefix.begin(), prefix.end(), joined->data);
  std::copy(packet->data, packet->data + packet->size, joined->data + prefix.size());
  av_packet_copy_props(joined.get(), packet);
  av_packet_unref(packet);
  av_packet_move_ref(packet, joined.get());
}

constexpr int kHevcBrokenLink = 16, kHevcCleanRandomAccess = 21;  // BLA_W_LP, CRA_NUT

// Makes the slices of an HEVC CRA picture those of a BLA picture (the
// same picture after a splice); any other picture stays as it is.
void MarkBrokenLink(AVPacket* packet, int length_size) {
  if (av_packet_make_writable(packet) < 0) throw std::runtime_error("cannot hold a packet");
  int at = 0;
  while (at + length_size <= packet->size) {
    int64_t length = 0;
    for (int i = 0; i < length_size; ++i) length = (length << 8) | packet->data[at + i];
    at += length_size;
    if (length <= 0 || length > packet->size - at) return;
    uint8_t& header = packet->data[at];
    if (((header >> 1) & 0x3f) == kHevcCleanRandomAccess)
      header = static_cast<uint8_t>((header & 0x81) | (kHevcBrokenLink << 1));
    at += static_cast<int>(length);
  }
}

}  // namespace

namespace {

// A camera's packets, read on a thread of its own: the reading goes through its whole file.
std::future<std::unique_ptr<CameraPackets>> ReadInBackground(const std::string& path) {
  return std::async(std::launch::async, [path] { return std::make_unique<CameraPackets>(path); });
}

// Whether a render into `container` with `options` may copy, whatever the cameras are.
bool MayCopy(const CopyRequest& options, Container container) {
  const bool copyable_container =
      container == Container::kMatroska || container == Container::kMp4 || container == Container::kMov;
  return options.output != "-" && copyable_container && !options.reencode;
}

}  // namespace

CameraReadings StartReadingCameras(const CopyRequest& options, Container container) {
  CameraReadings readings;
  const InputOptions& inputs = options.inputs;
  // Options that rule the copy out, as Obstacle finds them first, leave the files unread.
  if (!MayCopy(options, container) || options.writer.video_codec != "x264" || inputs.scale ||
      inputs.pixel_type_given)
    return readings;
  readings.cameras[0] = ReadInBackground(inputs.clip1);
  readings.cameras[1] = ReadInBackground(inputs.clip2);
  return readings;
}

SmartRender::SmartRender(const CopyRequest& options, Container container, const Inputs& inputs,
                         const std::vector<int>& sources, const std::vector<int>& frames, CameraReadings readings)
    : container_(container), output_(options.output) {
  // Without frames there is nothing to copy, and the full render says what it says of that.
  if (!MayCopy(options, container) || sources.empty()) return;
  const std::string obstacle = Obstacle(options, inputs, sources, frames, readings);
  if (!obstacle.empty()) {
    std::fprintf(stderr, "varnello: re-encoding every frame: %s\n", obstacle.c_str());
    return;
  }
  std::vector<CodedPicture> pictures[2];
  for (int camera = 0; camera < 2; ++camera)
    if (cameras_[camera]) pictures[camera] = cameras_[camera]->pictures();
  plan_ = PlanCopies(shown_, pictures);
  possible_ = true;
  PlanSoundCopy(options, inputs);
}

void SmartRender::PlanSoundCopy(const CopyRequest& options, const Inputs& inputs) {
  const VideoInfo& output = inputs.clip1->GetVideoInfo();
  // The first picture's time is read from clip1's video packets, which a
  // render that never shows clip1 does not read.
  if (!output.HasAudio() || !cameras_[0] || cameras_[0]->packets().empty()) return;
  auto sound = std::make_unique<SoundPackets>(inputs.paths[0], options.inputs.audio_track);
  const CameraPackets& video = *cameras_[0];
  int64_t first_picture = video.packets().front().pts;
  for (const CameraPacket& packet : video.packets()) first_picture = std::min(first_picture, packet.pts);
  const AVRational video_base{static_cast<int>(video.time_base_num()), static_cast<int>(video.time_base_den())};
  const AVRational sound_base{static_cast<int>(sound->time_base_num()), static_cast<int>(sound->time_base_den())};
  SoundCopyFacts facts;
  facts.output_has_sound = true;
  facts.track_found = sound->found();
  facts.clip1_starts_output = inputs.starts[0].num == 0;
  facts.output_frames = output.num_frames;
  facts.clip1_frames = inputs.file_infos[0].num_frames;
  facts.sound_as_stored = inputs.clip1_sound_as_stored;
  if (sound->found()) {
    facts.first_sample_offset = static_cast<double>(sound->first_sample()) * av_q2d(sound_base) -
                                static_cast<double>(first_picture) * av_q2d(video_base);
    facts.container_takes_codec = ContainerTakesSound(container_, sound->parameters());
    facts.sound_rate = sound->parameters()->sample_rate;
    facts.sound_channels = sound->parameters()->ch_layout.nb_channels;
  }
  facts.codec_asked_for = options.audio_given;
  facts.output_rate = output.audio_samples_per_second;
  facts.output_channels = output.nchannels;
  if (!SoundCanBeCopied(facts)) return;
  // Each packet keeps its distance from clip1's first picture, which is the output's time 0.
  sound_offset_ = av_rescale_q(first_picture, video_base, sound_base);
  sound_ = std::move(sound);
}

void SmartRender::WriteSoundBefore(LibavWriter& writer, int64_t frame) {
  const int num = static_cast<int>(sound_->time_base_num()), den = static_cast<int>(sound_->time_base_den());
  const AVRational frames{static_cast<int>(fps_den_), static_cast<int>(fps_num_)};
  // A packet that starts before the end goes whole: the copied sound keeps
  // the file's own length at the end, to within a packet.
  for (AVPacket* packet = sound_->next(); packet; packet = sound_->next()) {
    const int64_t start = packet->pts - sound_offset_;
    if (av_compare_ts(start, AVRational{num, den}, frame, frames) >= 0) return;
    packet->pts = start;
    packet->dts -= sound_offset_;
    writer.WriteAudioPacket(packet, num, den);
    sound_->Advance();
  }
}

SmartRender::~SmartRender() = default;

std::string SmartRender::Obstacle(const CopyRequest& options, const Inputs& inputs, const std::vector<int>& sources,
                                  const std::vector<int>& frames, CameraReadings& readings) {
  if (options.writer.video_codec != "x264") return "--codec " + options.writer.video_codec + " is given";
  if (options.inputs.scale) return "--scale is given";
  if (options.inputs.pixel_type_given) return "--pixel-type is given";
  const VideoInfo& output = inputs.clip1->GetVideoInfo();
  fps_num_ = output.fps_numerator;
  fps_den_ = output.fps_denominator;
  bool shown[2] = {false, false};
  shown_.resize(sources.size());
  for (size_t n = 0; n < sources.size(); ++n) {
    const int camera = sources[n] - 1;
    // Black padding comes from neither camera's file.
    if ((camera != 0 && camera != 1) || frames[n] < 0) return "the output has black padding (--pad)";
    shown_[n] = ShownPicture{camera, frames[n]};
    shown[camera] = true;
  }
  for (int camera = 0; camera < 2; ++camera)
    if (shown[camera] && IsInterlaced(inputs.file_tags[camera].field_order))
      return inputs.paths[static_cast<size_t>(camera)] + " is interlaced";
  // Each camera's packets read side by side, where they are not already being read.
  for (int camera = 0; camera < 2; ++camera)
    if (shown[camera] && !readings.cameras[camera].valid())
      readings.cameras[camera] = ReadInBackground(inputs.paths[static_cast<size_t>(camera)]);
  for (int camera = 0; camera < 2; ++camera)
    if (shown[camera]) cameras_[camera] = readings.cameras[camera].get();
  for (int camera = 0; camera < 2; ++camera) {
    if (!shown[camera]) continue;
    const std::string& path = inputs.paths[static_cast<size_t>(camera)];
    const CameraPackets& packets = *cameras_[camera];
    if (!packets.obstacle().empty()) return path + ": " + packets.obstacle();
    const AVCodecParameters* p = packets.parameters();
    if (p->field_order != AV_FIELD_UNKNOWN && p->field_order != AV_FIELD_PROGRESSIVE) return path + " is interlaced";
    if (!EncoderProfileName(p->codec_id, p->profile))
      return path + ": its " + (packets.hevc() ? "HEVC" : "H.264") + " profile is not one that " +
             (packets.hevc() ? "x265" : "x264") + " writes";
    const VideoInfo& own = inputs.file_infos[camera];
    if (RhythmOf(inputs.file_times[camera], Fraction{own.fps_numerator, own.fps_denominator}).variable)
      return path + ": its frames' durations vary";
    if (static_cast<int64_t>(own.fps_numerator) * fps_den_ != static_cast<int64_t>(own.fps_denominator) * fps_num_)
      return path + ": its rate (" + RateText(own.fps_numerator, own.fps_denominator) + ") is not the output's (" +
             RateText(fps_num_, fps_den_) + ")";
    if (!PacketsMatchFrames(packets, inputs.file_times[camera])) return path + ": its packets do not match its indexed frames";
  }
  output_camera_ = shown[0] ? 0 : 1;
  if (shown[0] && shown[1]) {
    const AVCodecParameters* a = cameras_[0]->parameters();
    const AVCodecParameters* b = cameras_[1]->parameters();
    const std::string both = inputs.paths[0] + " and " + inputs.paths[1];
    if (a->width != b->width || a->height != b->height)
      return both + " differ in size (" + SizeText(a) + ", " + SizeText(b) + ")";
    if (a->format != b->format)
      return both + " differ in pixel format (" + FormatText(a->format) + ", " + FormatText(b->format) + ")";
    if (a->codec_id != b->codec_id) return both + " differ in codec (" + CodecText(a) + ", " + CodecText(b) + ")";
    if (a->profile != b->profile) return both + " differ in profile (" + ProfileText(a) + ", " + ProfileText(b) + ")";
    if (av_cmp_q(a->sample_aspect_ratio, b->sample_aspect_ratio) != 0 && a->sample_aspect_ratio.num != 0 &&
        b->sample_aspect_ratio.num != 0)
      return both + " differ in sample aspect ratio";
    if (cameras_[0]->length_size() != cameras_[1]->length_size())
      return both + " differ in how their video is stored (NAL lengths of " +
             std::to_string(cameras_[0]->length_size()) + " and " + std::to_string(cameras_[1]->length_size()) +
             " bytes)";
  }
  try {
    MatchingEncoder trial(cameras_[output_camera_]->parameters(), fps_num_, fps_den_, options.writer,
                          cameras_[output_camera_]->length_size(), options.output);
  } catch (const std::runtime_error&) {
    return std::string(cameras_[output_camera_]->hevc() ? "x265" : "x264") + " cannot write " +
           inputs.paths[static_cast<size_t>(output_camera_)] + "'s pictures (" +
           FormatText(cameras_[output_camera_]->parameters()->format) + ")";
  }
  return "";
}

void SmartRender::Write(IScriptEnvironment* env, const PClip& filter, OutputStream& out, const WriterSettings& settings,
                        bool show_progress) {
  const VideoInfo& vi = filter->GetVideoInfo();
  const CameraPackets& described = *cameras_[output_camera_];
  const AVCodecParameters* parameters = described.parameters();
  const int length_size = described.length_size();
  auto encoder = std::make_unique<MatchingEncoder>(parameters, fps_num_, fps_den_, settings, length_size, output_);
  // One decoding delay for the whole output, enough for every stretch: a
  // packet's decoding time is its place in decoding order less this, which
  // keeps decoding times rising across the joins.
  const int delay = std::max(plan_.reorder_delay, encoder->reorder_delay());
  LibavWriter writer(out, container_, vi, settings, parameters, sound_ ? sound_->parameters() : nullptr);
  // The filter and the clips behind it are asked from one thread at a time:
  // the encoder's asks for pictures while this one asks for sound.
  std::mutex filter_mutex;
  const bool audio = vi.HasAudio();
  std::vector<uint8_t> samples;
  int64_t audio_frames = 0;  // output frames whose sound is written
  // The sound up to the end of frame `frame`, interleaved with the video as it goes.
  auto write_audio_to = [&](int64_t frame) {
    if (!audio) return;
    frame = std::min<int64_t>(frame, vi.num_frames);
    if (sound_) return WriteSoundBefore(writer, frame);
    for (; audio_frames < frame; ++audio_frames) {
      const int64_t start = vi.AudioSamplesFromFrames(audio_frames);
      const int64_t count = vi.AudioSamplesFromFrames(audio_frames + 1) - start;
      samples.resize(static_cast<size_t>(count * vi.nchannels * vi.BytesPerChannelSample()));
      {
        std::lock_guard<std::mutex> lock(filter_mutex);
        filter->GetAudio(samples.data(), start, count, env);
      }
      writer.WriteAudio(samples.data(), count);
    }
  };
  auto emit = [&](AVPacket* next) {
    write_audio_to(next->dts + delay + 1);
    writer.WriteVideoPacket(next);
    av_packet_unref(next);
  };
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::runtime_error(output_ + ": cannot hold a packet");
  std::vector<StretchEncoder::Stretch> stretches;
  for (const PlannedStretch& stretch : plan_.stretches)
    if (!stretch.copied) stretches.push_back(StretchEncoder::Stretch{stretch.first_output, stretch.frames});
  // The filter's own frames, decoded by the cameras' files ahead of the
  // render (the first pass's requests cut to the re-encoded frames,
  // ReencodedRequests), as a full render has them.
  auto picture = [&](int n) {
    std::lock_guard<std::mutex> lock(filter_mutex);
    const PVideoFrame frame = filter->GetFrame(n, env);
    const int format = frame->native_format().libav_format_or(AV_PIX_FMT_YUV420P);
    if (vi.width != parameters->width || vi.height != parameters->height || format != parameters->format)
      throw std::runtime_error(output_ + ": a camera's picture is not in the stream's size or format");
    FramePtr lent = LentPicture(frame, format, vi.width, vi.height);
    if (!lent) throw std::runtime_error(output_ + ": cannot hold a frame");
    return lent;
  };
  // Encodes on its own thread from here, beside the copying.
  StretchEncoder reencoded(std::move(encoder), std::move(stretches), picture);
  size_t reencoded_index = 0;
  Progress progress("rendering", vi.num_frames, show_progress);
  for (const PlannedStretch& stretch : plan_.stretches) {
    ThrowIfInterrupted();
    if (stretch.copied) {
      CameraPackets& camera = *cameras_[stretch.camera];
      const std::vector<CodedPicture>& pictures = camera.pictures();
      int64_t order = 0;
      camera.Copy(stretch.first_packet, stretch.end_packet, [&](AVPacket* copied, int number) {
        const int frame = pictures[static_cast<size_t>(number)].frame;
        if (frame < stretch.first_frame) return;  // a leading picture of the first clean start, left out
        copied->pts = stretch.first_output + (frame - stretch.first_frame);
        copied->dts = stretch.first_output + order - delay;
        copied->duration = 1;
        copied->pos = -1;
        // The camera's parameter sets again: the stretch before may have had others.
        // HEVC: a CRA picture starting the copy becomes a BLA one, which
        // starts a coded sequence of its own, its leading pictures not looked for.
        if (order == 0 && camera.hevc()) MarkBrokenLink(copied, camera.length_size());
        // The camera's parameter sets before each keyframe: the stretch
        // before may have had others, and a seek may land on any keyframe.
        if (order == 0 || (copied->flags & AV_PKT_FLAG_KEY)) Prepend(copied, camera.parameter_sets());
        ++order;
        emit(copied);
      });
    } else {
      int64_t order = 0;
      while (reencoded.Next(reencoded_index, packet.get())) {
        const int64_t pts = packet->pts;
        packet->dts = stretch.first_output + order++ - delay;
        packet->duration = 1;
        if (packet->dts > pts) throw std::runtime_error(output_ + ": the re-encoded pictures are reordered too far");
        emit(packet.get());
      }
      ++reencoded_index;
      if (order != stretch.frames) throw std::runtime_error(output_ + ": the encoder did not give every frame");
    }
    progress.Update(stretch.first_output + stretch.frames);
  }
  write_audio_to(vi.num_frames);
  progress.Finish();
  writer.Finish();
}

std::vector<bool> SmartRender::ReencodedRequests(int camera) const {
  std::vector<bool> reencoded(shown_.size(), false);
  for (const PlannedStretch& stretch : plan_.stretches)
    if (!stretch.copied)
      for (int n = stretch.first_output; n < stretch.first_output + stretch.frames; ++n)
        reencoded[static_cast<size_t>(n)] = true;
  std::vector<bool> requests;
  for (size_t n = 0; n < shown_.size(); ++n)
    if (shown_[n].camera == camera) requests.push_back(reencoded[n]);
  return requests;
}

std::string SmartRender::Summary() const { return CopiedShareLine(plan_, static_cast<int>(shown_.size())); }

}  // namespace cli
