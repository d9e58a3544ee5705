/*
 * Probes a media file with libavformat and shares the result among callers. ProbeMedia compares
 * the file's stat data with that of the kept probe and runs Probe again where they differ. Probe
 * goes in stages: opening, header tags, stream parameters, then the first picture's stamps for
 * some containers; a failed open or stream read returns early with the error and what was read
 * until then. Kept probes live in a process-wide map, with one lock for the map and one for each
 * path.
 */
#include "probe/media_probe.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "libav/input_opens.h"
#include "libav/libav_handles.h"
#include "probe/camera_rules.h"

namespace cli::probe {
namespace {

std::optional<FileTimecode> TimecodeTag(AVDictionary* metadata) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, "timecode", nullptr, 0);
  if (!entry || !entry->value) return std::nullopt;
  return ParseTimecode(entry->value);
}

// A video stream's own tag first (a MOV's tmcd track gives it to the video), then any stream's, then the file's.
std::optional<FileTimecode> TimecodeOf(const AVFormatContext* format) {
  // Each loop stops at the first tag that gives a timecode, so a tag that ParseTimecode gets no
  // value from does not end the search.
  std::optional<FileTimecode> timecode;
  for (unsigned i = 0; i < format->nb_streams && !timecode; ++i)
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      timecode = TimecodeTag(format->streams[i]->metadata);
  for (unsigned i = 0; i < format->nb_streams && !timecode; ++i) timecode = TimecodeTag(format->streams[i]->metadata);
  if (!timecode) timecode = TimecodeTag(format->metadata);
  return timecode;
}

// The header's "time_reference" (libavformat's WAV reader gives a bext
// chunk's so), a count of samples; nullopt without one.
std::optional<int64_t> TimeReferenceOf(const AVFormatContext* format) {
  const AVDictionaryEntry* entry = av_dict_get(format->metadata, "time_reference", nullptr, 0);
  // strtoll would turn an empty value into 0, a valid count, so it is refused here.
  if (!entry || !entry->value || !*entry->value) return std::nullopt;
  char* end = nullptr;
  const long long samples = std::strtoll(entry->value, &end, 10);
  // Trailing text refuses the whole value: 172800000 is one hour at 48 kHz, 172800000x gives
  // nothing.
  if (*end != 0 || samples < 0) return std::nullopt;
  return static_cast<int64_t>(samples);
}

// The first video stream's field order; 0 without one.
int FirstVideoFieldOrder(const AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      return static_cast<int>(format->streams[i]->codecpar->field_order);
  return 0;
}

ProbedStream ProbedStreamOf(AVFormatContext* format, AVStream* stream) {
  const AVCodecParameters* par = stream->codecpar;
  ProbedStream probed;
  probed.type = par->codec_type;
  probed.codec_id = par->codec_id;
  probed.attached_picture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  probed.time_base_num = stream->time_base.num;
  probed.time_base_den = stream->time_base.den;
  probed.field_order = par->field_order;
  // For sound the same libav field holds a sample format, which would be misread as a pixel
  // format.
  probed.pixel_format = par->codec_type == AVMEDIA_TYPE_VIDEO ? par->format : -1;
  probed.bits_per_raw_sample = par->bits_per_raw_sample;
  probed.bits_per_coded_sample = par->bits_per_coded_sample;
  probed.sample_rate = par->sample_rate;
  probed.channels = par->ch_layout.nb_channels;
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    const AVRational sample_aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
    if (sample_aspect.num > 0 && sample_aspect.den > 0) {
      probed.sample_aspect_num = sample_aspect.num;
      probed.sample_aspect_den = sample_aspect.den;
    }
  }
  return probed;
}

int FirstVideoStream(const MediaProbe& probe) {
  for (size_t i = 0; i < probe.streams.size(); ++i)
    if (probe.streams[i].type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
  return -1;
}

MediaProbe Probe(const std::string& path) {
  MediaProbe probe;
  probe.path = path;
  AVFormatContext* opened = nullptr;
  if (const int error = libav::OpenInput(&opened, path, libav::InputPurpose::kProbe); error < 0) {
    probe.error = error;
    return probe;
  }
  // The handle owns the context from here, so the early return below need not free it.
  libav::InputContextPtr format(opened);
  probe.opened = true;
  probe.container = opened->iformat->name;
  // The header's own tags, before any packet is parsed.
  probe.timecode = TimecodeOf(opened);
  probe.header_field_order = FirstVideoFieldOrder(opened);
  probe.time_reference = TimeReferenceOf(opened);
  // Reading stream info parses packets and can change the codec parameters, so the header's field
  // order has to be taken above.
  if (const int error = libav::FindStreamInfo(opened, path); error < 0) {
    // The header's facts stay filled and opened stays true; streams is empty, so stream() gives
    // nullptr.
    probe.error = error;
    return probe;
  }
  probe.streams_read = true;
  for (unsigned i = 0; i < opened->nb_streams; ++i) probe.streams.push_back(ProbedStreamOf(opened, opened->streams[i]));
  probe.duration = opened->duration;
  // Has to come last: ReadFirstPictureStamps discards the other streams and uses up packets of
  // this context. The index is assigned only for containers timed by decoding.
  if (TimedByDecoding(probe.container) && (probe.first_picture_stream = FirstVideoStream(probe)) >= 0)
    probe.first_picture = ReadFirstPictureStamps(opened, probe.first_picture_stream);
  return probe;
}

// What tells one state of a file from another.
struct FileState {
  // Device and inode tell apart a file put in another's place under the same name, even at equal
  // size and modification time.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;  // an edit whose modification time was set back still changes this
  bool operator==(const FileState& other) const {
    return device == other.device && inode == other.inode && size == other.size && modified_ns == other.modified_ns &&
           changed_ns == other.changed_ns;
  }
};

std::optional<FileState> StateOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  const auto ns = [](const timespec& at) { return static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec; };
  return FileState{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

// A path's probe; its own lock, so that one file is probed once while others are probed at the same time.
struct CachedProbe {
  std::mutex mutex;
  std::optional<FileState> state;
  std::shared_ptr<const MediaProbe> probe;
};

std::shared_ptr<CachedProbe> CachedProbeOf(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<CachedProbe>> probes;
  // Held for the lookup alone, not while a file is probed; otherwise one slow file would hold up
  // the others.
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<CachedProbe>& cached = probes[path];
  if (!cached) cached = std::make_shared<CachedProbe>();
  return cached;
}

}  // namespace

// The pointer reaches into this probe's vector, so the caller has to keep the probe alive while
// using it.
const ProbedStream* MediaProbe::stream(int index) const {
  return streams_read && index >= 0 && index < static_cast<int>(streams.size()) ? &streams[static_cast<size_t>(index)]
                                                                                : nullptr;
}

int MediaProbe::first_audio_channels() const {
  for (const ProbedStream& s : streams)
    if (s.type == AVMEDIA_TYPE_AUDIO) return s.channels;
  return 0;
}

std::shared_ptr<const MediaProbe> ProbeMedia(const std::string& path) {
  // Taken before probing: a file changed meanwhile is kept under its older state, so the next call
  // sees a difference and probes again.
  const std::optional<FileState> state = StateOf(path);
  // What cannot be looked at is not kept: libav says what it makes of it.
  if (!state) return std::make_shared<const MediaProbe>(Probe(path));
  const std::shared_ptr<CachedProbe> cached = CachedProbeOf(path);
  std::lock_guard<std::mutex> lock(cached->mutex);
  // A failed probe is kept too, and retried only once the file's state changes.
  if (!cached->probe || !(cached->state == state)) {
    cached->probe = std::make_shared<const MediaProbe>(Probe(path));
    cached->state = state;
  }
  // Callers share this probe; a later one replaces the pointer kept here and leaves theirs intact.
  return cached->probe;
}

}  // namespace cli::probe
