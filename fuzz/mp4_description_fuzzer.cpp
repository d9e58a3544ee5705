// A whole camera file as arbitrary bytes, described from its container as
// report and plot describe it (its sound described, not decoded). The
// description is either declined (nothing: the file is left to FFMS2), or
// refused with std::runtime_error, or given; a given one must be what the
// packets libavformat reads from the same bytes show: one frame per video
// packet, each with a time and none to be dropped, the frames' times those
// packets' times in display order, the rate FFMS2 counts from them, the
// picture's size and the sound's format of the same streams.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "containers/container_description.h"
#include "libav/libav_handles.h"
#include "probe/frame_spacing.h"
#include "probe/frame_times.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "mp4_description_fuzzer: %s\n", what);
  std::abort();
}

void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// The bytes as a file that can be opened by name, rewritten for each input.
const std::string& FileWith(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("mp4_description", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) Fail("the input's file cannot be made");
  for (size_t done = 0; done < size;) {
    const ssize_t put = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (put <= 0) Fail("the input's file cannot be written");
    done += static_cast<size_t>(put);
  }
  return path;
}

// What libavformat reads of the file on its own: the first video stream's
// packets, and the streams' parameters.
struct Demuxed {
  std::vector<int64_t> pts;  // the video packets', in the order read
  bool untimed_or_dropped = false;
  AVRational time_base{0, 1};
  int width = 0, height = 0;
  int sample_rate = 0, channels = 0;
  bool sound = false;
};

std::optional<Demuxed> Demux(const std::string& path) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  cli::libav::InputContextPtr format(opened);
  if (avformat_find_stream_info(opened, nullptr) < 0) return std::nullopt;
  int video = -1, sound = -1;
  for (unsigned i = 0; i < opened->nb_streams; ++i) {
    const AVCodecParameters* par = opened->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) video = static_cast<int>(i);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && sound < 0) sound = static_cast<int>(i);
  }
  if (video < 0) return std::nullopt;
  Demuxed demuxed;
  const AVStream* pictures = opened->streams[video];
  demuxed.time_base = pictures->time_base;
  demuxed.width = pictures->codecpar->width;
  demuxed.height = pictures->codecpar->height;
  if (sound >= 0) {
    demuxed.sound = true;
    demuxed.sample_rate = opened->streams[sound]->codecpar->sample_rate;
    demuxed.channels = opened->streams[sound]->codecpar->ch_layout.nb_channels;
  }
  for (unsigned i = 0; i < opened->nb_streams; ++i)
    if (static_cast<int>(i) != video) opened->streams[i]->discard = AVDISCARD_ALL;
  cli::libav::PacketPtr packet(av_packet_alloc());
  if (!packet) Fail("no packet");
  while (av_read_frame(opened, packet.get()) >= 0) {
    if (packet->stream_index == video) {
      if (packet->pts == AV_NOPTS_VALUE || (packet->flags & AV_PKT_FLAG_DISCARD)) demuxed.untimed_or_dropped = true;
      demuxed.pts.push_back(packet->pts);
    }
    av_packet_unref(packet.get());
  }
  return demuxed;
}

void Check(const std::string& path, const cli::containers::ContainerDescription& description) {
  const VideoInfo& vi = description.vi;
  const cli::probe::FrameTimes& times = description.times;
  // The frames and their times.
  Require(vi.num_frames >= 2, "fewer than two frames described");
  Require(times.starts.size() == static_cast<size_t>(vi.num_frames), "frame count and times differ");
  Require(times.starts.front() == 0, "the first frame does not start at 0");
  Require(std::is_sorted(times.starts.begin(), times.starts.end()), "frames out of order");
  Require(std::adjacent_find(times.starts.begin(), times.starts.end()) == times.starts.end(), "two frames at once");
  Require(times.end > times.starts.back(), "the last frame does not last");
  Require(times.tick.num > 0 && times.tick.den > 0, "the tick is not positive");
  // Within the timeline's span.
  Require(static_cast<__int128>(times.end) * times.tick.num <=
              static_cast<__int128>(cli::probe::kMostTimelineSeconds) * times.tick.den,
          "the frames span more than a timeline holds");
  Require(vi.fps_numerator > 0 && vi.fps_denominator > 0, "the rate is not positive");
  Require(vi.width > 0 && vi.height > 0, "no picture size");
  Require(vi.pixel_type == 0, "another pixel type than asked for");

  // The packets libavformat reads of the same bytes.
  const std::optional<Demuxed> demuxed = Demux(path);
  if (!demuxed) Fail("described, but libavformat does not read the file");
  Require(!demuxed->untimed_or_dropped, "described, but a video packet has no time or is dropped");
  Require(demuxed->pts.size() == static_cast<size_t>(vi.num_frames), "frame count differs from the video packets");
  std::vector<int64_t> pts = demuxed->pts;
  std::sort(pts.begin(), pts.end());
  Require(description.first_picture_ticks == pts.front(), "first picture's time differs from the packets'");
  for (size_t i = 0; i < pts.size(); ++i) {
    int64_t since_first = 0;
    Require(!__builtin_sub_overflow(pts[i], pts.front(), &since_first), "packet times out of range");
    // The tick is the time base's, rescaled to milliseconds' fractions: stored
    // ticks are the packets' times since the first.
    Require(times.starts[i] == since_first, "a frame's time differs from its packet's");
  }
  Require(static_cast<__int128>(times.tick.num) * demuxed->time_base.den ==
              static_cast<__int128>(times.tick.den) * demuxed->time_base.num,
          "the tick is not the video stream's time base");
  unsigned fps_num = 0, fps_den = 0;
  cli::probe::ShownFrameRate(path, pts, int64_t{demuxed->time_base.num} * 1000, demuxed->time_base.den, &fps_num,
                             &fps_den);
  Require(vi.fps_numerator == fps_num && vi.fps_denominator == fps_den, "the rate differs from the packets'");
  Require(vi.width == demuxed->width && vi.height == demuxed->height, "the picture's size differs");
  // The sound, described from the first audio stream.
  if (demuxed->sound) {
    Require(vi.audio_samples_per_second == demuxed->sample_rate, "the sound's rate differs");
    Require(vi.nchannels == demuxed->channels, "the sound's channels differ");
    Require(vi.num_audio_samples >= 0, "a negative length of sound");
  } else {
    Require(vi.audio_samples_per_second == 0 && vi.nchannels == 0, "sound described without a sound stream");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FileWith(data, size);
  // As the command opens a camera whose sound is only described.
  cli::pictures::SourceOptions options;
  options.read_audio = false;
  std::optional<cli::containers::ContainerDescription> description;
  try {
    description = cli::containers::DescribeContainer(path, options);
  } catch (const std::range_error&) {
    return 0;  // the pictures' times do not make a timeline, as FFMS2's would not
  } catch (const std::runtime_error& error) {
    // A refusal names the file.
    Require(std::string(error.what()).rfind(path + ":", 0) == 0, "a refusal that does not name the file");
    return 0;
  }
  if (description) Check(path, *description);
  return 0;
}
