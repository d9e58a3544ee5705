/*
 * Decides in which pixel format pictures reach the encoder, and describes what that choice costs.
 * StoredPixelFormat supplies the source's format and FormatsTaken the encoder's list;
 * HandedThroughFormat matches the two, and FormatLoss compares its answer with the source again.
 * Full-range formats are reduced to their plain twins and non-planar ones sifted out before shapes
 * are compared. A default HandedFormat stands for 8-bit 4:2:0 throughout.
 */
#include "output/native_format.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "common/warnings.h"
#include "libav/libav_log.h"
#include "output/writer_checks.h"
#include "probe/media_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace cli::output {
namespace {

// The formats YUV4MPEG2 carries, with ffmpeg's tags for them.
struct Y4mFormat {
  AVPixelFormat format;
  const char* tag;
};
// Serves both as the list of formats FormatsTaken offers for YUV4MPEG2 and as the tag lookup of
// Y4mColourSpace, so a format offered there has a tag.
constexpr Y4mFormat kY4mFormats[] = {
    {AV_PIX_FMT_YUV420P, "420jpeg"},    {AV_PIX_FMT_YUV422P, "422"},        {AV_PIX_FMT_YUV444P, "444"},
    {AV_PIX_FMT_YUV420P9LE, "420p9"},   {AV_PIX_FMT_YUV422P9LE, "422p9"},   {AV_PIX_FMT_YUV444P9LE, "444p9"},
    {AV_PIX_FMT_YUV420P10LE, "420p10"}, {AV_PIX_FMT_YUV422P10LE, "422p10"}, {AV_PIX_FMT_YUV444P10LE, "444p10"},
    {AV_PIX_FMT_YUV420P12LE, "420p12"}, {AV_PIX_FMT_YUV422P12LE, "422p12"}, {AV_PIX_FMT_YUV444P12LE, "444p12"},
    {AV_PIX_FMT_YUV420P14LE, "420p14"}, {AV_PIX_FMT_YUV422P14LE, "422p14"}, {AV_PIX_FMT_YUV444P14LE, "444p14"},
    {AV_PIX_FMT_YUV420P16LE, "420p16"}, {AV_PIX_FMT_YUV422P16LE, "422p16"}, {AV_PIX_FMT_YUV444P16LE, "444p16"},
};

// The full-range formats' plain twins: the same planes.
AVPixelFormat PlainTwin(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
  }
}

// Three planes Y, U, V of whole little-endian samples, no alpha.
bool IsPlanarYuv(int format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
  // A descriptor is null for an unknown format number; grey has one component and formats with
  // alpha have two or four, so the count already drops them.
  if (!d || d->nb_components != 3) return false;
  const uint64_t excluded = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_ALPHA |
                            AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE |
                            AV_PIX_FMT_FLAG_FLOAT;
  if ((d->flags & excluded) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
  // Each component must have its own plane in order, which drops semi-planar formats: in NV12, U
  // and V share plane 1, so component 2 fails. A shift or offset would mean samples that do not
  // start at the lowest bit or the plane's first byte.
  for (int c = 0; c < 3; ++c)
    if (d->comp[c].plane != c || d->comp[c].shift != 0 || d->comp[c].offset != 0) return false;
  return true;
}

bool SameShape(const AVPixFmtDescriptor* a, const AVPixFmtDescriptor* b) {
  // The chroma fields are base-2 logarithms of the subsampling, so 4:2:0 has 1 and 1, and 4:2:2
  // has 1 and 0. Depth is read from the luma component alone.
  return a->log2_chroma_w == b->log2_chroma_w && a->log2_chroma_h == b->log2_chroma_h &&
         a->comp[0].depth == b->comp[0].depth;
}

std::string ShapeText(const AVPixFmtDescriptor* d) {
  const int w = d->log2_chroma_w, h = d->log2_chroma_h;
  const char* chroma = w == 0 && h == 0   ? "4:4:4"
                       : w == 1 && h == 0 ? "4:2:2"
                       : w == 1 && h == 1 ? "4:2:0"
                       : w == 0 && h == 1 ? "4:4:0"
                       : w == 2 && h == 0 ? "4:1:1"
                                          : "4:1:0";
  return std::string(chroma) + " " + std::to_string(d->comp[0].depth) + "-bit";
}

}  // namespace

std::vector<int> FormatsTaken(Container container, const WriterSettings& asked) {
  std::vector<int> taken;
  // YUV4MPEG2 needs no libav encoder, so it returns before the lookup that can throw.
  if (container == Container::kY4m) {
    for (const Y4mFormat& f : kY4mFormats) taken.push_back(f.format);
    return taken;
  }
  const char* name = VideoEncoderName(SettingsFor(container, asked));
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) throw std::runtime_error(std::string("this FFmpeg has no ") + name + " encoder");
  // The encoder's list ends with AV_PIX_FMT_NONE. An encoder may also declare no list at all, a
  // null pointer, and then the result is empty and HandedThroughFormat falls back to the clip's
  // own type.
  for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f) taken.push_back(*f);
  return taken;
}

frameserver::HandedFormat HandedThroughFormat(int source_format, const std::vector<int>& taken) {
  if (source_format < 0) return frameserver::HandedFormat();
  const AVPixelFormat source = PlainTwin(AVPixelFormat(source_format));
  if (!IsPlanarYuv(source)) return frameserver::HandedFormat();
  const AVPixFmtDescriptor* wanted = av_pix_fmt_desc_get(source);
  std::vector<AVPixelFormat> candidates;
  // Full-range formats the encoder lists are left out, since the source was itself reduced to its
  // plain twin; choosing one would hand the pictures on under a different format number.
  for (int format : taken)
    if (IsPlanarYuv(format) && PlainTwin(AVPixelFormat(format)) == AVPixelFormat(format))
      candidates.push_back(AVPixelFormat(format));
  AVPixelFormat chosen = AV_PIX_FMT_NONE;
  // An equal shape comes before libav's judgement. A YUVJ422P source, for instance, has become
  // YUV422P, with chroma logarithms 1 and 0 and depth 8, and so picks YUV422P if the encoder takes
  // it.
  for (AVPixelFormat format : candidates)
    if (SameShape(av_pix_fmt_desc_get(format), wanted)) chosen = format;
  if (chosen == AV_PIX_FMT_NONE && !candidates.empty()) {
    // libav reads the candidates up to this terminator, so it must be added before the call. The 0
    // says that the source has no alpha to lose.
    candidates.push_back(AV_PIX_FMT_NONE);
    chosen = avcodec_find_best_pix_fmt_of_list(candidates.data(), source, 0, nullptr);
  }
  // 8-bit 4:2:0 is returned as the default HandedFormat rather than by number, the same answer as
  // when nothing was found.
  return chosen == AV_PIX_FMT_NONE || chosen == AV_PIX_FMT_YUV420P ? frameserver::HandedFormat()
                                                                   : frameserver::HandedFormat(chosen);
}

std::string FormatLoss(int source_format, frameserver::HandedFormat handed) {
  if (source_format < 0) return "";
  const AVPixelFormat source = PlainTwin(AVPixelFormat(source_format));
  if (!IsPlanarYuv(source)) return "";
  const AVPixFmtDescriptor* from = av_pix_fmt_desc_get(source);
  // A default HandedFormat is read as YUV420P, matching what HandedThroughFormat means by it.
  const AVPixFmtDescriptor* to = av_pix_fmt_desc_get(AVPixelFormat(handed.libav_format_or(AV_PIX_FMT_YUV420P)));
  // A larger logarithm means fewer chroma samples, hence a loss. Going from 4:2:0 8-bit to 4:2:2
  // 10-bit raises the depth and lowers the vertical logarithm from 1 to 0, so nothing is reported.
  const bool lost = to->comp[0].depth < from->comp[0].depth || to->log2_chroma_w > from->log2_chroma_w ||
                    to->log2_chroma_h > from->log2_chroma_h;
  return lost ? ShapeText(from) + " as " + ShapeText(to) : "";
}

int StoredPixelFormat(const std::string& path) {
  // Inputs are regular files (a FIFO would be drained); others are refused later with their name.
  std::error_code error;
  // With the error argument, a path that is missing or cannot be examined gives false instead of
  // throwing, and so ends as -1.
  if (!std::filesystem::is_regular_file(path, error)) return -1;
  libav::QuietLibav();  // a damaged file's complaints are the readers' to say, with its name
  // The first video stream, as FFMS2 takes it; cover art is no video.
  for (const probe::ProbedStream& stream : probe::ProbeMedia(path)->streams)
    if (stream.type == AVMEDIA_TYPE_VIDEO && !stream.attached_picture) return stream.pixel_format;
  return -1;
}

std::string Y4mColourSpace(int format) {
  for (const Y4mFormat& f : kY4mFormats)
    if (f.format == format) return f.tag;
  return "";
}

}  // namespace cli::output
