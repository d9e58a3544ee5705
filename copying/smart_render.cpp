#include "copying/smart_render.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "common/interrupt.h"
#include "common/progress.h"
#include "copying/camera_packets.h"
#include "copying/copied_sound.h"
#include "copying/copy_obstacle.h"
#include "copying/matching_encoder.h"
#include "copying/packet_edits.h"
#include "copying/parameter_sets.h"
#include "copying/sample_description.h"
#include "copying/stretch_encoder.h"
#include "output/lent_picture.h"
#include "output/libav_writer.h"

namespace cli::copying {
namespace {

void FreeParameters(AVCodecParameters* parameters) { avcodec_parameters_free(&parameters); }
using ParametersPtr = std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)>;

// The output's video description: the camera's, holding every one of `sets`
// where no two of them share a kind and an id, which MP4 and MOV say by avc1
// and hvc1; otherwise the camera's own, the other sets coming in band (avc3, hev1).
ParametersPtr VideoDescription(const AVCodecParameters& camera, bool hevc, const std::vector<ParameterSet>& sets) {
  ParametersPtr video(avcodec_parameters_alloc(), FreeParameters);
  if (!video || avcodec_parameters_copy(video.get(), &camera) < 0)
    throw std::runtime_error("cannot hold the video's description");
  const std::vector<uint8_t> description = DescriptionWithSets(camera, hevc, sets);
  const bool every_set = !description.empty();
  if (every_set) {
    av_freep(&video->extradata);
    video->extradata = static_cast<uint8_t*>(av_mallocz(description.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!video->extradata) throw std::runtime_error("cannot hold the video's description");
    std::copy(description.begin(), description.end(), video->extradata);
    video->extradata_size = static_cast<int>(description.size());
  }
  video->codec_tag = hevc ? (every_set ? MKTAG('h', 'v', 'c', '1') : MKTAG('h', 'e', 'v', '1'))
                          : (every_set ? MKTAG('a', 'v', 'c', '1') : MKTAG('a', 'v', 'c', '3'));
  return video;
}

}  // namespace

SmartRender::SmartRender(const CopyRequest& request, output::Container container, const timeline::Inputs& inputs,
                         const std::vector<int>& sources, const std::vector<int>& frames, CameraReadings readings)
    : SmartRender(request, container, inputs, CopyCamerasOf(inputs), sources, frames, std::move(readings)) {}

SmartRender::SmartRender(const CopyRequest& request, output::Container container, const timeline::Inputs& inputs,
                         const std::vector<CopyCamera>& cameras, const std::vector<int>& sources,
                         const std::vector<int>& frames, CameraReadings readings)
    : container_(container), output_(request.output) {
  // Without frames there is nothing to copy, and the full render says what it says of that.
  if (!MayCopy(request, container) || sources.empty()) return;
  CopyCheck check = CheckCopy(request, inputs, cameras, sources, frames, readings);
  if (!check.obstacle.empty()) {
    std::fprintf(stderr, "varnello: re-encoding every frame: %s\n", check.obstacle.c_str());
    return;
  }
  shown_ = std::move(check.shown);
  fps_num_ = check.fps_num;
  fps_den_ = check.fps_den;
  output_camera_ = check.output_camera;
  cameras_ = std::move(check.cameras);
  std::vector<std::vector<CodedPicture>> pictures(cameras_.size());
  for (size_t camera = 0; camera < cameras_.size(); ++camera)
    if (cameras_[camera]) pictures[camera] = cameras_[camera]->pictures();
  plan_ = PlanCopies(shown_, pictures);
  possible_ = true;
  // clip1's sound packets are timed from clip1's first picture.
  if (cameras_[0] && cameras[0].path == inputs.paths[0])
    sound_ = CopiedSound::Plan(request, container_, inputs, *cameras_[0]);
}

SmartRender::~SmartRender() = default;

void SmartRender::Write(IScriptEnvironment* env, const PClip& filter, output::OutputStream& out,
                        const output::WriterSettings& settings, bool show_progress) {
  const VideoInfo& vi = filter->GetVideoInfo();
  const CameraPackets& described = *cameras_[static_cast<size_t>(output_camera_)];
  const AVCodecParameters* parameters = described.parameters();
  const int length_size = described.length_size();
  // The re-encoded pictures' parameter sets under an id of their own, so
  // that they replace none of the cameras'.
  std::vector<ParameterSet> sets;
  for (const auto& camera : cameras_)
    if (camera) sets.insert(sets.end(), camera->every_set().begin(), camera->every_set().end());
  const int set_id = EncoderSetId(sets, described.hevc());
  auto encoder =
      std::make_unique<MatchingEncoder>(parameters, fps_num_, fps_den_, settings, length_size, output_, set_id);
  const std::vector<ParameterSet> encoder_sets = SetsOf(encoder->headers(), described.hevc());
  sets.insert(sets.end(), encoder_sets.begin(), encoder_sets.end());
  const ParametersPtr video = VideoDescription(*parameters, described.hevc(), sets);
  // One decoding delay for the whole output, enough for every stretch: a
  // packet's decoding time is its place in decoding order less this, which
  // keeps decoding times rising across the joins.
  const int delay = std::max(plan_.reorder_delay, encoder->reorder_delay());
  output::LibavWriter writer(out, container_, vi, settings, video.get(), sound_ ? sound_->parameters() : nullptr);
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
    if (sound_) return sound_->WriteBefore(writer, frame, fps_num_, fps_den_);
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
  libav::PacketPtr packet(av_packet_alloc());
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
    libav::FramePtr lent = output::LentPicture(frame, format, vi.width, vi.height);
    if (!lent) throw std::runtime_error(output_ + ": cannot hold a frame");
    return lent;
  };
  // Encodes on its own thread from here, beside the copying.
  StretchEncoder reencoded(std::move(encoder), std::move(stretches), picture);
  size_t reencoded_index = 0;
  common::Progress progress("rendering", vi.num_frames, show_progress);
  for (const PlannedStretch& stretch : plan_.stretches) {
    common::ThrowIfInterrupted();
    if (stretch.copied) {
      CopyStretch(stretch, delay, emit);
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

void SmartRender::CopyStretch(const PlannedStretch& stretch, int delay, const std::function<void(AVPacket*)>& emit) {
  CameraPackets& camera = *cameras_[static_cast<size_t>(stretch.camera)];
  const std::vector<CodedPicture>& pictures = camera.pictures();
  int64_t order = 0;
  camera.Copy(stretch.first_packet, stretch.end_packet, [&](AVPacket* copied, int number) {
    const int frame = pictures[static_cast<size_t>(number)].frame;
    if (frame < stretch.first_frame) return;  // a leading picture of the first clean start, left out
    copied->pts = stretch.first_output + (frame - stretch.first_frame);
    copied->dts = stretch.first_output + order - delay;
    copied->duration = 1;
    copied->pos = -1;
    // HEVC: a CRA picture starting the copy becomes a BLA one, which
    // starts a coded sequence of its own, its leading pictures not looked for.
    if (order == 0 && camera.hevc()) MarkBrokenLink(copied, camera.length_size());
    // The camera's parameter sets before each keyframe: the stretch
    // before may have had others, and a seek may land on any keyframe.
    if (order == 0 || (copied->flags & AV_PKT_FLAG_KEY)) Prepend(copied, camera.parameter_sets(number));
    ++order;
    emit(copied);
  });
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

void EndFirstPass(timeline::RenderPasses& passes, const SmartRender& smart, int cameras) {
  if (smart.possible())
    for (int camera = 0; camera < cameras; ++camera) passes.PlanOnly(camera, smart.ReencodedRequests(camera));
  passes.EndRecording();
}

}  // namespace cli::copying
