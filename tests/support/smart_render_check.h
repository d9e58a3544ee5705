// The frame-by-frame check of a smart render: every output frame, decoded in
// order by one thread, against the frame of the camera that the switch
// points choose (copied frames byte for byte, re-encoded ones by PSNR and by
// being nearer that frame than its neighbours), the frame count and times
// against a full re-encode of the same inputs, playback through ffmpeg
// without errors, and seeks that land on the frames expected.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "tests/support/test_media.h"

namespace testing_support {

// `report --format json`, `render -o out` and `render --reencode -o reference`
// of the same inputs, render's own options after the inputs in both renders.
struct SmartRenderRun {
  CommandResult report, render, reencode;
  std::string out, reference;
};
SmartRenderRun RunSmartRender(const std::vector<std::string>& inputs, const std::string& out,
                              const std::string& reference, const std::vector<std::string>& render_options = {});

// The line a smart render prints after "wrote ...": "copied 93% of the
// frames; re-encoded 41 stretches around 34 cuts". printed is false without it.
struct CopiedShare {
  bool printed = false;
  int percent = 0, stretches = 0, cuts = 0;
};
CopiedShare CopiedShareOf(const std::string& out);

// Peak signal to noise ratio of two 8-bit pictures of the same size, in dB;
// infinity where they are identical, 0 where the sizes differ.
double Psnr(const std::string& a, const std::string& b);

struct SmartRenderCheck {
  int frames = 0;            // decoded from the output
  int reference_frames = 0;  // decoded from --reencode's output
  int cuts = 0;              // changes of camera between output frames, from the report
  int exact = 0;             // byte-identical to the camera's own decoding
  int reencoded = 0;         // not identical, but above the floor and nearest the frame chosen
  int mismatched = 0;        // below the floor, or nearer another frame than the one chosen
  double worst_psnr = std::numeric_limits<double>::infinity();  // over the frames not identical
  int stretches_not_identical = 0;          // runs of consecutive frames not identical: the stretches re-encoded
  std::vector<std::string> frame_problems;  // the first few: "frame 37: clip2 frame 37 at 31.2 dB ..."
  std::string time_problem;                 // the first frame whose time differs from --reencode's
  std::string playback_errors;              // what `ffmpeg -v error -i OUT -f null -` printed
  std::string threaded_problem;             // where 16 decoding threads give other frames than one, or errors
  int seeks = 0;                            // seeks made
  std::vector<std::string> seek_problems;   // seeks that landed elsewhere or on other pictures
  CopiedShare share;                        // from the render's standard output

  // A line for a test's output (counts, worst PSNR, the copied share), then a line for each problem.
  std::string Summary() const;
};

// Checks run.out against the cameras (clip1's and clip2's files), each
// camera's file frame n taken for output frame n: both cameras start with
// the output and have its constant rate. Frames not identical must reach
// `psnr_floor` dB. Throws std::runtime_error where a file cannot be read.
SmartRenderCheck CheckSmartRender(const SmartRenderRun& run, const std::string& cam1, const std::string& cam2,
                                  double psnr_floor);

// Where ffmpeg decodes the video of `path` with 16 frame threads otherwise
// than with one: "3 of 150 frames differ, the first frame 40", and the errors
// either decoding printed; empty where both give the same frames without one.
std::string ThreadedDecodeProblem(const std::string& path);

// Runs `ffmpeg -nostdin -hide_banner ARGS...` (from PATH, no shell) and
// returns what it wrote to standard error, with a line if it failed.
std::string FfmpegErrors(const std::vector<std::string>& args);

// Where a full re-encode differs from another one of the same inputs by more
// than the encoder's run-to-run variation, as "frame 12 at 31.0 dB", "12
// frames against 14" or a frame whose time differs; empty where none does.
// x264's lookahead runs on a thread of its own and decides on the frames that
// have reached it, so two encodes of the same pictures can differ from some
// frame on, to the end of its GOP. Each frame that is not identical must
// reach `psnr_floor` and be nearer the reference's frame than its neighbours.
std::string FirstFrameUnlike(const std::string& path, const std::string& reference, double psnr_floor);

// The encoder's own account of its settings, which x264 and x265 write into
// the stream ("x264 - core 164 ... options: ..."); empty where none is found.
std::string EncoderSettingsOf(const std::string& path);

}  // namespace testing_support
