/*
 * Each deleter passes its object to the libav call that releases it. Calls that take a pointer's
 * address get that of the by-value parameter, so they null this local copy and not the handle's
 * own pointer.
 */
#include "libav/libav_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace cli::libav {

void FormatContextDeleter::operator()(AVFormatContext* format) const { avformat_free_context(format); }

// Unlike avformat_free_context, this also closes the input that avformat_open_input opened.
void InputContextDeleter::operator()(AVFormatContext* format) const { avformat_close_input(&format); }

void AvioContextDeleter::operator()(AVIOContext* io) const {
  // The buffer goes first, while the context still points to it: avio_context_free does not free
  // it.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

void CodecContextDeleter::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }

void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

void PacketDeleter::operator()(AVPacket* packet) const { av_packet_free(&packet); }

void ScalerDeleter::operator()(SwsContext* scaler) const { sws_freeContext(scaler); }

void ResamplerDeleter::operator()(SwrContext* resampler) const { swr_free(&resampler); }

void TransformDeleter::operator()(AVTXContext* transform) const { av_tx_uninit(&transform); }

void AvFreeDeleter::operator()(void* memory) const { av_free(memory); }

}  // namespace cli::libav
