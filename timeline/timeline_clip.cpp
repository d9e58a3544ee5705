/*
 * Gives a file's clip the timeline's rate and length and translates each request back to the file.
 * The constructor works out the lengths from the pictures' times and the offset; pictures are then
 * looked up by time, and sound is shifted by a fixed number of samples. Trim and PadTo change the
 * lengths afterwards, and PadTo also turns on black for times the file does not cover.
 */
#include "timeline/timeline_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frameserver/frames.h"
#include "pictures/native_frame.h"
#include "timeline/timeline.h"

namespace cli::timeline {
namespace {

// Black in the clip's pixel type: limited-range YUV, or RGB zeros.
PVideoFrame BlackFrame(const VideoInfo& vi) {
  PVideoFrame frame = VideoFrame::New(vi, frameserver::FrameTag{0, -1});
  if (vi.IsColorSpace(CS_BGR24) || vi.IsColorSpace(CS_BGR32)) return frame;
  for (int p = 0; p < frame->plane_count(); ++p) {
    const frameserver::PlaneLayout& layout = frame->layout(p);
    for (int y = 0; y < layout.height; ++y) {
      uint8_t* row = frame->data(p) + static_cast<size_t>(y) * layout.pitch;
      // Packed YUY2 alternates luma and chroma bytes in its one plane; planar clips have luma in
      // plane 0 and chroma in the rest.
      if (vi.IsColorSpace(CS_YUY2))
        for (int x = 0; x < layout.row_size; ++x) row[x] = x % 2 ? 128 : 16;
      else
        std::memset(row, p == 0 ? 16 : 128, static_cast<size_t>(layout.row_size));
    }
  }
  return frame;
}

}  // namespace

TimelineClip::TimelineClip(PClip source, probe::FrameTimes times, probe::Fraction fps, probe::Fraction offset)
    : SourceClip(source->GetVideoInfo()), source_(source), times_(std::move(times)), fps_(fps), offset_(offset) {
  vi_.fps_numerator = static_cast<unsigned>(fps.num);
  vi_.fps_denominator = static_cast<unsigned>(fps.den);
  const VideoInfo& file = source_->GetVideoInfo();
  // What the file covers, from the timeline's start.
  probe::Fraction covered = probe::Duration(times_);
  if (times_.starts.empty() && file.HasAudio()) covered = {file.num_audio_samples, file.audio_samples_per_second};
  // Adds the offset as a fraction: 10 s covered at offset -5/2 end at 15/2 s, which at 25 fps
  // rounds to 188 frames. An end before the timeline's start leaves none.
  const probe::Fraction end{covered.num * offset.den + offset.num * covered.den, covered.den * offset.den};
  vi_.num_frames = std::max(FramesCovering(end, fps), 0);
  if (file.HasAudio()) {
    offset_samples_ = static_cast<int64_t>(
        std::llround(static_cast<double>(offset.num) * file.audio_samples_per_second / static_cast<double>(offset.den)));
    vi_.num_audio_samples = std::max<int64_t>(file.num_audio_samples + offset_samples_, 0);
  }
}

// The samples that `frames` of the timeline last, at its rate: a sound file
// without pictures too, which VideoInfo::AudioSamplesFromFrames counts as none.
int64_t TimelineClip::SamplesOfFrames(int frames) const {
  // Multiplies in 128 bits before the one division, which rounds down: 100 frames at 30000/1001
  // and 48000 Hz are 160160 samples.
  return static_cast<int64_t>(static_cast<__int128>(frames) * vi_.audio_samples_per_second * fps_.den / fps_.num);
}

// Only ever shortens; the sound keeps its own end if that comes sooner.
void TimelineClip::Trim(int frames) {
  if (frames >= vi_.num_frames) return;
  vi_.num_frames = frames;
  if (vi_.HasAudio()) vi_.num_audio_samples = std::min(vi_.num_audio_samples, SamplesOfFrames(frames));
}

// Sets both lengths outright, whether longer or shorter than before.
void TimelineClip::PadTo(int frames, frameserver::HandedFormat native_format) {
  padded_ = true;
  native_format_ = native_format;
  vi_.num_frames = frames;
  if (vi_.HasAudio()) vi_.num_audio_samples = SamplesOfFrames(frames);
}

int TimelineClip::FrameInFile(int n) const {
  // Until padded, times outside the file fall to its first or last picture. Once padded, a file
  // without pictures is black throughout.
  if (padded_ && !Covers(times_, fps_, n, offset_)) return -1;
  return FrameOnScreen(times_, fps_, n, offset_);
}

PVideoFrame TimelineClip::GetFrame(int n, IScriptEnvironment* env) {
  const int frame = FrameInFile(n);
  if (frame < 0) {
    // Made once and handed out for every black frame, so a later PadTo with another format would
    // not change it.
    if (!black_)
      black_ = native_format_.handed_through() ? pictures::NativeBlackFrame(native_format_.libav_format(), vi_.width,
                                                                            vi_.height, frameserver::FrameTag{0, -1})
                                               : BlackFrame(vi_);
    return black_;
  }
  return source_->GetFrame(frame, env);
}

void TimelineClip::GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) {
  source_->GetAudio(buf, start - offset_samples_, count, env);
}

}  // namespace cli::timeline
