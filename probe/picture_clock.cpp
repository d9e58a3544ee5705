#include "probe/picture_clock.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "libav/input_opens.h"
#include "libav/libav_handles.h"
#include "probe/camera_rules.h"
#include "probe/media_probe.h"

namespace cli::probe {
namespace {

// Packets read at most, should the decoding times never pass the earliest
// presentation time (a damaged stream).
constexpr int kMostPackets = 4096;

// The stamps of a stream other than the one the probe read them for.
std::optional<FirstPictureStamps> StampsOpenedFor(const std::string& path, int stream) {
  AVFormatContext* opened = nullptr;
  if (libav::OpenInput(&opened, path, libav::InputPurpose::kPackets) < 0) return std::nullopt;
  libav::InputContextPtr format(opened);
  if (libav::FindStreamInfo(opened, path) < 0 || stream >= static_cast<int>(opened->nb_streams)) return std::nullopt;
  return ReadFirstPictureStamps(opened, stream);
}

}  // namespace

std::optional<FirstPictureStamps> ReadFirstPictureStamps(AVFormatContext* opened, int stream) {
  for (unsigned i = 0; i < opened->nb_streams; ++i)
    if (static_cast<int>(i) != stream) opened->streams[i]->discard = AVDISCARD_ALL;
  libav::PacketPtr packet(av_packet_alloc());
  if (!packet) return std::nullopt;
  // Decoding times only grow, and no picture is shown before it is
  // decoded: once a packet's decoding time passes the earliest
  // presentation time so far, no later picture comes before it.
  int64_t first = AV_NOPTS_VALUE, first_decoded = AV_NOPTS_VALUE;
  for (int read = 0; read < kMostPackets && av_read_frame(opened, packet.get()) >= 0; ++read) {
    const AVPacket* p = packet.get();
    if (p->stream_index == stream && first_decoded == AV_NOPTS_VALUE) first_decoded = p->dts;
    const bool done = p->stream_index == stream && first != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && p->dts > first;
    if (p->stream_index == stream && p->pts != AV_NOPTS_VALUE && (first == AV_NOPTS_VALUE || p->pts < first))
      first = p->pts;
    av_packet_unref(packet.get());
    if (done) break;
  }
  if (first == AV_NOPTS_VALUE || first_decoded == AV_NOPTS_VALUE) return std::nullopt;
  return FirstPictureStamps{first, first_decoded};
}

std::optional<FirstPictureTimes> FirstPictureTimesOf(const std::string& path, int stream, Fraction tick) {
  const std::shared_ptr<const MediaProbe> probe = ProbeMedia(path);
  const ProbedStream* video = probe->stream(stream);
  if (!TimedByDecoding(probe->container) || !video) return std::nullopt;
  const std::optional<FirstPictureStamps> stamps =
      stream == probe->first_picture_stream ? probe->first_picture : StampsOpenedFor(path, stream);
  if (!stamps || tick.num <= 0 || tick.den <= 0) return std::nullopt;
  // pts x (num / den of the stream) / (tick.num / tick.den), to the nearest.
  const AVRational base{video->time_base_num, video->time_base_den};
  const AVRational ticks{static_cast<int>(tick.num), static_cast<int>(tick.den)};
  if (ticks.num != tick.num || ticks.den != tick.den) return std::nullopt;
  const auto rescaled = [&](int64_t time) {
    return av_rescale_q_rnd(time, base, ticks, static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  };
  return FirstPictureTimes{rescaled(stamps->shown), rescaled(stamps->decoded)};
}

int64_t FirstPictureOnTheSoundsClock(int64_t ffms_first, const std::optional<FirstPictureTimes>& times) {
  if (!times) return ffms_first;
  const bool by_decoding = ffms_first >= times->decoded - 1 && ffms_first <= times->decoded + 1;
  return by_decoding && times->shown > times->decoded + 1 ? times->shown : ffms_first;
}

int64_t SamplesTruncated(int64_t ticks, int64_t num, int64_t den, int rate) {
  return static_cast<int64_t>(static_cast<__int128>(ticks) * num * rate / den);
}

}  // namespace cli::probe
