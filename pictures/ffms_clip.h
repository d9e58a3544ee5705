// A clip read from a media file with FFMS2: frame-accurate video converted to
// one pixel type (or handed through in a format of its own), and
// sample-accurate audio as 16-bit samples, or at its own depth.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frameserver/handed_format.h"
#include "frameserver/source_clip.h"
#include "pictures/described_file.h"
#include "pictures/picture_fit.h"
#include "probe/frame_times.h"
#include "probe/picture_tags.h"
#include "sound/sound_gaps.h"

struct FFMS_Index;
struct FFMS_Track;
struct FFMS_AudioProperties;

namespace cli::sound {
class SoundReader;
}  // namespace cli::sound

namespace cli::pictures {

class ShownFramesSource;

struct SourceOptions {
  int pixel_type = 0;      // one of the CS_ colour spaces
  bool mix_to_mono = false;  // mix every channel of the audio down to one
  // Index and decode the audio. Without it the audio is only described
  // (rate, channels, length) and reads as silence: for clips whose sound
  // only has to be described.
  bool read_audio = true;
  // The clip has no sound at all, as KillAudio gives: for a clip whose sound
  // is never used, so that its format cannot stand in the way.
  bool without_audio = false;
  int audio_track = 1;  // which of the file's sound tracks, from 1
  // Frames are asked for in ascending order: decoded with as many threads as
  // the process has cores where the codec's threads give the same frames as
  // one (one thread otherwise), by libav seeking to the keyframe before a
  // frame far ahead where timestamps tell the pictures apart, by FFMS2
  // decoding straight through otherwise. Without it one thread decodes and
  // seeks, frame-accurately, to any frame asked for.
  bool sequential = false;
  // libav's pixel format to hand the pictures through in, where it is not
  // the one `pixel_type` names: frames are then VideoFrame::Borrowing frames
  // with this native_format, while the clip's description keeps pixel_type
  // (the filter only routes frames). The clip's own: frames are in
  // pixel_type's format.
  frameserver::HandedFormat native_format;
  // Sound of 24 or 32 bits (integer) is read as SAMPLE_INT32, the value in
  // the top bits as libav holds it, instead of 16-bit: for the sound that
  // reaches the output. Float and 8- or 16-bit sound, and sound mixed to
  // mono, are 16-bit either way.
  bool keep_sample_depth = false;
};

// The pixel type named "YV12", "I420", "YUY2", "RGB24" or "RGB32"; 0 for any other name.
int PixelTypeNamed(const std::string& name);

class FfmsClip : public CameraFile {
 public:
  // Indexes the file, video and audio. Throws std::runtime_error naming the
  // file and the reason.
  FfmsClip(const std::string& path, const SourceOptions& options);
  ~FfmsClip() override;

  const std::string& path() const override { return path_; }
  // What was found wrong with the file but read past, one line each,
  // naming the file: damaged stretches of sound, say.
  const std::vector<std::string>& warnings() const override { return warnings_; }
  // When each picture starts, from the file's timestamps; empty without video.
  const probe::FrameTimes& frame_times() const override { return frame_times_; }
  // The first picture's stored time, in frame_times().tick: its
  // presentation time, the clock the sound is timed by, also where FFMS2
  // times the pictures by decoding (see probe/picture_clock.h).
  int64_t first_picture_ticks() const override { return first_picture_ticks_; }
  // How the file's pictures are to be shown, from its first frame.
  const probe::PictureTags& picture_tags() const override { return picture_tags_; }
  // The format the pictures are handed through in (SourceOptions::native_format).
  frameserver::HandedFormat native_format() const override { return native_format_; }
  // The significant bits of each sample: 16, or 24 or 32 for SAMPLE_INT32.
  int sample_bits() const override { return sample_bits_; }
  // FFMS2's sound, indexed whole, with no gap put in (a damaged sound, or
  // one whose timestamps skip, is read otherwise).
  bool sound_as_stored() const override;
  // Fits the pictures into this frame from now on: decoded at their own
  // size, then scaled into it (PictureFitter).
  void FitInto(const FitFrame& frame) override;
  // The frames that will be asked for, in order (as GetFrame takes them:
  // outside the clip too): a sequential source decodes them ahead on a
  // thread of its own.
  void PlanReads(std::vector<int> frames);
  // Since PlanReads: the frames handed out from the plan, and those asked
  // for off it and decoded on request (0 and 0 where nothing decodes ahead),
  // and the pictures decoded for them (the references they needed too).
  struct PlanCounts {
    int from_plan = 0;
    int off_plan = 0;
    int decoded = 0;
  };
  PlanCounts plan_counts() const;

  // The stored frame that frame n gives: the first or last outside the clip.
  int StoredFrame(int n) const;
  // Frames outside the clip give its first or last frame.
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  // Samples before the start or past the end are silence.
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

 private:
  struct Handles;
  [[noreturn]] void Fail(const std::string& what) const;
  // Indexes the file: its pictures, and its sound too if asked. Fills in
  // the video codec's name and the wanted audio track (1 is the first; -1
  // if the file has no sound); nullptr when the indexing fails.
  FFMS_Index* Index(bool with_audio, int wanted_audio, std::string* codec, int* audio_track);
  // Refuses a track whose pictures are too close or too far apart for FFMS2
  // to count a rate from (RequireCountableFrameSpacing).
  void RequireCountableSpacing(FFMS_Track* track) const;
  // Makes FFMS2's video source, with this many decoding threads.
  void OpenVideo(int threads);
  // Has FFMS2 give its pictures at this size, in the clip's format.
  void SetDecodedSize(int width, int height);
  // The decoded picture (planes and pitches as libav holds them) fitted into the frame.
  PVideoFrame Fitted(const uint8_t* const* data, const int* pitches, int n) const;
  // Reads the pictures' times from the index, and the rate they are shown at.
  void ReadFrameTimes();
  // Where the timestamps of FFMS2's sound skip a stretch (FFMS2 would close
  // it up), the sound is placed by the libav reader's rule: the gaps are
  // silence, each told in a warning.
  void FindSoundGaps(const SourceOptions& options, const FFMS_AudioProperties& props);
  // FFMS2's samples from `start` into `buf`, which is silent already;
  // silence outside the track.
  void ReadFfmsAudio(uint8_t* buf, int64_t start, int64_t count, IScriptEnvironment* env);
  // Reads the sound straight through with libav: past its damage, across its gaps.
  void StreamAudio(const SourceOptions& options);
  // Fills the audio description from the container, without decoding.
  void DescribeAudio(int track, const SourceOptions& options);

  std::string path_;
  int ffmpeg_pixel_format_ = -1;
  frameserver::HandedFormat native_format_;
  int sample_bits_ = 16;
  std::unique_ptr<Handles> handles_;
  std::unique_ptr<sound::SoundReader> libav_sound_;  // the sound where libav reads it
  int64_t ffms_audio_samples_ = 0;  // FFMS2's, from sample 0
  // FFMS2's sound sample at this clip's sample 0 (see probe/picture_clock.h).
  int64_t audio_shift_ = 0;
  sound::GapFill gap_fill_;  // where deep sound's timestamps skip, as the libav reader places it
  // Sequential video decoded with libav, where timestamps place the
  // pictures; null where FFMS2 decodes.
  std::unique_ptr<ShownFramesSource> shown_;
  PlanCounts given_up_counts_;  // shown_'s, once FFMS2 decodes instead
  bool sequential_ = false;
  std::string codec_;  // the video's, as libavcodec names it
  int video_track_ = -1;  // for sound that FFMS2 cannot index
  std::vector<std::string> warnings_;
  probe::FrameTimes frame_times_;
  int64_t first_picture_ticks_ = 0;       // the first picture shown, on the sound's clock
  int64_t ffms_first_picture_ticks_ = 0;  // the same on FFMS2's clock
  probe::PictureTags picture_tags_;
  // The pictures as decoded, before any fitting: what the sources give.
  VideoInfo decoded_vi_;
  std::unique_ptr<PictureFitter> fitter_;  // null: the pictures are shown as decoded
  char error_text_[1024] = {0};
  // Audio is read ahead a block at a time: a scan asks for one frame's
  // worth after another, and each read of FFMS2 has a cost of its own.
  std::vector<uint8_t> read_ahead_;
  int64_t read_ahead_start_ = 0;
  int64_t read_ahead_count_ = 0;
};

}  // namespace cli::pictures
