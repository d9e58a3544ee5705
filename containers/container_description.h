// What the analysis needs of a camera file, read from its container without
// decoding or indexing its pictures: the description FFMS2 would give
// (size, rate, frame count, the sound's format) and the pictures' times.
// An MP4 or MOV file's sample tables give every picture's time, checked
// against a few packets at each end, read in turn, with every sample's data
// inside the file (else the file is left to FFMS2); where they do not give
// it plainly, its packets are read with the pictures' data skipped. A
// Matroska file's packets are read with every other stream discarded.
// Other containers, and codecs whose packets are not one shown picture
// each, are left to FFMS2.
#pragma once

#include <optional>
#include <string>

#include "libav/library_versions.h"
#include "pictures/described_file.h"
#include "pictures/ffms_clip.h"

namespace cli::containers {

struct ContainerDescription {
  VideoInfo vi{};
  probe::FrameTimes times;
  int64_t first_picture_ticks = 0;  // in times.tick
  int field_order = 0;              // AVFieldOrder, as the container or the codec's headers give it
};

// The description as FfmsClip gives it with these options (their pixel
// type, audio track and whether the sound is described), or nothing where
// only indexing the file gives it exactly. Throws std::runtime_error naming
// the file where it cannot be read, or lacks the audio track asked for.
std::optional<ContainerDescription> DescribeContainer(const std::string& path, const pictures::SourceOptions& options);
// The same with these libraries loaded: nothing unless ContainerDescriptionHolds
// for them, so that the file is indexed.
std::optional<ContainerDescription> DescribeContainer(const std::string& path, const pictures::SourceOptions& options,
                                                      const libav::LibraryVersions& versions);

// A camera described from its container: its pictures are never decoded
// (GetFrame refuses), its sound reads as silence.
class DescribedCamera : public pictures::CameraFile {
 public:
  DescribedCamera(const std::string& path, ContainerDescription description);

  const std::string& path() const override { return path_; }
  const probe::FrameTimes& frame_times() const override { return description_.times; }
  int64_t first_picture_ticks() const override { return description_.first_picture_ticks; }
  const std::vector<std::string>& warnings() const override { return warnings_; }
  const probe::PictureTags& picture_tags() const override { return tags_; }
  int sample_bits() const override { return 16; }  // its sound is only described, as 16-bit
  void FitInto(const pictures::FitFrame& frame) override;

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

 private:
  std::string path_;
  ContainerDescription description_;
  std::vector<std::string> warnings_;
  probe::PictureTags tags_;
};

}  // namespace cli::containers
