// The description (avcC, hvcC) of a smart render's video: the camera's, with
// every parameter set that the copied and the re-encoded pictures use, so
// that MP4 and MOV can say that none comes only in band (avc1, hvc1).
#pragma once

#include <cstdint>
#include <vector>

#include "copying/parameter_sets.h"

struct AVCodecParameters;

namespace cli::copying {

// The id for the matching encoder's parameter sets, one that none of
// `sets` has: H.264's smallest free SPS and PPS id (0 to 31), HEVC's
// kHevcRewrittenSetId where it is free; -1 where there is none.
int EncoderSetId(const std::vector<ParameterSet>& sets, bool hevc);

// The parameter sets among NAL units each after a 4-byte length.
std::vector<ParameterSet> SetsOf(const std::vector<uint8_t>& units, bool hevc);

// `camera`'s avcC or hvcC with `sets` in place of its own; empty where two
// of them have the same kind and id (the sets change in band, so no one
// description holds them) or the camera's description cannot be read.
std::vector<uint8_t> DescriptionWithSets(const AVCodecParameters& camera, bool hevc,
                                         const std::vector<ParameterSet>& sets);

}  // namespace cli::copying
