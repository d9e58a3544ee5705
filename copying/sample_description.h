// The description (avcC, hvcC) of a smart render's video: the camera's, with
// every parameter set that the copied and the re-encoded pictures use, so
// that MP4 and MOV can say that none comes only in band (avc1, hvc1).
#pragma once

#include <cstdint>
#include <vector>

#include "copying/parameter_sets.h"

struct AVCodecParameters;

namespace cli::copying {

// The smallest SPS and PPS id (0 to 31) that none of `sets` has; -1 where every one is taken.
int UnusedSetId(const std::vector<ParameterSet>& sets);

// The parameter sets among Annex B NAL units (start codes), as an encoder's global header has them.
std::vector<ParameterSet> SetsOfAnnexB(const uint8_t* data, int size, bool hevc);

// `camera`'s avcC or hvcC with `sets` in place of its own; empty where two
// of them have the same kind and id (the sets change in band, so no one
// description holds them) or the camera's description cannot be read.
std::vector<uint8_t> DescriptionWithSets(const AVCodecParameters& camera, bool hevc,
                                         const std::vector<ParameterSet>& sets);

}  // namespace cli::copying
