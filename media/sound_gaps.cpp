/*
 * Finds where a stream's packet times leave holes, and maps sample positions around them.
 * SoundGapsOf gives the holes in seconds, in the order read. GapFill turns them into sample counts
 * at one rate, each with the silence that precedes it. Map uses that running total to turn a
 * position in the filled sound into one in the reader's.
 */
#include "media/sound_gaps.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "common/interrupt.h"
#include "common/warnings.h"
#include "media/libav_file_name.h"
#include "media/libav_handles.h"
#include "media/placed_samples.h"
#include "media/read_failure.h"

namespace cli {

std::vector<TimeStretch> SoundGapsOf(const std::string& path, int stream, double zero_seconds) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, LibavFileName(path).c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error(path + ": cannot be read");
  // Owned only from here: when avformat_open_input fails, it frees the context itself.
  InputContextPtr format(opened);
  if (avformat_find_stream_info(opened, nullptr) < 0 || stream < 0 || stream >= static_cast<int>(opened->nb_streams))
    throw std::runtime_error(path + ": cannot be read");
  for (unsigned i = 0; i < opened->nb_streams; ++i)
    if (static_cast<int>(i) != stream) opened->streams[i]->discard = AVDISCARD_ALL;
  const double tick = av_q2d(opened->streams[stream]->time_base);
  AVCodecParameters* par = opened->streams[stream]->codecpar;
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  std::vector<TimeStretch> gaps;
  bool any = false;
  double end = 0;  // of the packets so far
  int result = 0;
  for (int read = 0; (result = ReadFrame(opened, packet.get())) >= 0; ++read) {
    if ((read & 1023) == 0) ThrowIfInterrupted();
    const AVPacket* p = packet.get();
    if (p->stream_index == stream && p->pts != AV_NOPTS_VALUE) {
      const double start = static_cast<double>(p->pts) * tick;
      // What the packet holds, where its codec tells from its size: a
      // muxer may stretch the duration of the packet before a gap over it.
      const int samples = av_get_audio_frame_duration2(par, p->size);
      const double until = start + (samples > 0 && par->sample_rate > 0
                                        ? static_cast<double>(samples) / par->sample_rate
                                        : static_cast<double>(std::max<int64_t>(p->duration, 0)) * tick);
      // The first packet has nothing before it, so a late start of the sound is not a gap.
      if (any && start - end > kSoundJoinSeconds) gaps.push_back({end - zero_seconds, start - zero_seconds});
      // The furthest end so far counts: a short packet inside an earlier one must not pull it back
      // and make a false gap. The first packet sets it outright, since times may be negative.
      end = any ? std::max(end, until) : until;
      any = true;
    }
    av_packet_unref(packet.get());
  }
  // Where the file cannot be read on, FFMS2's sound ends there too: told.
  if (PacketReadOf(result) == PacketRead::kFailure)
    WarnOnce(ReadFailureWarning(path, std::max(end - zero_seconds, 0.0), result));
  return gaps;
}

std::string SoundGapWarning(const std::string& path, const TimeStretch& gap) {
  return path + ": no sound from " + ClockTime(gap.start) + " to " + ClockTime(gap.end) +
         " in its timestamps; it is silent there";
}

GapFill::GapFill(const std::vector<TimeStretch>& gaps, int sample_rate) {
  for (const TimeStretch& gap : gaps) {
    const int64_t from = std::max<int64_t>(std::llround(gap.start * sample_rate), 0);
    const int64_t to = std::llround(gap.end * sample_rate);
    // A gap that rounds to no samples, lies before sample 0 or starts inside the last one kept is
    // dropped. The kept ones are thus ordered and disjoint, as the binary search in Map needs.
    if (to <= from || (!gaps_.empty() && from < gaps_.back().at + gaps_.back().length)) continue;
    // added() is taken before the push, so it counts the earlier gaps only.
    gaps_.push_back({from, to - from, added()});
  }
}

// With one gap of 50 samples at 100, Map(80, 100) calls read(0, 80, 20), passes over the silence,
// then calls read(70, 100, 30): sample 150 of the filled sound is the reader's 100.
void GapFill::Map(int64_t start, int64_t count,
                  const std::function<void(int64_t offset, int64_t from, int64_t samples)>& read) const {
  const int64_t end = start + count;
  int64_t at = start;
  while (at < end) {
    // The first gap that ends after `at`.
    const auto gap = std::upper_bound(gaps_.begin(), gaps_.end(), at,
                                      [](int64_t value, const Gap& g) { return value < g.at + g.length; });
    if (gap != gaps_.end() && gap->at <= at) {  // in the gap: silence
      at = std::min(end, gap->at + gap->length);
      continue;
    }
    const int64_t until = gap == gaps_.end() ? end : std::min(end, gap->at);
    // Past the last gap all the silence lies behind; otherwise only what comes before the next
    // gap.
    const int64_t before = gap == gaps_.end() ? added() : gap->before;
    read(at - start, at - before, until - at);
    at = until;
  }
}

}  // namespace cli
