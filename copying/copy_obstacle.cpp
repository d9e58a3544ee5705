#include "copying/copy_obstacle.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "copying/camera_packets.h"
#include "copying/matching_encoder.h"

namespace cli::copying {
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
bool PacketsMatchFrames(const CameraPackets& packets, const probe::FrameTimes& times) {
  const std::vector<pictures::IndexedFrame> frames = packets.frames();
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

// What in the options keeps the render from copying, "" for nothing.
std::string OptionObstacle(const CopyRequest& request) {
  if (request.writer.video_codec != "x264") return "--codec " + request.writer.video_codec + " is given";
  if (request.inputs.scale) return "--scale is given";
  if (request.inputs.pixel_type_given) return "--pixel-type is given";
  return "";
}

// Fills check.shown from the frames' sources; what keeps them from being
// copied, "" for nothing. shown[c]: whether camera c is shown.
std::string ShownObstacle(const std::vector<CopyCamera>& cameras, const std::vector<int>& sources,
                          const std::vector<int>& frames, CopyCheck& check, std::vector<bool>& shown) {
  const int count = static_cast<int>(cameras.size());
  check.shown.resize(sources.size());
  bool any = false;
  for (size_t n = 0; n < sources.size(); ++n) {
    const int camera = sources[n] - 1;
    // Black padding comes from no camera's file: it is encoded.
    if (camera < 0 || camera >= count || frames[n] < 0) {
      check.shown[n] = ShownPicture{-1, 0};
      continue;
    }
    check.shown[n] = ShownPicture{camera, frames[n]};
    shown[static_cast<size_t>(camera)] = true;
    any = true;
  }
  if (!any) return "the output is black padding throughout";
  for (size_t camera = 0; camera < cameras.size(); ++camera)
    if (shown[camera] && probe::IsInterlaced(cameras[camera].file_tags.field_order))
      return cameras[camera].path + " is interlaced";
  return "";
}

// What in one camera's packets keeps them from being copied, "" for nothing.
std::string CameraObstacle(const CopyCamera& camera, const CameraPackets& packets, const CopyCheck& check) {
  const std::string& path = camera.path;
  if (!packets.obstacle().empty()) return path + ": " + packets.obstacle();
  const AVCodecParameters* p = packets.parameters();
  if (p->field_order != AV_FIELD_UNKNOWN && p->field_order != AV_FIELD_PROGRESSIVE) return path + " is interlaced";
  if (!EncoderProfileName(p->codec_id, p->profile))
    return path + ": its " + (packets.hevc() ? "HEVC" : "H.264") + " profile is not one that " +
           (packets.hevc() ? "x265" : "x264") + " writes";
  // Re-encoded with loss, its pictures would not match the copied ones; and
  // FFmpeg's decoder does not decode lossy pictures after lossless ones as
  // it does from a seek.
  if (packets.lossless()) return path + ": it is a lossless camera, which the re-encoded pictures would not match";
  // x264 keeps its slices within 2 bytes' lengths; its stream's own
  // headers (its settings' SEI) and x265's slices take more.
  if (packets.length_size() < (packets.hevc() ? 4 : 2))
    return path + ": its NAL units' lengths are stored in " + std::to_string(packets.length_size()) +
           (packets.length_size() == 1 ? " byte" : " bytes") + ", too few for the re-encoded pictures'";
  const VideoInfo& own = camera.file_info;
  if (probe::RhythmOf(camera.file_times, probe::Fraction{own.fps_numerator, own.fps_denominator}).variable)
    return path + ": its frames' durations vary";
  if (static_cast<int64_t>(own.fps_numerator) * check.fps_den !=
      static_cast<int64_t>(own.fps_denominator) * check.fps_num)
    return path + ": its rate (" + RateText(own.fps_numerator, own.fps_denominator) + ") is not the output's (" +
           RateText(check.fps_num, check.fps_den) + ")";
  if (!PacketsMatchFrames(packets, camera.file_times)) return path + ": its packets do not match its indexed frames";
  return "";
}

// What keeps the two cameras' streams from being joined, "" for nothing.
std::string PairObstacle(const std::string& first_path, const CameraPackets& first, const std::string& second_path,
                         const CameraPackets& second) {
  const AVCodecParameters* a = first.parameters();
  const AVCodecParameters* b = second.parameters();
  const std::string both = first_path + " and " + second_path;
  if (a->width != b->width || a->height != b->height)
    return both + " differ in size (" + SizeText(a) + ", " + SizeText(b) + ")";
  if (a->format != b->format)
    return both + " differ in pixel format (" + FormatText(a->format) + ", " + FormatText(b->format) + ")";
  if (a->codec_id != b->codec_id) return both + " differ in codec (" + CodecText(a) + ", " + CodecText(b) + ")";
  if (a->profile != b->profile) return both + " differ in profile (" + ProfileText(a) + ", " + ProfileText(b) + ")";
  if (av_cmp_q(a->sample_aspect_ratio, b->sample_aspect_ratio) != 0 && a->sample_aspect_ratio.num != 0 &&
      b->sample_aspect_ratio.num != 0)
    return both + " differ in sample aspect ratio";
  if (first.length_size() != second.length_size())
    return both + " differ in how their video is stored (NAL lengths of " + std::to_string(first.length_size()) +
           " and " + std::to_string(second.length_size()) + " bytes)";
  return "";
}

// --crf 0 makes x264 code losslessly, which only H.264's High 4:4:4
// Predictive profile has: for any other, x264 refuses to open (and says so
// on its own), so the camera's profile is named instead.
std::string LosslessObstacle(const CopyRequest& request, const std::vector<CopyCamera>& cameras,
                             const CopyCheck& check) {
  const CameraPackets& described = *check.cameras[static_cast<size_t>(check.output_camera)];
  const AVCodecParameters* p = described.parameters();
  const int profile = p->profile & ~FF_PROFILE_H264_CONSTRAINED & ~FF_PROFILE_H264_INTRA;
  if (request.writer.crf != 0 || described.hevc() || profile == FF_PROFILE_H264_HIGH_444_PREDICTIVE) return "";
  return "--crf 0 asks for lossless pictures, which x264 writes only in the High 4:4:4 Predictive profile, not " +
         cameras[static_cast<size_t>(check.output_camera)].path + "'s (" + ProfileText(p) + ")";
}

// Whether the matching encoder can be set up for the output's stream; the obstacle otherwise.
std::string EncoderObstacle(const CopyRequest& request, const std::vector<CopyCamera>& cameras,
                            const CopyCheck& check) {
  const CameraPackets& described = *check.cameras[static_cast<size_t>(check.output_camera)];
  const std::string lossless = LosslessObstacle(request, cameras, check);
  if (!lossless.empty()) return lossless;
  try {
    MatchingEncoder trial(described.parameters(), check.fps_num, check.fps_den, request.writer,
                          described.length_size(), request.output);
  } catch (const std::runtime_error&) {
    return std::string(described.hevc() ? "x265" : "x264") + " cannot write " +
           cameras[static_cast<size_t>(check.output_camera)].path + "'s pictures (" +
           FormatText(described.parameters()->format) + ")";
  }
  return "";
}

std::string Obstacle(const CopyRequest& request, const timeline::Inputs& inputs, const std::vector<CopyCamera>& cameras,
                     const std::vector<int>& sources, const std::vector<int>& frames, CameraReadings& readings,
                     CopyCheck& check) {
  std::string obstacle = OptionObstacle(request);
  if (!obstacle.empty()) return obstacle;
  const VideoInfo& output = inputs.clip1->GetVideoInfo();
  check.fps_num = output.fps_numerator;
  check.fps_den = output.fps_denominator;
  const size_t count = cameras.size();
  std::vector<bool> shown(count, false);
  obstacle = ShownObstacle(cameras, sources, frames, check, shown);
  if (!obstacle.empty()) return obstacle;
  // Each camera's packets read side by side, where they are not already being read.
  if (readings.cameras.size() < count) readings.cameras.resize(count);
  check.cameras.resize(count);
  for (size_t camera = 0; camera < count; ++camera)
    if (shown[camera] && !readings.cameras[camera].valid())
      readings.cameras[camera] = ReadInBackground(cameras[camera].path);
  for (size_t camera = 0; camera < count; ++camera)
    if (shown[camera]) check.cameras[camera] = readings.cameras[camera].get();
  for (size_t camera = 0; camera < count; ++camera) {
    if (!shown[camera]) continue;
    obstacle = CameraObstacle(cameras[camera], *check.cameras[camera], check);
    if (!obstacle.empty()) return obstacle;
  }
  // The first camera shown describes the output's stream; every other one
  // shown must join it.
  size_t first = 0;
  while (!shown[first]) ++first;
  check.output_camera = static_cast<int>(first);
  for (size_t camera = first + 1; camera < count; ++camera) {
    if (!shown[camera]) continue;
    obstacle = PairObstacle(cameras[first].path, *check.cameras[first], cameras[camera].path, *check.cameras[camera]);
    if (!obstacle.empty()) return obstacle;
  }
  return EncoderObstacle(request, cameras, check);
}

}  // namespace

CopyCheck CheckCopy(const CopyRequest& request, const timeline::Inputs& inputs, const std::vector<int>& sources,
                    const std::vector<int>& frames, CameraReadings& readings) {
  return CheckCopy(request, inputs, CopyCamerasOf(inputs), sources, frames, readings);
}

CopyCheck CheckCopy(const CopyRequest& request, const timeline::Inputs& inputs, const std::vector<CopyCamera>& cameras,
                    const std::vector<int>& sources, const std::vector<int>& frames, CameraReadings& readings) {
  CopyCheck check;
  check.obstacle = Obstacle(request, inputs, cameras, sources, frames, readings, check);
  return check;
}

}  // namespace cli::copying
