// A conversation as the command opens it: each person's camera and
// microphone, and a wide camera, every one placed on the first camera's
// timeline as two cameras are (their timecodes, --sync or the offsets
// given), and each microphone measured frame by frame, on a thread of its
// own, keeping its levels and not its samples.
#pragma once

#include <string>
#include <vector>

#include "clip.h"
#include "probe/frame_times.h"
#include "probe/picture_tags.h"
#include "sound/channel_choice.h"
#include "timeline/inputs.h"

namespace cli::speakers {

// One person, as --speaker gives them: their camera, and their microphone.
struct SpeakerSource {
  std::string camera;
  std::string microphone;  // a sound file, or a camera's; "" for the camera's own sound
  // Which of the microphone's channels are the person's (a multitrack
  // recorder's file: one); by default chosen as the control's are.
  sound::ChannelRequest channels;
  std::string name;  // as the lines and the report say it: "recorder.wav:2", "host.mp4's own sound"
};

// "CAMERA", "CAMERA=SOUND" or "CAMERA=SOUND:CHANNEL" (from 1). Throws
// std::invalid_argument with what is wrong.
SpeakerSource ParseSpeaker(const std::string& text);

struct ConversationOptions {
  std::vector<SpeakerSource> speakers;  // 2 to 8
  std::string wide;                     // the wide camera's file; "" for none
  // Everything else as for two cameras (the rate, --sync, --trim or --pad,
  // --scale, the pixel type, clip1's sound track, the render's passes);
  // clip1, clip2 and control are set for each camera here.
  timeline::InputOptions inputs;
  // Each microphone's placed sound is kept (PlacedMicrophone::sound), for
  // the output's; otherwise only their levels are.
  bool keep_microphones = false;
};

// A camera on the output timeline.
struct PlacedCamera {
  std::string path;
  PClip clip;  // its pictures at every output frame, as clip1's and clip2's are placed
  probe::Fraction start{0, 1}, tolerance{0, 1};  // as Inputs::starts and Inputs::tolerances
  int file_width = 0, file_height = 0;
  VideoInfo file_info;
  probe::PictureTags file_tags;
  probe::FrameTimes file_times;
};

// Camera `input` (0: clip1, 1: clip2) of a pair of inputs opened as two
// cameras' are, as placed there.
PlacedCamera PlacedCameraOf(const timeline::Inputs& pair, int input);

// A microphone on the output timeline, measured.
struct PlacedMicrophone {
  std::string name;           // SpeakerSource::name
  std::string path;           // its file
  std::vector<int> channels;  // the channels taken, from 0; empty: every channel mixed
  int file_channels = 0, file_rate = 0;
  int64_t file_samples = 0;     // its file's whole sound
  probe::Fraction start{0, 1};  // where its first sample is on the output timeline, in seconds
  // Its level at each output frame: the RMS of the frame's samples in dBFS,
  // speakers::kNoSoundDb where it has none.
  std::vector<float> levels;
  // Its mono sound as measured, placed on the output timeline (silent
  // before its first sample); null unless ConversationOptions::keep_microphones.
  PClip sound;
};

struct Conversation {
  // The speakers' cameras in their order, then the wide camera where given.
  std::vector<PlacedCamera> cameras;
  bool wide = false;
  std::vector<PlacedMicrophone> microphones;  // one for each speaker, in their order
  // The first camera's inputs as two cameras' are opened (clip1 the first
  // camera): the output's description, tags, timecode and sound come from it.
  timeline::Inputs first;
  // What placed each input, one line each ("guest.mp4: placed by its
  // timecode, 3.203 s after host.mp4").
  std::vector<std::string> placements;
};

// Opens, places and measures every input, the files side by side. Throws
// std::invalid_argument for wrong usage (fewer than 2 speakers or more than
// 8) and std::runtime_error where a file cannot be read.
Conversation OpenConversation(const ConversationOptions& options, bool show_progress);

}  // namespace cli::speakers
