// The cameras of a conversation for the tests: a camera for each person and
// a wide one, as cameras write them (H.264 with B-frames in closed GOPs, in
// MP4 or MOV, a timecode, their own sound), each picture saying which
// camera and which of its frames it is, so that an output cut from them is
// read back frame by frame: the camera by its hue, the frame by a pattern
// of bright and dark cells that an x264 re-encode keeps.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace testing_support {

struct ConversationCamera {
  std::string name;  // the file's name in the folder: "host.mp4", "wide.mov"
  // Frames after the conversation's start at which its first frame was
  // taken: a camera started later. Its timecode says so.
  int start_frame = 0;
  int frames = 0;  // 0: from its start to the conversation's end
  // A WAV file (16-bit, at 48 kHz) carried as its own sound, from the
  // conversation's start: the camera's sound is the file from start_frame
  // on. "": no sound.
  std::string sound;
  // aac, pcm_s16le, or pcm_s24le: the file's 16 bits with a ripple in the 8
  // below them, as EncodedCamera's 24-bit sound.
  std::string audio_codec = "aac";
};

struct ConversationCameraOptions {
  int width = 160, height = 90;
  int fps_num = 30000, fps_den = 1001;
  int frames = 0;  // the conversation's length, from the first camera's start
  int gop = 30;    // closed GOPs of this many frames, three B-frames
  // The timecode of the conversation's first frame ("10:00:00;00" drop-frame,
  // "10:00:00:00" not); each camera's counts from its own start. "": none.
  std::string timecode;
  std::vector<ConversationCamera> cameras;  // 2 to 4
};

// Writes every camera into `folder` and returns their paths in order. The
// same options give the same pictures. Throws std::runtime_error.
std::vector<std::string> WriteConversationCameras(const std::string& folder, const ConversationCameraOptions& options);

// As WriteConversationCameras, into a folder of the test program's own that
// lives as long as it does: the same options are written once per run.
std::vector<std::string> CachedConversationCameras(const ConversationCameraOptions& options);

// The timecode of a camera started `start_frame` frames after the
// conversation's first frame, whose timecode is `timecode`, counted at the
// options' rate: "10:00:01;02".
std::string CameraTimecode(const ConversationCameraOptions& options, int start_frame);

// Camera `camera`'s (from 0) frame `frame` as WriteConversationCameras paints
// it, as planar 4:2:0 bytes (luma, then both chroma planes), before encoding.
std::string PaintedPicture(int width, int height, int camera, int frame);

// A frame of an output: which camera's picture and which of its frames.
struct CameraFrame {
  int camera = -1;  // from 0; -1: black (frame -1 then)
  int frame = -1;
  bool operator==(const CameraFrame& other) const { return camera == other.camera && frame == other.frame; }
  bool operator!=(const CameraFrame& other) const { return !(*this == other); }
};

// "camera 2 frame 40", "black".
std::string Describe(const CameraFrame& frame);

// What each output frame should show: the camera `cameras[n]` (-1 for
// black) and its file frame n - starts[camera], each camera's file frame 0
// at output frame starts[camera].
std::vector<CameraFrame> PlannedFrames(const std::vector<int>& cameras, const std::vector<int>& starts);

struct ShownCameraFrame {
  CameraFrame shown;
  bool exact = false;  // byte for byte that camera's decoded frame: copied
  double psnr = 0;     // against it; infinity where exact
};

struct CameraFramesCheck {
  std::vector<ShownCameraFrame> frames;  // one for each output frame, in order
  int exact = 0, reencoded = 0, black = 0;
  int wrong = 0;  // not the planned frame, below the PSNR floor, or planned and missing
  double worst_psnr = std::numeric_limits<double>::infinity();  // over the frames not identical, black left out
  std::vector<std::string>
      problems;  // the first few: "frame 60: camera 1 frame 41 (38.2 dB), planned camera 1 frame 40"

  // A line of counts, then a line for each problem.
  std::string Summary() const;
};

// Decodes `output` frame by frame and says what each frame shows, against
// the cameras' files (decoded as well): the camera by its hue, the frame by
// its cells, then the camera's frame nearest it around that number by PSNR;
// an identical frame is copied, another one must reach `psnr_floor` dB and
// be nearer that frame than its neighbours. Every frame is checked against
// `planned`, and the frame count too. Throws std::runtime_error where a file
// cannot be read.
CameraFramesCheck CheckCameraFrames(const std::string& output, const std::vector<std::string>& cameras,
                                    const std::vector<CameraFrame>& planned, double psnr_floor);

}  // namespace testing_support
