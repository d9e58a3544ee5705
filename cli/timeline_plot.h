// The timeline picture: the control audio's level per frame, the quiet
// threshold, the quiet frames, every switch point and the source of each frame.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct Timeline {
  std::vector<int> levels;   // per frame, 0 to 128; -1 where not measured
  std::vector<int> sources;  // per frame, 1 or 2
  std::vector<int> switch_points;
  int plevel = 2;
  unsigned fps_numerator = 25;
  unsigned fps_denominator = 1;
  std::string title;
};

enum class PictureFormat { kPng, kSvg };

// The format that a path's extension names; std::invalid_argument for any other.
PictureFormat PictureFormatOf(const std::string& path);

// Writes the picture; throws std::runtime_error when writing fails.
void DrawTimeline(const Timeline& timeline, const std::string& path, PictureFormat format);

}  // namespace cli
