// The camera and container rules: what each container (by libavformat's
// demuxer name, "mov,mp4,m4a,3gp,3g2,mj2") and each codec (by libavcodec's
// id or name) lets the command do with a file. Every path reads them here,
// the render's, the report's and the plot's alike, so that a new quirk is
// one row of camera_rules.cpp.
#pragma once

#include <string>

namespace cli::probe {

// Containers that store every picture's presentation time, which FFMS2
// numbers the frames by: libav's pictures, decoded ahead in order, are then
// placed by their timestamps.
bool StoresPresentationTimes(const std::string& container);

// Containers whose video packets are copied into the output between cuts.
bool CopiesPackets(const std::string& container);

// Containers whose pictures' count and times are read without decoding, as
// FFMS2 would index them; from the sample tables where SampleTablesTime.
bool DescribedWithoutDecoding(const std::string& container);
bool SampleTablesTime(const std::string& container);

// MPEG program and transport streams, whose pictures FFMS2 times by their
// decoding timestamps.
bool TimedByDecoding(const std::string& container);

// Whether libavcodec's threaded decoding of this codec (libavcodec's name)
// gives the frames of single-threaded decoding when frames are read in
// ascending order, gaps included: tests/source_exactness_test.cpp checks
// each against single-threaded decoding. With FFMS2's threads AV1 frames
// come from the wrong positions, and VP9 has been seen to do the same; they
// and every codec not listed are decoded with one thread.
bool ThreadsDecodeExactly(const std::string& codec);

// Codecs (AVCodecID) whose every packet is one picture that is shown: what
// FFMS2 counts as frames is then the packets. VP8, VP9 and AV1 carry hidden
// frames, and MPEG-2 and VC-1 may code fields apart: those are left to FFMS2.
bool OnePicturePerPacket(int codec_id);

// Codecs (AVCodecID) whose packets are copied between cuts, the frames
// around each cut re-encoded to match: H.264 and HEVC.
bool CopiesCodec(int codec_id);

}  // namespace cli::probe
