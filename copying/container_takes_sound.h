// Whether an output container takes a sound stream copied as it is.
#pragma once

#include "output/media_writer.h"

struct AVCodecParameters;

namespace cli::copying {

// Whether `container`'s muxer takes a stream of `sound` (a file's sound
// track, its packets to be copied): avformat_query_codec knows a tag for
// the codec there, and a trial header, written into memory, is accepted
// (libavformat calls FLAC and TrueHD in MP4 experimental, and puts no Opus
// into MOV, though both have tags). libav says nothing of a refusal.
bool ContainerTakesSound(output::Container container, const AVCodecParameters* sound);

}  // namespace cli::copying
