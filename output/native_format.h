// The pixel format a render hands its pictures through in: clip1's own
// chroma subsampling and bit depth where the output's encoder holds them,
// since the filter only routes frames and never reads their pixels.
#pragma once

#include <string>
#include <vector>

#include "frameserver/handed_format.h"
#include "output/media_writer.h"

namespace cli::output {

// The planar YUV formats (libav's AVPixelFormat numbers) that the output's
// video encoder takes: the libav encoder's own list, or those YUV4MPEG2 has
// a colour space tag for. Throws std::runtime_error when this FFmpeg lacks
// the encoder.
std::vector<int> FormatsTaken(Container container, const WriterSettings& settings);

// The format to hand the pictures of a source stored in `source_format`
// through in, given what the encoder takes (`taken`, in any order):
// - the taken planar YUV format of the source's chroma subsampling and bit
//   depth (full-range "yuvj" formats count as their plain twins, the range
//   travels in the colour tags);
// - else the one of `taken` that libav finds loses least of it;
// - the clip's own pixel type where that is 8-bit 4:2:0, the filter's own
//   YV12, and for sources that are not planar YUV (RGB, grey, palettes) or
//   not known (-1): those are converted to the filter's pixel type as they
//   always were.
// Formats with alpha, semi-planar or big-endian are never chosen.
frameserver::HandedFormat HandedThroughFormat(int source_format, const std::vector<int>& taken);

// What handing `source_format` through as `handed` (the clip's own: 8-bit
// 4:2:0) loses of chroma or bit depth, as "4:2:2 10-bit as 4:2:0 8-bit"; ""
// when nothing.
std::string FormatLoss(int source_format, frameserver::HandedFormat handed);

// The pixel format of the first video stream of a file as its decoder
// gives it (AVPixelFormat); -1 when it cannot be told or the path is not a
// regular file.
int StoredPixelFormat(const std::string& path);

// The YUV4MPEG2 colour space tag of a planar YUV format, as ffmpeg writes
// it ("420jpeg", "422p10"); "" for formats YUV4MPEG2 has no tag for.
std::string Y4mColourSpace(int format);

}  // namespace cli::output
