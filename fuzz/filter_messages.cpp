/*
 * Compares a message in full with the filter's check and construction texts, then by its opening
 * words with the host's argument error.
 */
#include "fuzz/filter_messages.h"

#include "filter/check_message.h"

namespace fuzzing {

bool IsExpectedError(const std::string& message) {
  using namespace varnello;
  for (const char* format :
       {check::kDifferentLength, check::kDifferentPixelTypes, check::kUnsupportedColorFormat, check::kUnequalSize,
        check::kControlNotMono, check::kDifferentChannels, check::kDifferentSampleRates, check::kDifferentSampleFormats,
        check::kNo24BitAudio, check::kNoVideo, check::kPsecRange, check::kPlevelRange, check::kSwitchatRange}) {
    // The check texts are formats, so they are expanded before comparing; the construction texts
    // below are compared as they stand.
    if (message == CheckMessage(format)) return true;
  }
  for (const char* text : {construction::kPsecTooShort, construction::kCouldNotCreateBuffer,
                           construction::kUnsupportedSampleType, construction::kTooFewSamplesPerFrame})
    if (message == text) return true;
  return message.rfind("Varnello: argument ", 0) == 0;  // the host's type check
}

}  // namespace fuzzing
