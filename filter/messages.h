// The script function's name and every message the filter raises.
//
// The argument checks are formats whose "%s" takes the function name; the
// construction messages carry the name as a fixed prefix.
#pragma once

#include "script_function.h"

namespace varnello {

namespace check {
constexpr const char* kDifferentLength = "%s:Clips are of different length";
constexpr const char* kDifferentPixelTypes = "%s:Clips have differing pixel_types";
constexpr const char* kUnsupportedColorFormat = "%s: This color format is not supported here";
constexpr const char* kUnequalSize = "%s: The heights/widths of clips are unequal";
constexpr const char* kControlNotMono = "%s: The control clip either does not have audio or not mono";
constexpr const char* kDifferentChannels = "%s: The number of audio channels in clips are not same";
constexpr const char* kDifferentSampleRates =
    "%s: The audio of the two clips have different samplerates! Use SSRC()/ResampleAudio()";
constexpr const char* kDifferentSampleFormats = "%s: The audio samples of clips are in different formats.";
constexpr const char* kNo24BitAudio = "%s: 24 bit audio format is not acceptable";
constexpr const char* kNoVideo = "%s:One or both the clips has no video";
constexpr const char* kPsecRange = "%s: psec must be positive ";
constexpr const char* kPlevelRange = "%s: plevel must not be between 0 and 100 ";
constexpr const char* kSwitchatRange = "%s: switchat can be 0 to 10 only ";
}  // namespace check

namespace construction {
constexpr const char* kPsecTooShort = VARNELLO_NAME ":psec is too short";
constexpr const char* kCouldNotCreateBuffer = VARNELLO_NAME ":could not create  buffer";
constexpr const char* kUnsupportedSampleType =
    VARNELLO_NAME ": The control clip's audio sample type is not supported";
constexpr const char* kTooFewSamplesPerFrame =
    VARNELLO_NAME ": The control clip has less than one audio sample per frame";
}  // namespace construction

}  // namespace varnello
