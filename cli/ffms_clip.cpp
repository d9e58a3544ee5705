/*
 * Opens a media file through FFMS2 and serves it as a clip. The constructor indexes the file,
 * opens the first video and first audio track, sets their output formats and fills vi_, which the
 * read methods then use for ranges and sizes. GetFrame and GetAudio decode on demand into the
 * caller's format. The FFMS2 calls share one error record whose text lives in the object, so a
 * failure at any stage can be reported with the path and FFMS2's reason.
 */
#include "cli/ffms_clip.h"

#include <ffms.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "frameserver/frames.h"
#include "frameserver/host_error.h"
#include "script_environment.h"

namespace cli {
namespace {

struct IndexDeleter {
  void operator()(FFMS_Index* index) const { FFMS_DestroyIndex(index); }
};
struct VideoDeleter {
  void operator()(FFMS_VideoSource* source) const { FFMS_DestroyVideoSource(source); }
};
struct AudioDeleter {
  void operator()(FFMS_AudioSource* source) const { FFMS_DestroyAudioSource(source); }
};
struct ResampleDeleter {
  void operator()(FFMS_ResampleOptions* options) const { FFMS_DestroyResampleOptions(options); }
};

// Called by every constructor. call_once makes clips opened on several threads wait until the
// first call has finished.
void InitializeOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    FFMS_Init(0, 0);
    // Failures are reported with the file's name instead. This also quiets
    // the encoders and muxers, which share FFmpeg's log.
    FFMS_SetLogLevel(FFMS_LOG_QUIET);
  });
}

// Both planar 4:2:0 types ask for the same FFmpeg format. GetFrame copies plane by plane, by
// index.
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

}  // namespace

int PixelTypeNamed(const std::string& name) {
  if (name == "YV12") return CS_YV12;
  if (name == "I420") return CS_I420;
  if (name == "YUY2") return CS_YUY2;
  if (name == "RGB24") return CS_BGR24;
  if (name == "RGB32") return CS_BGR32;
  return 0;
}

// Members are destroyed in reverse order, so the audio and video sources go before the index they
// were made from.
struct FfmsClip::Handles {
  std::unique_ptr<FFMS_Index, IndexDeleter> index;
  std::unique_ptr<FFMS_VideoSource, VideoDeleter> video;
  std::unique_ptr<FFMS_AudioSource, AudioDeleter> audio;
  FFMS_ErrorInfo error{};
};

FfmsClip::FfmsClip(const std::string& path, const SourceOptions& options)
    : path_(path), handles_(std::make_unique<Handles>()) {
  InitializeOnce();
  FFMS_ErrorInfo& error = handles_->error;
  // The buffer is this object's own error_text_, so FFMS2 writes its reason where Fail, GetFrame
  // and GetAudio read it. The handles are already built when the body runs, so a throw from Fail
  // still releases whatever was opened.
  error.Buffer = error_text_;
  error.BufferSize = sizeof error_text_;

  FFMS_Indexer* indexer = FFMS_CreateIndexer(path.c_str(), &error);
  if (!indexer) Fail("cannot be read");
  // Audio is indexed only when asked for.
  FFMS_TrackTypeIndexSettings(indexer, FFMS_TYPE_AUDIO, 1, 0);
  handles_->index.reset(FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error));  // frees the indexer
  if (!handles_->index) Fail("cannot be indexed");

  // A negative track number means that the file has no such track. That is not an error here: the
  // matching part of vi_ stays zero and the clip has only the other kind.
  const int video_track = FFMS_GetFirstIndexedTrackOfType(handles_->index.get(), FFMS_TYPE_VIDEO, &error);
  const int audio_track = FFMS_GetFirstIndexedTrackOfType(handles_->index.get(), FFMS_TYPE_AUDIO, &error);
  if (video_track >= 0) {
    // One decoding thread: frame-accurate seeking.
    handles_->video.reset(
        FFMS_CreateVideoSource(path.c_str(), video_track, handles_->index.get(), 1, FFMS_SEEK_NORMAL, &error));
    if (!handles_->video) Fail("its video cannot be decoded");
    const FFMS_VideoProperties* props = FFMS_GetVideoProperties(handles_->video.get());
    // The picture size is known only from a decoded frame, so frame 0 is read before the output
    // format is set.
    const FFMS_Frame* first = FFMS_GetFrame(handles_->video.get(), 0, &error);
    if (!first) Fail("its first frame cannot be decoded");
    // FFMS2 takes a list of acceptable formats ended by -1. With a single entry it has to convert
    // to that one.
    const int format[] = {FFMS_GetPixFmt(FfmpegFormatOf(options.pixel_type)), -1};
    // Width and height fall back separately: asking for width 640 alone keeps the encoded height.
    vi_.width = options.width > 0 ? options.width : first->EncodedWidth;
    vi_.height = options.height > 0 ? options.height : first->EncodedHeight;
    if (FFMS_SetOutputFormatV2(handles_->video.get(), format, vi_.width, vi_.height, FFMS_RESIZER_BICUBIC,
                               &error) != 0)
      Fail("its video cannot be converted");
    vi_.fps_numerator = static_cast<unsigned>(props->FPSNumerator);
    vi_.fps_denominator = static_cast<unsigned>(props->FPSDenominator);
    vi_.num_frames = props->NumFrames;
    vi_.pixel_type = options.pixel_type;
  }
  if (audio_track >= 0) {
    // With video, the audio is shifted so that sample 0 falls at the first picture; without it
    // there is nothing to align to. GetAudio's positions count from that point.
    handles_->audio.reset(FFMS_CreateAudioSource(
        path.c_str(), audio_track, handles_->index.get(),
        video_track >= 0 ? FFMS_DELAY_FIRST_VIDEO_TRACK : FFMS_DELAY_NO_SHIFT, &error));
    if (!handles_->audio) Fail("its audio cannot be decoded");
    const FFMS_AudioProperties* props = FFMS_GetAudioProperties(handles_->audio.get());
    std::unique_ptr<FFMS_ResampleOptions, ResampleDeleter> resample(FFMS_CreateResampleOptions(handles_->audio.get()));
    resample->SampleFormat = FFMS_FMT_S16;
    if (options.mix_to_mono) resample->ChannelLayout = FFMS_CH_FRONT_CENTER;
    if (FFMS_SetOutputFormatA(handles_->audio.get(), resample.get(), &error) != 0)
      Fail("its audio cannot be converted");
    // The properties still describe the file's own format: take the one asked for.
    vi_.audio_samples_per_second = props->SampleRate;
    vi_.sample_type = SAMPLE_INT16;
    // The channel count must agree with the layout requested above, because GetAudio sizes the
    // caller's buffer from it.
    vi_.nchannels = options.mix_to_mono ? 1 : props->Channels;
    vi_.num_audio_samples = props->NumSamples;
  }
}

FfmsClip::~FfmsClip() = default;

void FfmsClip::Fail(const std::string& what) const {
  // FFMS2's reason is added in brackets only when there is one.
  throw std::runtime_error(path_ + ": " + what + (error_text_[0] ? std::string(" (") + error_text_ + ")" : ""));
}

void FfmsClip::Trim(int frames) {
  // Only shortens: a length at or beyond the current one changes nothing.
  if (frames >= vi_.num_frames) return;
  vi_.num_frames = frames;
  // Audio that already ends earlier keeps its length. At 25 fps and 48000 Hz, trimming to 100
  // frames leaves at most 192000 samples.
  if (vi_.HasAudio()) vi_.num_audio_samples = std::min(vi_.num_audio_samples, vi_.AudioSamplesFromFrames(frames));
}

PVideoFrame FfmsClip::GetFrame(int n, IScriptEnvironment* env) {
  // The inner max keeps the upper bound at 0 when there are no frames; clamp requires bounds in
  // order.
  n = std::clamp(n, 0, std::max(vi_.num_frames - 1, 0));
  // A clip without video gets a null frame and so takes the same error path as a failed decode.
  const FFMS_Frame* frame = handles_->video ? FFMS_GetFrame(handles_->video.get(), n, &handles_->error) : nullptr;
  if (!frame) env->ThrowError("%s: frame %d cannot be decoded (%s)", path_.c_str(), n, error_text_);
  PVideoFrame result = VideoFrame::New(vi_, frameserver::FrameTag{0, n});
  for (int p = 0; p < result->plane_count(); ++p) {
    const frameserver::PlaneLayout& layout = result->layout(p);
    // Rows are copied one at a time because the two buffers may pad their rows differently; only
    // row_size bytes of each carry picture.
    for (int y = 0; y < layout.height; ++y)
      std::memcpy(result->data(p) + static_cast<size_t>(y) * layout.pitch,
                  frame->Data[p] + static_cast<size_t>(y) * frame->Linesize[p], static_cast<size_t>(layout.row_size));
  }
  return result;
}

void FfmsClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  const size_t frame_bytes = static_cast<size_t>(vi_.nchannels) * sizeof(int16_t);
  // The whole buffer is silenced first, so early returns and the parts outside the track need no
  // further work.
  std::memset(buf, 0, static_cast<size_t>(count) * frame_bytes);
  if (!handles_->audio) return;
  // FFMS2 refuses reads outside the track: read the overlap, the rest stays silent.
  const int64_t first = std::max<int64_t>(start, 0);
  const int64_t last = std::min(start + count, vi_.num_audio_samples);
  if (first >= last) return;
  // The output is moved past the samples that lie before the start. For start -100 and count 300
  // in a long enough stereo clip, first is 0 and last 200: 200 samples are written after 100
  // silent ones, 400 bytes in.
  auto* out = static_cast<uint8_t*>(buf) + static_cast<size_t>(first - start) * frame_bytes;
  if (FFMS_GetAudio(handles_->audio.get(), out, first, last - first, &handles_->error) != 0)
    env->ThrowError("%s: audio at sample %lld cannot be decoded (%s)", path_.c_str(),
                    static_cast<long long>(first), error_text_);
}

}  // namespace cli
