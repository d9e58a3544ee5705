#include "pictures/ffms_clip.h"

#include <ffms.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "common/decoding_threads.h"
#include "common/interrupt.h"
#include "frameserver/frames.h"
#include "frameserver/host_error.h"
#include "index/ffms_handles.h"
#include "index/ffms_input_guards.h"
#include "index/index_cache.h"
#include "libav/libav_file_name.h"
#include "libav/read_failure.h"
#include "pictures/native_frame.h"
#include "pictures/shown_frames_source.h"
#include "probe/camera_rules.h"
#include "probe/frame_spacing.h"
#include "probe/media_probe.h"
#include "probe/picture_clock.h"
#include "sound/camera_sound.h"
#include "sound/sound_gaps.h"
#include "sound/sound_reader.h"
#include "script_environment.h"

namespace cli::pictures {
namespace {

void InitializeOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    FFMS_Init(0, 0);
    // Failures are reported with the file's name instead. This also quiets
    // the encoders and muxers, which share FFmpeg's log.
    FFMS_SetLogLevel(FFMS_LOG_QUIET);
  });
}

const char* FfmpegFormatOf(int pixel_type) {
  switch (pixel_type) {
    case CS_YV12:
    case CS_I420: return "yuv420p";
    case CS_YUY2: return "yuyv422";
    case CS_BGR24: return "bgr24";
    case CS_BGR32: return "bgra";
    default: return nullptr;
  }
}

// The codec of the file's first video track, as libavcodec names it; "" if none.
std::string VideoCodecName(FFMS_Indexer* indexer) {
  for (int track = 0; track < FFMS_GetNumTracksI(indexer); ++track)
    if (FFMS_GetTrackTypeI(indexer, track) == FFMS_TYPE_VIDEO) {
      const char* name = FFMS_GetCodecNameI(indexer, track);
      return name ? name : "";
    }
  return "";
}

// Decoding threads for a source: one, unless frames are read in order and
// the codec's threads are exact.
int DecodingThreads(bool sequential, const std::string& codec) {
  return sequential && probe::ThreadsDecodeExactly(codec) ? common::AllowedCores() : 1;
}

// The index's frames of a track, in FFMS2's numbering.
std::vector<IndexedFrame> IndexedFramesOf(FFMS_Track* track) {
  std::vector<IndexedFrame> frames(static_cast<size_t>(std::max(FFMS_GetNumFrames(track), 0)));
  for (size_t n = 0; n < frames.size(); ++n) {
    const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, static_cast<int>(n));
    frames[n] = IndexedFrame{info->PTS, info->KeyFrame != 0};
  }
  return frames;
}

// The significant bits of a track's 32-bit samples as the file says them
// (24 for 24-bit PCM or FLAC, which FFMS2 gives as 32); 32 when it does not.
int StoredSampleBits(const std::string& path, int track) {
  const probe::ProbedStream* sound = probe::ProbeMedia(path)->stream(track);  // FFMS2's tracks are the streams
  if (!sound) return 32;
  for (int said : {sound->bits_per_raw_sample, sound->bits_per_coded_sample})
    if (said > 16 && said < 32) return said;
  return 32;
}

// The field order the container or the codec's headers give a track
// (AVFieldOrder); 0 where the file cannot be read.
int StoredFieldOrder(const std::string& path, int track) {
  const probe::ProbedStream* video = probe::ProbeMedia(path)->stream(track);  // FFMS2's tracks are the streams
  return video ? video->field_order : 0;
}

// The pictures' field order: the first decoded frame's, where it is
// interlaced (H.264 MBAFF and field pairs, MPEG-2 interlaced frames: what
// the decoder sees outranks what a muxer wrote). A first frame that the
// decoder calls progressive may still open an interlaced stream (an H.264
// frame picture among field pairs): the stream's headers then decide.
int FieldOrderOf(const std::string& path, int track, const FFMS_Frame& first) {
  if (first.InterlacedFrame) return first.TopFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
  const int stored = StoredFieldOrder(path, track);
  return probe::IsInterlaced(stored) ? stored : AV_FIELD_PROGRESSIVE;
}

// The pixels' shape: libav's guess from the container or the stream, else
// what FFMS2's decoder read.
void SetSampleAspect(const std::string& path, int track, const FFMS_VideoProperties& props, probe::PictureTags* tags) {
  const probe::ProbedStream* video = probe::ProbeMedia(path)->stream(track);  // FFMS2's tracks are the streams
  int num = video ? video->sample_aspect_num : 0, den = video ? video->sample_aspect_den : 1;
  if (num <= 0 || den <= 0) num = props.SARNum, den = props.SARDen;
  if (num <= 0 || den <= 0) return;
  av_reduce(&tags->sample_aspect_num, &tags->sample_aspect_den, num, den, INT_MAX);
}

// The pictures' length in seconds (0 without pictures): no stretch of the
// sound under them can be silent for longer.
double PicturesSeconds(const VideoInfo& vi) {
  return vi.HasVideo() ? static_cast<double>(vi.num_frames) * vi.fps_denominator / vi.fps_numerator : 0;
}

}  // namespace

int PixelTypeNamed(const std::string& name) {
  if (name == "YV12") return CS_YV12;
  if (name == "I420") return CS_I420;
  if (name == "YUY2") return CS_YUY2;
  if (name == "RGB24") return CS_BGR24;
  if (name == "RGB32") return CS_BGR32;
  return 0;
}

struct FfmsClip::Handles {
  index::IndexPtr index;
  index::VideoSourcePtr video;
  index::AudioSourcePtr audio;
  FFMS_ErrorInfo error{};
};

FfmsClip::FfmsClip(const std::string& path, const SourceOptions& options)
    : CameraFile(VideoInfo{}), path_(path), handles_(std::make_unique<Handles>()) {
  InitializeOnce();
  index::RequireRegularFile(path);
  FFMS_ErrorInfo& error = handles_->error;
  error.Buffer = error_text_;
  error.BufferSize = sizeof error_text_;

  std::string codec;
  int sound_track = -1;
  // Audio is indexed only when asked for.
  handles_->index.reset(Index(options.read_audio, options.audio_track, &codec, &sound_track));
  const bool stream_audio = !handles_->index && options.read_audio && sound_track >= 0;
  // Sound that fails to decode in places: the pictures are indexed alone,
  // and the sound is read straight through with its damage skipped.
  if (stream_audio) handles_->index.reset(Index(false, options.audio_track, &codec, &sound_track));
  if (!handles_->index) Fail("cannot be indexed");

  const int video_track = FFMS_GetFirstIndexedTrackOfType(handles_->index.get(), FFMS_TYPE_VIDEO, &error);
  const int audio_track = options.read_audio && !stream_audio ? sound_track : -1;
  if (video_track >= 0) {
    index::RequireIndexedFrames(path, FFMS_GetNumFrames(FFMS_GetTrackFromIndex(handles_->index.get(), video_track)));
    // Frames read in order come from libav directly where their timestamps
    // tell them apart; FFMS2 then only describes the file.
    if (options.sequential)
      shown_ = ShownFramesSource::Open(path, video_track, codec,
                                       IndexedFramesOf(FFMS_GetTrackFromIndex(handles_->index.get(), video_track)),
                                       decoded_vi_, options.native_format);
    sequential_ = options.sequential;
    codec_ = codec;
    video_track_ = video_track;
    // FFMS2's rate is a million over the mean duration in whole microseconds.
    RequireCountableSpacing(FFMS_GetTrackFromIndex(handles_->index.get(), video_track));
    OpenVideo(shown_ ? 1 : DecodingThreads(options.sequential, codec));
    const FFMS_VideoProperties* props = FFMS_GetVideoProperties(handles_->video.get());
    const FFMS_Frame* first = FFMS_GetFrame(handles_->video.get(), 0, &error);
    if (!first) Fail("its first frame cannot be decoded");
    picture_tags_ = probe::PictureTags{first->ColorRange,     first->ColorSpace,
                                       first->ColorPrimaries, first->TransferCharateristics,
                                       props->Rotation,       FieldOrderOf(path, video_track, *first)};
    SetSampleAspect(path, video_track, *props, &picture_tags_);
    ffmpeg_pixel_format_ = FFMS_GetPixFmt(FfmpegFormatOf(options.pixel_type));
    native_format_ = options.native_format;
    SetDecodedSize(first->EncodedWidth, first->EncodedHeight);
    if (props->FPSNumerator <= 0 || props->FPSDenominator <= 0) Fail("its frame rate cannot be read");
    vi_.fps_numerator = static_cast<unsigned>(props->FPSNumerator);
    vi_.fps_denominator = static_cast<unsigned>(props->FPSDenominator);
    vi_.num_frames = props->NumFrames;
    vi_.pixel_type = options.pixel_type;
    if (shown_ && FFMS_GetNumFrames(FFMS_GetTrackFromIndex(handles_->index.get(), video_track)) != vi_.num_frames)
      shown_.reset();
    ReadFrameTimes();
    decoded_vi_ = vi_;
  }
  if (audio_track >= 0) {
    handles_->audio.reset(FFMS_CreateAudioSource(libav::LibavFileName(path).c_str(), audio_track, handles_->index.get(),
                                                 video_track >= 0 ? FFMS_DELAY_FIRST_VIDEO_TRACK : FFMS_DELAY_NO_SHIFT,
                                                 &error));
    if (!handles_->audio) Fail("its audio cannot be decoded");
    const FFMS_AudioProperties* props = FFMS_GetAudioProperties(handles_->audio.get());
    index::ResampleOptionsPtr resample(FFMS_CreateResampleOptions(handles_->audio.get()));
    const bool deep = options.keep_sample_depth && !options.mix_to_mono && props->SampleFormat == FFMS_FMT_S32;
    resample->SampleFormat = deep ? FFMS_FMT_S32 : FFMS_FMT_S16;
    if (options.mix_to_mono) resample->ChannelLayout = FFMS_CH_FRONT_CENTER;
    if (FFMS_SetOutputFormatA(handles_->audio.get(), resample.get(), &error) != 0)
      Fail("its audio cannot be converted");
    // The properties still describe the file's own format: take the one asked for.
    vi_.audio_samples_per_second = props->SampleRate;
    vi_.sample_type = deep ? SAMPLE_INT32 : SAMPLE_INT16;
    sample_bits_ = deep ? StoredSampleBits(path, audio_track) : 16;
    vi_.nchannels = options.mix_to_mono ? 1 : props->Channels;
    // FFMS2's sample 0 is at the first picture on FFMS2's clock: the
    // sound's is at the first picture shown, this many of FFMS2's on.
    if (video_track >= 0) {
      const probe::Fraction& tick = frame_times_.tick;
      audio_shift_ = probe::SamplesTruncated(first_picture_ticks_, tick.num, tick.den, props->SampleRate) -
                     probe::SamplesTruncated(ffms_first_picture_ticks_, tick.num, tick.den, props->SampleRate);
    }
    vi_.num_audio_samples = std::max<int64_t>(props->NumSamples - audio_shift_, 0);
    ffms_audio_samples_ = vi_.num_audio_samples;
    FindSoundGaps(options, *props);
  } else if (stream_audio) {
    StreamAudio(options);
  } else if (!options.read_audio && !options.without_audio) {
    DescribeAudio(sound_track, options);
  }
}

FFMS_Index* FfmsClip::Index(bool with_audio, int wanted_audio, std::string* codec, int* audio_track) {
  FFMS_Indexer* indexer = FFMS_CreateIndexer(libav::LibavFileName(path_).c_str(), &handles_->error);
  if (!indexer) Fail("cannot be read");
  *codec = VideoCodecName(indexer);
  *audio_track = -1;
  int audio_tracks = 0;
  for (int track = 0; track < FFMS_GetNumTracksI(indexer); ++track)
    if (FFMS_GetTrackTypeI(indexer, track) == FFMS_TYPE_AUDIO && ++audio_tracks == std::max(wanted_audio, 1))
      *audio_track = track;
  if (wanted_audio > 1 && *audio_track < 0) {
    FFMS_CancelIndexing(indexer);
    error_text_[0] = '\0';
    Fail("has no audio track " + std::to_string(wanted_audio) + " (it has " + std::to_string(audio_tracks) + ")");
  }
  // What the file holds is known now; the index itself may be in the cache.
  FFMS_CancelIndexing(indexer);
  const char* failure = nullptr;
  FFMS_Index* index = index::IndexOf(path_, with_audio ? *audio_track : -1, &handles_->error, &failure);
  if (!index && failure == std::string("cannot be read")) Fail(failure);
  return index;
}

void FfmsClip::RequireCountableSpacing(FFMS_Track* track) const {
  const int frames = FFMS_GetNumFrames(track);
  if (frames < 2) return;
  int64_t first = INT64_MAX, last = INT64_MIN;
  for (int n = 0; n < frames; ++n) {
    const int64_t pts = FFMS_GetFrameInfo(track, n)->PTS;
    first = std::min(first, pts);
    last = std::max(last, pts);
  }
  const FFMS_TrackTimeBase* base = FFMS_GetTimeBase(track);
  probe::RequireCountableFrameSpacing(path_, probe::MeanFrameMicroseconds(first, last, base->Num, base->Den, frames));
}

void FfmsClip::ReadFrameTimes() {
  FFMS_Track* track = FFMS_GetTrackFromVideo(handles_->video.get());
  std::vector<int64_t> stored(static_cast<size_t>(vi_.num_frames));
  for (int n = 0; n < vi_.num_frames; ++n) stored[static_cast<size_t>(n)] = FFMS_GetFrameInfo(track, n)->PTS;
  if (!stored.empty()) first_picture_ticks_ = ffms_first_picture_ticks_ = stored.front();
  // FFMS2's time base gives milliseconds: seconds per tick are Num / (Den * 1000).
  const FFMS_TrackTimeBase* base = FFMS_GetTimeBase(track);
  // Where FFMS2 times the pictures by decoding, the sound goes by the
  // first picture's presentation time, the clock the sound is timed by.
  if (!stored.empty())
    first_picture_ticks_ = probe::FirstPictureOnTheSoundsClock(
        stored.front(), probe::FirstPictureTimesOf(path_, video_track_, probe::Fraction{base->Num, base->Den * 1000}));
  // FFMS2's rate spans the pictures decoded but not shown too (those an
  // edit list drops), and slows where a cut left a few pictures out: the
  // rate is the shown pictures', as the container description counts it.
  if (stored.size() >= 2)
    probe::ShownFrameRate(path_, stored, base->Num, base->Den, &vi_.fps_numerator, &vi_.fps_denominator);
  frame_times_ = probe::FrameTimesOf(stored, probe::Fraction{base->Num, base->Den * 1000},
                                     probe::Fraction{vi_.fps_numerator, vi_.fps_denominator});
}

void FfmsClip::FindSoundGaps(const SourceOptions& options, const FFMS_AudioProperties& props) {
  // FFMS2's sample 0 is at the first picture on its clock, or at the first sound without pictures.
  double ffms_zero = props.FirstTime;
  if (handles_->video)
    ffms_zero = static_cast<double>(ffms_first_picture_ticks_) * static_cast<double>(frame_times_.tick.num) /
                static_cast<double>(frame_times_.tick.den);
  // Only where the timestamps span more than the samples do: FFMS2 lets its
  // samples follow one another across the stretches they skip.
  const double decoded = static_cast<double>(props.NumSamples) / props.SampleRate - (props.FirstTime - ffms_zero);
  if (!(props.LastEndTime - props.FirstTime > decoded + sound::kSoundJoinSeconds)) return;
  // The sound is then placed as the control's is, by the same rule: the
  // gaps silent, and the output's sound where the control's levels have it.
  // 16-bit sound is read by the control's reader; deeper sound stays
  // FFMS2's, its samples placed where that reader places them.
  if (vi_.sample_type != SAMPLE_INT32) {
    handles_->audio.reset();
    return StreamAudio(options);
  }
  std::optional<sound::StreamTime> first_picture;
  if (handles_->video)
    first_picture = sound::StreamTime{first_picture_ticks_, frame_times_.tick.num, frame_times_.tick.den};
  gap_fill_ =
      sound::GapFill(sound::SoundSkipsOf(path_, options.audio_track, first_picture, PicturesSeconds(vi_), &warnings_));
  vi_.num_audio_samples += gap_fill_.added();
}

void FfmsClip::StreamAudio(const SourceOptions& options) {
  // Sample 0 is at the first picture shown, as the FFMS2 sound is placed.
  std::optional<sound::StreamTime> first_picture;
  if (handles_->video)
    first_picture = sound::StreamTime{first_picture_ticks_, frame_times_.tick.num, frame_times_.tick.den};
  libav_sound_ = sound::OpenCameraSound(path_, options.audio_track, first_picture, PicturesSeconds(vi_),
                                        options.mix_to_mono, &warnings_);
  vi_.audio_samples_per_second = libav_sound_->sample_rate();
  vi_.sample_type = SAMPLE_INT16;
  sample_bits_ = 16;
  vi_.nchannels = libav_sound_->channels();
  vi_.num_audio_samples = libav_sound_->samples();
  error_text_[0] = '\0';  // a failed indexing's reason no longer holds
}

void FfmsClip::DescribeAudio(int track, const SourceOptions& options) {
  if (track < 0) return;
  const std::shared_ptr<const probe::MediaProbe> probe = probe::ProbeMedia(path_);
  const probe::ProbedStream* sound = probe->stream(track);  // FFMS2's tracks are the streams
  if (!sound) return;
  vi_.audio_samples_per_second = sound->sample_rate;
  vi_.sample_type = SAMPLE_INT16;
  vi_.nchannels = options.mix_to_mono ? 1 : sound->channels;
  if (probe->duration > 0)
    vi_.num_audio_samples = av_rescale(probe->duration, vi_.audio_samples_per_second, AV_TIME_BASE);
}

FfmsClip::~FfmsClip() = default;

bool FfmsClip::sound_as_stored() const { return handles_->audio && !libav_sound_ && gap_fill_.empty(); }

void FfmsClip::OpenVideo(int threads) {
  // Seeking is frame-accurate only with one decoding thread.
  handles_->video.reset(FFMS_CreateVideoSource(libav::LibavFileName(path_).c_str(), video_track_, handles_->index.get(),
                                               threads, sequential_ ? FFMS_SEEK_LINEAR : FFMS_SEEK_NORMAL,
                                               &handles_->error));
  if (!handles_->video) Fail("its video cannot be decoded");
}

void FfmsClip::PlanReads(std::vector<int> frames) {
  if (!shown_) return;
  for (int& frame : frames) frame = StoredFrame(frame);
  shown_->Plan(std::move(frames));
}

FfmsClip::PlanCounts FfmsClip::plan_counts() const {
  if (!shown_) return given_up_counts_;
  return PlanCounts{shown_->frames_from_plan(), shown_->frames_off_plan(), shown_->pictures_decoded()};
}

int FfmsClip::StoredFrame(int n) const { return std::clamp(n, 0, std::max(vi_.num_frames - 1, 0)); }

void FfmsClip::Fail(const std::string& what) const {
  throw std::runtime_error(path_ + ": " + what + (error_text_[0] ? std::string(" (") + error_text_ + ")" : ""));
}

void FfmsClip::SetDecodedSize(int width, int height) {
  if (!handles_->video) return;
  const int formats[] = {native_format_.libav_format_or(ffmpeg_pixel_format_), -1};
  if (FFMS_SetOutputFormatV2(handles_->video.get(), formats, width, height, FFMS_RESIZER_BICUBIC,
                             &handles_->error) != 0)
    Fail("its video cannot be converted");
  decoded_vi_.width = width;
  decoded_vi_.height = height;
  if (fitter_) return;  // the clip keeps the frame's size
  vi_.width = width;
  vi_.height = height;
}

void FfmsClip::FitInto(const FitFrame& frame) {
  if (!handles_->video) return;
  try {
    fitter_ = std::make_unique<PictureFitter>(native_format_.libav_format_or(ffmpeg_pixel_format_), decoded_vi_.width,
                                              decoded_vi_.height, picture_tags_.sample_aspect_num,
                                              picture_tags_.sample_aspect_den, frame,
                                              probe::IsInterlaced(picture_tags_.field_order));
  } catch (const std::runtime_error& failure) {
    Fail(failure.what());
  }
  const FitArea& area = fitter_->area();
  // Pictures that fill the frame at their own size are shown as decoded.
  if (area.width == decoded_vi_.width && area.height == decoded_vi_.height && frame.width == area.width &&
      frame.height == area.height)
    fitter_.reset();
  vi_.width = frame.width;
  vi_.height = frame.height;
}

PVideoFrame FfmsClip::Fitted(const uint8_t* const* data, const int* pitches, int n) const {
  PVideoFrame fitted = native_format_.handed_through() ? NativeBlackFrame(native_format_.libav_format(), vi_.width,
                                                                          vi_.height, frameserver::FrameTag{0, n})
                                                       : VideoFrame::New(vi_, frameserver::FrameTag{0, n});
  uint8_t* out[4] = {nullptr, nullptr, nullptr, nullptr};
  int out_pitches[4] = {0, 0, 0, 0};
  for (int p = 0; p < fitted->plane_count(); ++p) {
    out[p] = fitted->data(p);
    out_pitches[p] = fitted->layout(p).pitch;
  }
  fitter_->Draw(data, pitches, out, out_pitches);
  return fitted;
}

PVideoFrame FfmsClip::GetFrame(int n, IScriptEnvironment* env) {
  n = StoredFrame(n);
  if (shown_) {
    PVideoFrame shown;
    try {
      shown = shown_->Frame(n);
    } catch (const std::runtime_error& failure) {
      env->ThrowError("%s", failure.what());
    }
    if (shown && fitter_) {
      const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
      int pitches[4] = {0, 0, 0, 0};
      for (int p = 0; p < shown->plane_count(); ++p) {
        planes[p] = shown->data(p);
        pitches[p] = shown->layout(p).pitch;
      }
      return Fitted(planes, pitches, n);
    }
    if (shown) return shown;
    // Pictures libav's timestamps cannot place, or in another format or size: FFMS2 decodes from here on.
    given_up_counts_ = plan_counts();
    shown_.reset();
    OpenVideo(DecodingThreads(sequential_, codec_));
    SetDecodedSize(decoded_vi_.width, decoded_vi_.height);
  }
  const FFMS_Frame* frame = handles_->video ? FFMS_GetFrame(handles_->video.get(), n, &handles_->error) : nullptr;
  if (!frame) env->ThrowError("%s: frame %d cannot be decoded (%s)", path_.c_str(), n, error_text_);
  // FFMS2's picture holds only until the next FFMS_GetFrame: copied once, either way.
  if (fitter_) return Fitted(frame->Data, frame->Linesize, n);
  if (native_format_.handed_through())
    return NativeFrameCopy(frame->Data, frame->Linesize, native_format_.libav_format(), vi_.width, vi_.height,
                           frameserver::FrameTag{0, n});
  PVideoFrame result = VideoFrame::New(vi_, frameserver::FrameTag{0, n});
  for (int p = 0; p < result->plane_count(); ++p) {
    const frameserver::PlaneLayout& layout = result->layout(p);
    for (int y = 0; y < layout.height; ++y)
      std::memcpy(result->data(p) + static_cast<size_t>(y) * layout.pitch,
                  frame->Data[p] + static_cast<size_t>(y) * frame->Linesize[p], static_cast<size_t>(layout.row_size));
  }
  return result;
}

void FfmsClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  const size_t channels = static_cast<size_t>(vi_.nchannels);
  if (libav_sound_) return libav_sound_->Read(static_cast<int16_t*>(buf), start, count);
  const size_t sample_size = channels * static_cast<size_t>(vi_.BytesPerChannelSample());  // all channels
  std::memset(buf, 0, static_cast<size_t>(count) * sample_size);
  if (!handles_->audio) return;
  if (gap_fill_.empty()) return ReadFfmsAudio(static_cast<uint8_t*>(buf), start, count, env);
  // The gaps stay silent; FFMS2's samples, which follow one another, go around them.
  gap_fill_.Map(start, count, [&](int64_t offset, int64_t from, int64_t samples) {
    ReadFfmsAudio(static_cast<uint8_t*>(buf) + static_cast<size_t>(offset) * sample_size, from, samples, env);
  });
}

void FfmsClip::ReadFfmsAudio(uint8_t* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  const size_t sample_size = static_cast<size_t>(vi_.nchannels) * static_cast<size_t>(vi_.BytesPerChannelSample());
  // FFMS2 refuses reads outside the track: read the overlap, the rest stays silent.
  const int64_t first = std::max<int64_t>({start, 0, -audio_shift_});
  const int64_t last = std::min(start + count, ffms_audio_samples_);
  if (first >= last) return;
  uint8_t* out = buf + static_cast<size_t>(first - start) * sample_size;
  auto read = [&](uint8_t* into, int64_t from, int64_t samples) {
    if (FFMS_GetAudio(handles_->audio.get(), into, from + audio_shift_, samples, &handles_->error) != 0)
      env->ThrowError("%s: audio at sample %lld cannot be decoded (%s)", path_.c_str(),
                      static_cast<long long>(from), error_text_);
  };
  const int64_t block = std::max<int64_t>(vi_.audio_samples_per_second, 1);
  if (last - first > block) return read(out, first, last - first);
  if (first < read_ahead_start_ || last > read_ahead_start_ + read_ahead_count_) {
    read_ahead_count_ = 0;  // stays empty if the read fails
    const int64_t samples = std::min(block, ffms_audio_samples_ - first);
    read_ahead_.resize(static_cast<size_t>(samples) * sample_size);
    read(read_ahead_.data(), first, samples);
    read_ahead_start_ = first;
    read_ahead_count_ = samples;
  }
  std::memcpy(out, read_ahead_.data() + static_cast<size_t>(first - read_ahead_start_) * sample_size,
              static_cast<size_t>(last - first) * sample_size);
}

}  // namespace cli::pictures
