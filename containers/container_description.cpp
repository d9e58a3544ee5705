#include "containers/container_description.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "common/warnings.h"
#include "containers/mp4_sample_tables.h"
#include "index/ffms_input_guards.h"
#include "libav/input_opens.h"
#include "libav/libav_handles.h"
#include "libav/libav_log.h"
#include "libav/library_versions.h"
#include "libav/read_failure.h"
#include "probe/camera_rules.h"
#include "probe/frame_spacing.h"
#include "probe/media_probe.h"
#include "script_environment.h"

namespace cli::containers {
namespace {

struct FileCloser {
  void operator()(int* fd) const {
    if (*fd >= 0) close(*fd);
    delete fd;
  }
};

// The file as libavformat reads it, except that the bytes of the pictures'
// samples, once known, read as zeros without being read: the demuxer takes
// each packet's times from its tables, and no one looks at the data.
class SkippingReader {
 public:
  explicit SkippingReader(const std::string& path) : fd_(new int(open(path.c_str(), O_RDONLY | O_CLOEXEC))) {
    struct stat st {};
    if (*fd_ < 0 || fstat(*fd_, &st) != 0) throw std::runtime_error(path + ": cannot be read");
    size_ = st.st_size;
  }

  // The stretches [start, end) to read as zeros, in any order.
  void Skip(std::vector<std::pair<int64_t, int64_t>> stretches) {
    std::sort(stretches.begin(), stretches.end());
    skipped_.clear();
    for (const auto& s : stretches) {
      if (s.second <= s.first) continue;
      if (!skipped_.empty() && s.first <= skipped_.back().second)
        skipped_.back().second = std::max(skipped_.back().second, s.second);
      else
        skipped_.push_back(s);
    }
  }

  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<SkippingReader*>(opaque);
    if (self->position_ >= self->size_) return AVERROR_EOF;
    int done = 0;
    while (done < size && self->position_ < self->size_) {
      const int64_t at = self->position_;
      int64_t until = std::min<int64_t>(at + (size - done), self->size_);
      // The first skipped stretch that ends after `at`.
      auto it = std::upper_bound(self->skipped_.begin(), self->skipped_.end(), at,
                                 [](int64_t value, const std::pair<int64_t, int64_t>& s) { return value < s.second; });
      if (it != self->skipped_.end() && it->first <= at) {
        until = std::min(until, it->second);
        std::memset(buf + done, 0, static_cast<size_t>(until - at));
      } else {
        if (it != self->skipped_.end()) until = std::min(until, it->first);
        const ssize_t got = pread(*self->fd_, buf + done, static_cast<size_t>(until - at), at);
        if (got <= 0) return done > 0 ? done : (got == 0 ? AVERROR_EOF : AVERROR(EIO));
        until = at + got;
      }
      done += static_cast<int>(until - at);
      self->position_ = until;
    }
    return done;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<SkippingReader*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return self->size_;
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->position_ : self->size_;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    if (base + offset < 0) return AVERROR(EINVAL);
    self->position_ = base + offset;
    return self->position_;
  }

 private:
  std::unique_ptr<int, FileCloser> fd_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  std::vector<std::pair<int64_t, int64_t>> skipped_;
};

// libavformat's index of a stream's samples, after its edit list.
struct SampleIndex {
  std::vector<int64_t> dts, positions, sizes;
  bool dropped = false;  // a sample to be decoded but not shown
};

SampleIndex SampleIndexOf(AVStream* stream) {
  SampleIndex index;
  const int entries = std::max(avformat_index_get_entries_count(stream), 0);
  index.dts.reserve(static_cast<size_t>(entries));
  index.positions.reserve(static_cast<size_t>(entries));
  index.sizes.reserve(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    if (!entry) continue;
    index.dts.push_back(entry->timestamp);
    index.positions.push_back(entry->pos);
    index.sizes.push_back(entry->size);
    if (entry->flags & AVINDEX_DISCARD_FRAME) index.dropped = true;
  }
  return index;
}

// The pictures' times of an MP4 or MOV file from its sample tables, in
// sample order, or nothing where they do not give them plainly.
std::optional<std::vector<int64_t>> TimesFromSampleTables(const std::string& path, const AVFormatContext* format,
                                                          int video, const SampleIndex& index) {
  if (index.dropped || index.dts.size() < 2) return std::nullopt;
  if (std::adjacent_find(index.dts.begin(), index.dts.end(), std::greater_equal<int64_t>()) != index.dts.end())
    return std::nullopt;  // not in decoding order
  const std::optional<std::vector<Mp4Track>> tracks = ReadMp4Tracks(path);
  if (!tracks || tracks->size() != format->nb_streams) return std::nullopt;
  return PresentationTimes((*tracks)[static_cast<size_t>(video)], index.dts);
}

// Whether the first and the last packets libavformat reads of the stream
// are its samples in turn and carry the times given for them.
bool AgreesWithPackets(AVFormatContext* format, int video, const SampleIndex& index, const std::vector<int64_t>& times) {
  constexpr size_t kChecked = 32;    // packets at each end
  constexpr int kMostRead = 1024;    // after the seek, which may land early
  std::vector<std::pair<int64_t, size_t>> by_position;
  by_position.reserve(index.positions.size());
  for (size_t i = 0; i < index.positions.size(); ++i) by_position.emplace_back(index.positions[i], i);
  std::sort(by_position.begin(), by_position.end());
  for (size_t i = 1; i < by_position.size(); ++i)
    if (by_position[i].first == by_position[i - 1].first) return false;  // samples sharing their data

  libav::PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  // Checks packets until `enough` of them are, the first of them sample
  // `first_from` to `first_to` and each one after it the next sample: a
  // packet skipped or read twice is a file that the tables do not describe.
  // Gives the last sample checked, -1 where none was, -2 where one disagrees.
  auto check = [&](size_t enough, int most, int64_t first_from, int64_t first_to) -> int64_t {
    int64_t last = -1;
    size_t checked = 0;
    for (int read = 0; checked < enough && read < most; ++read) {
      const int result = libav::ReadFrame(format, packet.get());
      // A file that cannot be read on is left to FFMS2 too.
      if (libav::PacketReadOf(result) == libav::PacketRead::kFailure) return -2;
      if (result < 0) break;
      const AVPacket* p = packet.get();
      if (p->stream_index == video) {
        const auto at = std::lower_bound(by_position.begin(), by_position.end(), std::make_pair(p->pos, size_t{0}));
        const bool known = at != by_position.end() && at->first == p->pos;
        const int64_t sample = known ? static_cast<int64_t>(at->second) : -1;
        const bool follows = last < 0 ? sample >= first_from && sample <= first_to : sample == last + 1;
        if (!known || !follows || p->pts != times[at->second] || (p->flags & AV_PKT_FLAG_DISCARD)) {
          av_packet_unref(packet.get());
          return -2;
        }
        last = sample;
        ++checked;
      }
      av_packet_unref(packet.get());
    }
    return last;
  };
  if (check(kChecked, kMostRead, 0, 0) < 0) return false;
  const size_t from = times.size() > kChecked ? times.size() - kChecked : 0;
  if (av_seek_frame(format, video, index.dts[from], AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) return false;
  return check(SIZE_MAX, kMostRead, 0, static_cast<int64_t>(from)) == static_cast<int64_t>(times.size()) - 1;
}

// Whether every sample of the index has data and lies inside the file. The
// demuxer skips a sample of no bytes and stops at one it cannot reach, so
// that FFMS2 counts fewer frames than the tables give: such a file is left
// to FFMS2.
bool SamplesLieInFile(const SampleIndex& index, int64_t file_size) {
  for (size_t i = 0; i < index.positions.size(); ++i) {
    const int64_t at = index.positions[i], size = index.sizes[i];
    if (at < 0 || size <= 0 || at > file_size || size > file_size - at) return false;
  }
  return true;
}

// The pictures' times of every packet of the stream, or nothing where FFMS2
// would make some up or hide some pictures.
std::optional<std::vector<int64_t>> TimesFromPackets(AVFormatContext* format, int video) {
  std::vector<int64_t> stored;
  libav::PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  for (;;) {
    const int result = libav::ReadFrame(format, packet.get());
    // Pictures past a read that fails are unknown: the file is left to FFMS2.
    if (libav::PacketReadOf(result) == libav::PacketRead::kFailure) return std::nullopt;
    if (result < 0) break;
    const AVPacket* p = packet.get();
    const bool mine = p->stream_index == video;
    const int64_t pts = p->pts;
    const bool dropped = (p->flags & AV_PKT_FLAG_DISCARD) != 0;
    av_packet_unref(packet.get());
    if (!mine) continue;
    if (pts == AV_NOPTS_VALUE || dropped) return std::nullopt;
    stored.push_back(pts);
  }
  return stored;
}

}  // namespace

std::optional<ContainerDescription> DescribeContainer(const std::string& path, const pictures::SourceOptions& options) {
  return DescribeContainer(path, options, libav::LoadedLibraryVersions());
}

std::optional<ContainerDescription> DescribeContainer(const std::string& path, const pictures::SourceOptions& options,
                                                      const libav::LibraryVersions& versions) {
  if (options.read_audio) return std::nullopt;  // the sound is decoded: FFMS2 indexes it
  // The description copies these libraries' rules as one version of each
  // has them: with others, indexing gives what they give.
  if (!libav::ContainerDescriptionHolds(versions)) return std::nullopt;
  index::RequireRegularFile(path);
  libav::QuietLibav();
  // A container that is not described is left to FFMS2 unread.
  const std::shared_ptr<const probe::MediaProbe> probe = probe::ProbeMedia(path);
  if (probe->opened && !probe::DescribedWithoutDecoding(probe->container)) return std::nullopt;
  SkippingReader reader(path);
  constexpr int kBuffer = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  if (!buffer) throw std::runtime_error(path + ": cannot be read");
  libav::AvioContextPtr io(
      avio_alloc_context(buffer, kBuffer, 0, &reader, &SkippingReader::Read, nullptr, &SkippingReader::Seek));
  if (!io) {
    av_free(buffer);
    throw std::runtime_error(path + ": cannot be read");
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) throw std::runtime_error(path + ": cannot be read");
  opened->pb = io.get();
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Where it cannot be opened, FFMS2 says why.
  if (libav::OpenInput(&opened, path, libav::InputPurpose::kPackets) < 0) return std::nullopt;
  libav::InputContextPtr format(opened);
  if (libav::FindStreamInfo(opened, path) < 0) return std::nullopt;
  const std::string container = opened->iformat->name;
  const bool sample_tables = probe::SampleTablesTime(container);
  if (!probe::DescribedWithoutDecoding(container)) return std::nullopt;

  int video = -1, sound = -1, sound_tracks = 0;
  for (unsigned i = 0; i < opened->nb_streams; ++i) {
    const AVStream* stream = opened->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) video = static_cast<int>(i);
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && ++sound_tracks == std::max(options.audio_track, 1))
      sound = static_cast<int>(i);
  }
  if (options.audio_track > 1 && sound < 0)
    throw std::runtime_error(path + ": has no audio track " + std::to_string(options.audio_track) + " (it has " +
                             std::to_string(sound_tracks) + ")");
  if (video < 0) return std::nullopt;
  AVStream* pictures = opened->streams[video];
  const AVCodecParameters* par = pictures->codecpar;
  if ((pictures->disposition & AV_DISPOSITION_ATTACHED_PIC) || !probe::OnePicturePerPacket(par->codec_id) ||
      (par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE) || par->width <= 0 ||
      par->height <= 0)
    return std::nullopt;
  for (unsigned i = 0; i < opened->nb_streams; ++i)
    if (static_cast<int>(i) != video) opened->streams[i]->discard = AVDISCARD_ALL;
  std::vector<int64_t> stored;
  if (sample_tables) {
    const SampleIndex index = SampleIndexOf(pictures);
    if (!SamplesLieInFile(index, avio_size(opened->pb))) return std::nullopt;
    std::vector<std::pair<int64_t, int64_t>> samples;
    samples.reserve(index.positions.size());
    for (size_t i = 0; i < index.positions.size(); ++i)
      if (index.positions[i] >= 0) samples.emplace_back(index.positions[i], index.positions[i] + index.sizes[i]);
    reader.Skip(std::move(samples));
    if (std::optional<std::vector<int64_t>> times = TimesFromSampleTables(path, opened, video, index)) {
      // Read a few packets at each end: where they differ from the tables,
      // the file is not what the tables were read as, and FFMS2 knows best.
      if (!AgreesWithPackets(opened, video, index, *times)) return std::nullopt;
      stored = std::move(*times);
    }
  }
  if (stored.empty()) {
    std::optional<std::vector<int64_t>> times = TimesFromPackets(opened, video);
    if (!times) return std::nullopt;
    stored = std::move(*times);
  }
  if (stored.size() < 2) return std::nullopt;
  std::sort(stored.begin(), stored.end());
  if (std::adjacent_find(stored.begin(), stored.end()) != stored.end()) return std::nullopt;

  ContainerDescription description;
  VideoInfo& vi = description.vi;
  const AVRational base = pictures->time_base;
  const int64_t frames = static_cast<int64_t>(stored.size());
  // FFMS2's rate of the pictures shown, a few missing ones counted.
  probe::ShownFrameRate(path, stored, int64_t{base.num} * 1000, base.den, &vi.fps_numerator, &vi.fps_denominator);
  vi.width = par->width;
  vi.height = par->height;
  vi.num_frames = static_cast<int>(frames);
  vi.pixel_type = options.pixel_type;
  description.first_picture_ticks = stored.front();
  description.field_order = par->field_order;  // only progressive or unknown get here
  description.times = probe::FrameTimesOf(
      stored, probe::Fraction{static_cast<int64_t>(base.num) * 1000, static_cast<int64_t>(base.den) * 1000},
      probe::Fraction{vi.fps_numerator, vi.fps_denominator});
  if (!options.without_audio && sound >= 0) {
    const AVCodecParameters* audio = opened->streams[sound]->codecpar;
    vi.audio_samples_per_second = audio->sample_rate;
    vi.sample_type = SAMPLE_INT16;
    vi.nchannels = options.mix_to_mono ? 1 : audio->ch_layout.nb_channels;
    if (opened->duration > 0) vi.num_audio_samples = av_rescale(opened->duration, vi.audio_samples_per_second, AV_TIME_BASE);
  }
  return description;
}

DescribedCamera::DescribedCamera(const std::string& path, ContainerDescription description)
    : pictures::CameraFile(description.vi), path_(path), description_(std::move(description)) {
  tags_.field_order = description_.field_order;
}

void DescribedCamera::FitInto(const pictures::FitFrame& frame) {
  vi_.width = frame.width;
  vi_.height = frame.height;
}

PVideoFrame DescribedCamera::GetFrame(int n, IScriptEnvironment* env) {
  env->ThrowError("%s: frame %d is not decoded: the file is only described", path_.c_str(), n);
  return PVideoFrame();
}

void DescribedCamera::GetAudio(void* buf, int64_t, int64_t count, IScriptEnvironment*) {
  std::memset(buf, 0, static_cast<size_t>(count) * static_cast<size_t>(std::max(vi_.nchannels, 0)) * sizeof(int16_t));
}

}  // namespace cli::containers
