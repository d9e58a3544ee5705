/*
 * Tries the sound on a muxer without touching a file: a cheap codec query first, then a header
 * written to memory and thrown away.
 */
#include "copying/container_takes_sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "libav/libav_handles.h"
#include "libav/libav_log.h"

namespace cli::copying {

bool ContainerTakesSound(output::Container container, const AVCodecParameters* sound) {
  const AVOutputFormat* muxer = av_guess_format(output::LibavFormatName(container), nullptr, nullptr);
  // Negative answers, where libavformat does not know, count as a refusal too.
  if (!muxer || avformat_query_codec(muxer, sound->codec_id, FF_COMPLIANCE_NORMAL) != 1) return false;
  AVFormatContext* allocated = nullptr;
  if (avformat_alloc_output_context2(&allocated, muxer, nullptr, nullptr) < 0) return false;
  libav::FormatContextPtr format(allocated);
  AVStream* stream = avformat_new_stream(allocated, nullptr);
  if (!stream || avcodec_parameters_copy(stream->codecpar, sound) < 0) return false;
  // A tag from the source container may be invalid in this one; 0 lets the muxer choose.
  stream->codecpar->codec_tag = 0;
  stream->time_base = AVRational{1, sound->sample_rate > 0 ? sound->sample_rate : 48000};
  if (avio_open_dyn_buf(&allocated->pb) < 0) return false;
  int written = 0;
  {
    const libav::LibavLogSilenced quiet;
    written = avformat_write_header(allocated, nullptr);
  }
  uint8_t* bytes = nullptr;
  // Closing hands over the buffer, which is freed here whether or not the header was accepted.
  avio_close_dyn_buf(allocated->pb, &bytes);
  allocated->pb = nullptr;
  av_free(bytes);
  return written >= 0;
}

}  // namespace cli::copying
