// The input files opened as clips and placed on one timeline.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clip.h"
#include "frameserver/handed_format.h"
#include "probe/frame_times.h"
#include "probe/picture_tags.h"
#include "sound/channel_choice.h"
#include "timeline/input_names.h"

namespace cli::timeline {

class RenderPasses;

struct InputOptions {
  std::string clip1, clip2, control;  // control: "" means clip1's audio
  std::string pixel_type = "YV12";
  bool pixel_type_given = false;  // --pixel-type was given
  // The format that clip1's and clip2's pictures are handed through in
  // (SourceOptions::native_format): libav's, or pixel_type's.
  frameserver::HandedFormat native_format;
  std::string fps;  // the output's rate, "N/D" or "N"; "" for clip1's
  // Where clip2 and the control start, in seconds after clip1 (negative:
  // before); unset: together with clip1.
  std::optional<double> offset2, offset_control;
  bool sync = false;         // find both starts from the sound
  int audio_track = 1;       // clip1's sound track, from 1: the output's, and the control's by default
  sound::ChannelRequest control_channels;  // which of the control's channels make its mono sound
  bool trim = false;         // the output covers the time that every input covers
  bool pad = false;          // the output covers clip1, black and silence where others have nothing
  // Scale clip2 into clip1's frame, its shape kept (bars around it), or
  // with `stretch` filling it.
  bool scale = false, stretch = false;
  bool clip1_sound = false;  // clip1's audio is read, not only described
  bool in_order = false;     // the clips' frames are read in ascending order
  // Which sound the output carries (--sound): "clip1", "control", or "" for
  // the control's where it is a file of its own (OutputSoundIsControls).
  std::string sound;
  // Only a render opens the output's sound: the control's own samples, every
  // channel at its own depth, placed as the control is (Inputs::sound).
  bool open_output_sound = false;
  // A control whose sound ends less than this before the output does (in
  // seconds: --psec) leaves too short a quiet for a pause: the rest is
  // taken as silence, said in a line. 0: any shortfall is refused.
  double shortest_pause = 0;
  // Where the control's sound does not cover the output, it is silence
  // without a word or a refusal: for a microphone, whose caller says so.
  bool control_may_end = false;
  // The control's decoded sound is kept (up to SoundReader's limit) for the
  // passes that read it again; false for a control read only once.
  bool keep_control_sound = true;
  // A control file of its own is decoded through on opening, for its exact
  // length and its damage told before it is read. False: the length its
  // container states is taken (exact for PCM, within a packet of sound
  // elsewhere; counted all the same where it states none, or with --sync),
  // and the damage is told by the pass that reads it: for a control read
  // through once, whose one pass would otherwise follow a decoding of it all.
  bool count_control_length = true;
  // Without --sync, clip2's and the control's starts are checked by their
  // first minute of sound (timeline/placement_check.h); false leaves out
  // clip2's or the control's, where another check reads the same sound
  // placed the same way (a conversation's camera heard by its own sound,
  // a microphone opened again beside the wide camera).
  bool check_clip2_start = true, check_control_start = true;
  // No picture is ever decoded (report, plot): the cameras are described from
  // their containers where that gives what indexing them would.
  bool pictures_unread = false;
  // A render's two passes over its filter: where given, each camera's file
  // sits behind a RecordingCamera that these passes drive (timeline/render_passes.h).
  std::shared_ptr<RenderPasses> passes;
  // The camera index under which clip2's RecordingCamera reports to
  // `passes` and tags its first-pass frames (source clip2_camera + 1): a
  // conversation opening its first camera with camera k gives k.
  int clip2_camera = 1;
  // How the lines said on the way name the inputs and the options, and
  // whether each is said once among several openings.
  InputNames names;
};

struct Inputs {
  PClip clip1, clip2, control;
  probe::PictureTags clip1_tags;   // how clip1's pictures, as the output has them, are shown
  int clip1_sample_bits = 16;      // significant bits of clip1's samples (FfmsClip::sample_bits)
  // clip1's sound is its file's own, sample for sample (CameraFile::sound_as_stored).
  bool clip1_sound_as_stored = false;
  std::vector<std::string> paths;  // the files read: clip1, clip2, control
  // Where each file (clip1, clip2, control) starts on the output timeline,
  // in seconds (negative: before the output's first frame): its first
  // picture, or its first sample where it has none. Offsets, --sync and
  // --trim applied; exact to the microsecond, as the clips are placed.
  probe::Fraction starts[3];
  // How long before its stored start each file's picture counts as on
  // screen, in seconds: the rounding of its stored times (FrameTimes::tolerance).
  probe::Fraction tolerances[3];
  // Whether clip2 and the control (1, 2) were placed by their files'
  // stamps: a timecode, or a Broadcast Wave time reference.
  bool placed_by_stamp[3] = {false, false, false};
  // How well the sound placed clip2 and the control (1, 2) with --sync:
  // "match 1.00, 0.13 elsewhere"; empty otherwise.
  std::string sync_matches[3];
  // Each camera's picture size as its file has it, before --scale.
  int file_widths[2] = {0, 0}, file_heights[2] = {0, 0};
  // Each camera's file's own description: its frames as stored, at its nominal rate.
  VideoInfo file_infos[2];
  // How each camera's file shows its pictures, and when each starts.
  probe::PictureTags file_tags[2];
  probe::FrameTimes file_times[2];
  // The output's sound where it is the control's (OutputSoundIsControls):
  // the file's own samples, every channel, placed where the control starts
  // (starts[2]), silent where it has none and as long as clip1's pictures.
  // Null where the output carries clip1's sound, and where it was not opened.
  PClip sound;
  bool sound_of_control = false;  // the output carries the control's sound (opened or not)
  int sound_sample_bits = 16;     // of `sound`'s samples, as clip1_sample_bits
  // `sound` is its file's samples as stored, no gap put in (FfmsClip::sound_as_stored).
  bool sound_as_stored = false;
  bool sound_alone = false;  // `sound`'s file has no pictures: its sample 0 is its first sound
  // The control's own sound, as long as the file is (not as placed).
  int64_t control_file_samples = 0;
  int control_file_rate = 0;
  // What the sound gives to line the inputs up where it clearly differs
  // from the starts in use ("--offset2 3.2 or --sync"); empty otherwise.
  std::string sound_options;
  // How the control's channels made its mono sound, once read (while
  // `control` is held); unset for one channel.
  std::function<std::optional<sound::ChannelChoice>()> control_channels;
};

// Opens the files and places them on one timeline by their timestamps, at
// clip1's rate or the one asked for; a file whose frame durations vary is
// said so on standard error. A control without video gets a blank video of
// clip1's length and rate; its audio is made mono of the channels that
// carry the sound (InputOptions::control_channels). Throws
// std::runtime_error, or std::invalid_argument for a wrong rate.
Inputs OpenInputs(const InputOptions& options);

}  // namespace cli::timeline
