// Owning handles for the libav objects the command holds, every one of them
// here. Light: the deleters are defined where libav's headers are included.
#pragma once

#include <memory>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
struct AVTXContext;

namespace cli::libav {

struct FormatContextDeleter {
  void operator()(AVFormatContext* format) const;
};
// A context opened with avformat_open_input: closed, the demuxer's state freed with it.
struct InputContextDeleter {
  void operator()(AVFormatContext* format) const;
};
// A context made with avio_alloc_context: its buffer is freed with it.
struct AvioContextDeleter {
  void operator()(AVIOContext* io) const;
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const;
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const;
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const;
};
struct ScalerDeleter {
  void operator()(SwsContext* scaler) const;
};
struct ResamplerDeleter {
  void operator()(SwrContext* resampler) const;
};
struct TransformDeleter {
  void operator()(AVTXContext* transform) const;
};
// Memory from av_malloc, av_calloc and their kin.
struct AvFreeDeleter {
  void operator()(void* memory) const;
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using AvioContextPtr = std::unique_ptr<AVIOContext, AvioContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;
using TransformPtr = std::unique_ptr<AVTXContext, TransformDeleter>;
template <typename T>
using AvArray = std::unique_ptr<T[], AvFreeDeleter>;

}  // namespace cli::libav
