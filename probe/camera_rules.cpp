#include "probe/camera_rules.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace cli::probe {
namespace {

struct ContainerRule {
  const char* demuxer;      // libavformat's name
  bool presentation_times;  // every picture's presentation time stored
  bool copied;              // video packets copied between cuts
  bool described;           // counted and timed without decoding
  bool sample_tables;       // timed from its sample tables
  bool timed_by_decoding;   // FFMS2 times its pictures by decoding timestamps
};

constexpr ContainerRule kContainers[] = {
    {"mov,mp4,m4a,3gp,3g2,mj2", true, true, true, true, false},
    {"matroska,webm", true, true, true, false, false},
    {"mpeg", false, false, false, false, true},
    {"mpegts", false, false, false, false, true},
    {"mpegtsraw", false, false, false, false, true},
};

struct CodecRule {
  AVCodecID id;
  const char* name;             // libavcodec's
  bool exact_threads;           // threaded decoding gives the frames one thread gives
  bool one_picture_per_packet;  // every packet one picture shown
  bool copied;                  // packets copied between cuts
};

constexpr CodecRule kCodecs[] = {
    {AV_CODEC_ID_H264, "h264", true, true, true},
    {AV_CODEC_ID_HEVC, "hevc", true, true, true},
    {AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", true, false, false},
    {AV_CODEC_ID_MJPEG, "mjpeg", true, true, false},
    {AV_CODEC_ID_PRORES, "prores", true, true, false},
    {AV_CODEC_ID_FFV1, "ffv1", true, true, false},
    {AV_CODEC_ID_MPEG4, "mpeg4", false, true, false},
    {AV_CODEC_ID_DNXHD, "dnxhd", false, true, false},
    {AV_CODEC_ID_RAWVIDEO, "rawvideo", false, true, false},
};

// What the row of `container` says in `field`; false for a container of no row.
bool ContainerSays(const std::string& container, bool ContainerRule::*field) {
  for (const ContainerRule& rule : kContainers)
    if (container == rule.demuxer) return rule.*field;
  return false;
}

// The same of a codec's row, by libavcodec's id or name.
bool CodecSays(int codec_id, bool CodecRule::*field) {
  for (const CodecRule& rule : kCodecs)
    if (rule.id == codec_id) return rule.*field;
  return false;
}
bool CodecNamedSays(const std::string& codec, bool CodecRule::*field) {
  for (const CodecRule& rule : kCodecs)
    if (codec == rule.name) return rule.*field;
  return false;
}

}  // namespace

bool StoresPresentationTimes(const std::string& container) {
  return ContainerSays(container, &ContainerRule::presentation_times);
}
bool CopiesPackets(const std::string& container) { return ContainerSays(container, &ContainerRule::copied); }
bool DescribedWithoutDecoding(const std::string& container) {
  return ContainerSays(container, &ContainerRule::described);
}
bool SampleTablesTime(const std::string& container) { return ContainerSays(container, &ContainerRule::sample_tables); }
bool TimedByDecoding(const std::string& container) {
  return ContainerSays(container, &ContainerRule::timed_by_decoding);
}
bool ThreadsDecodeExactly(const std::string& codec) { return CodecNamedSays(codec, &CodecRule::exact_threads); }
bool OnePicturePerPacket(int codec_id) { return CodecSays(codec_id, &CodecRule::one_picture_per_packet); }
bool CopiesCodec(int codec_id) { return CodecSays(codec_id, &CodecRule::copied); }

}  // namespace cli::probe
