// The encoder of a smart render's re-encoded stretches: a picture sent as
// an IDR one comes out as an IDR picture, with the parameter sets before
// it, for x264 and x265 alike, so that each stretch stands alone between
// the copied ones; the pictures between stay no keyframes.
#include "copying/matching_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "libav/libav_handles.h"

namespace {

// Feeds fourteen generated pictures to the encoder, once for H.264 and once for HEVC, and checks
// which of them come out as IDR pictures. The NAL unit types of a packet are stored under its pts,
// which the test takes as the number of the picture sent. Draining follows each send, and once
// more after Finish, so that pictures held back for reordering are collected too. The stored types
// are then compared with the set of picture numbers sent as IDR ones.
struct EncoderCase {
  const char* name;
  int codec_id;
  int profile;
};

void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

// The NAL unit types of one length-prefixed packet, in order.
std::vector<int> UnitTypes(const AVPacket& packet, bool hevc) {
  std::vector<int> types;
  int at = 0;
  while (at + 4 <= packet.size) {
    // The length is big-endian: bytes 00 00 01 02 give 258.
    const int length = (packet.data[at] << 24) | (packet.data[at + 1] << 16) | (packet.data[at + 2] << 8) |
                       packet.data[at + 3];
    at += 4;
    // A length of zero, one with its top bit set or one past the packet's end stops the walk,
    // keeping the types found so far. Comparing with what is left avoids adding a huge length to
    // the position.
    if (length <= 0 || length > packet.size - at) break;
    // HEVC keeps the type in the six bits above the lowest one, so 0x26 gives 19; H.264 keeps it
    // in the low five, so 0x65 gives 5.
    types.push_back(hevc ? (packet.data[at] >> 1) & 0x3f : packet.data[at] & 0x1f);
    at += length;
  }
  return types;
}

// HEVC has two IDR types, 19 and 20; its other random access pictures, such as CRA (21), do not
// count here.
bool IsIdr(int type, bool hevc) { return hevc ? type == 19 || type == 20 : type == 5; }
bool IsParameterSet(int type, bool hevc) { return hevc ? type == 32 || type == 33 || type == 34 : type == 7 || type == 8; }

class MatchingEncoderIdr : public testing::TestWithParam<EncoderCase> {};

TEST_P(MatchingEncoderIdr, PicturesSentAsIdrOnesComeOutSo) {
  const EncoderCase& c = GetParam();
  const bool hevc = c.codec_id == AV_CODEC_ID_HEVC;
  AVCodecParameters* source = avcodec_parameters_alloc();
  ASSERT_NE(source, nullptr);
  source->codec_type = AVMEDIA_TYPE_VIDEO;
  source->codec_id = AVCodecID(c.codec_id);
  source->profile = c.profile;
  source->width = 64;
  source->height = 48;
  source->format = AV_PIX_FMT_YUV420P;
  cli::output::WriterSettings settings;
  settings.preset = "ultrafast";
  const std::set<int> idr_sent = {0, 5, 9};
  std::map<int64_t, std::vector<int>> types_of_sent;
  {
    cli::copying::MatchingEncoder encoder(source, 25, 1, settings, 4, "out.mp4");
    cli::libav::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 48;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    cli::libav::PacketPtr packet(av_packet_alloc());
    auto drain = [&] {
      while (encoder.Receive(packet.get())) {
        // With B-frames, packets leave in decoding order, so the pts and not the order of arrival
        // tells which picture this is.
        types_of_sent[packet->pts] = UnitTypes(*packet, hevc);
        av_packet_unref(packet.get());
      }
    };
    for (int n = 0; n < 14; ++n) {
      // A moving gradient: pictures that an encoder predicts from each other.
      for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? 24 : 48); ++y)
          for (int x = 0; x < (plane ? 32 : 64); ++x)
            frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(plane ? 128 : x * 3 + y + n * 4);
      encoder.Send(frame.get(), idr_sent.count(n) > 0);
      drain();
    }
    encoder.Finish();
    drain();
  }
  // Freed after the inner block has destroyed the encoder that was constructed from it.
  avcodec_parameters_free(&source);
  // A lost picture, or two packets with one pts, would leave fewer than 14 entries.
  ASSERT_EQ(types_of_sent.size(), 14u);
  for (const auto& [sent, types] : types_of_sent) {
    bool idr = false, parameter_sets = false;
    for (int type : types) {
      idr = idr || IsIdr(type, hevc);
      parameter_sets = parameter_sets || IsParameterSet(type, hevc);
    }
    // Fails both ways: for a missing IDR picture and for one nobody asked for.
    EXPECT_EQ(idr, idr_sent.count(static_cast<int>(sent)) > 0) << "picture " << sent;
    if (idr) {
      EXPECT_TRUE(parameter_sets) << "picture " << sent;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, MatchingEncoderIdr,
                         testing::Values(EncoderCase{"x264", AV_CODEC_ID_H264, FF_PROFILE_H264_HIGH},
                                         EncoderCase{"x265", AV_CODEC_ID_HEVC, FF_PROFILE_HEVC_MAIN}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
