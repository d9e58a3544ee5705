/*
 * Turns the command's outputs into values that tests can compare directly: pictures as strings of
 * bytes without row padding, a source number for each output frame, and the command's own
 * messages. The functions share no state, and each returns its whole result in memory.
 */
#include "tests/support/frame_check.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "pictures/ffms_clip.h"

namespace testing_support {

std::vector<std::string> DecodedFrames(const std::string& path) {
  frameserver::ScriptEnvironment env;
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  options.read_audio = false;
  PClip clip(new cli::pictures::FfmsClip(path, options));  // not sequential: one thread
  std::vector<std::string> frames;
  for (int n = 0; n < clip->GetVideoInfo().num_frames; ++n) {
    const PVideoFrame frame = clip->GetFrame(n, &env);
    std::string bytes;
    for (int p = 0; p < frame->plane_count(); ++p) {
      const frameserver::PlaneLayout& layout = frame->layout(p);
      // Copied row by row because the pitch may exceed the row's visible bytes, and padding would
      // make equal pictures differ.
      for (int y = 0; y < layout.height; ++y)
        bytes.append(reinterpret_cast<const char*>(frame->data(p) + y * layout.pitch),
                     static_cast<size_t>(layout.row_size));
    }
    frames.push_back(std::move(bytes));
  }
  return frames;
}

std::vector<std::string> Yuv4mpegFrames(const std::string& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  std::string header;
  std::getline(in, header);
  // 8-bit 4:2:0 has a full luma plane and two quarter-size chroma planes: 160 * 120 * 3 / 2 =
  // 28800 bytes.
  const size_t size = static_cast<size_t>(width) * height * 3 / 2;
  std::vector<std::string> frames;
  std::string marker;
  // Each picture follows a marker line of its own. A picture cut short ends the loop and is left
  // out.
  while (std::getline(in, marker)) {
    std::string picture(size, '\0');
    if (!in.read(picture.data(), static_cast<std::streamsize>(size))) break;
    frames.push_back(std::move(picture));
  }
  return frames;
}

std::vector<int> SourcesFromReport(const std::string& json, int frames) {
  const std::string key = "\"switch_points\": [";
  const size_t at = json.find(key);
  if (at == std::string::npos) throw std::runtime_error("no switch points in " + json);
  std::vector<int> points;
  std::istringstream list(json.substr(at + key.size(), json.find(']', at) - at - key.size()));
  // std::stoi skips the space after a comma. An empty list gives no points, and source 1
  // throughout.
  for (std::string number; std::getline(list, number, ',');) points.push_back(std::stoi(number));
  std::vector<int> sources(static_cast<size_t>(frames), 1);
  // Points must ascend; 3 - source swaps 1 and 2. Points 3 and 7 over 10 frames give source 1 for
  // frames 0 to 2, 2 for 3 to 6 and 1 from 7 on.
  for (int n = 0, source = 1, next = 0; n < frames; ++n) {
    while (next < static_cast<int>(points.size()) && points[static_cast<size_t>(next)] <= n) source = 3 - source, ++next;
    sources[static_cast<size_t>(n)] = source;
  }
  return sources;
}

std::string CommandMessages(const std::string& err) {
  std::istringstream lines(err);
  std::string messages;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("varnello:", 0) == 0) messages += line + "\n";
  return messages;
}

std::string SteadyToneWarning(const std::string& floor) {
  return "varnello: warning: noise floor " + floor +
         " dBFS is above plevel 2 (-36.1 dBFS): pauses may be missed; try --threshold -15dB\n";
}

}  // namespace testing_support
