// VarnelloFilter: shows clip1 until the first pause in the control clip's
// audio, clip2 until the next, and so on; audio, parity and the description
// are clip1's.
#pragma once

#include <cstdint>
#include <memory>

#include "filter_sizes.h"
#include "generic_video_filter.h"
#include "script_environment.h"
#include "switch_list.h"

namespace varnello {

class VarnelloFilter : public GenericVideoFilter {
 public:
  // Takes its own references to the three clips. Raises the host's error
  // through env when psec is too short, the control audio cannot be
  // measured or a buffer is refused; nothing is left behind then.
  VarnelloFilter(PClip clip1, PClip clip2, PClip control, float psec, int plevel, int switchat,
                 IScriptEnvironment* env);

  // Frame n of clip1 or clip2, as the switch points at or below n say.
  PVideoFrame INTERFACE_CALL GetFrame(int n, IScriptEnvironment* env) override;
  // clip1's audio, every call.
  void INTERFACE_CALL GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;

 private:
  // Reads the control audio frame by frame, once, and records a switch point
  // for every pause. Runs at the first frame or audio request.
  void DetectPauses(IScriptEnvironment* env);

  PClip clip2;    // frames while an odd number of switch points lie at or below
  PClip control;  // whose audio is watched for pauses
  const int plevel;    // frame levels at or below this are quiet (0 to 100)
  const int switchat;  // where a switch falls: tenths of pause_frames + 1 after the last loud frame
  const FilterSizes sizes;
  SwitchList switch_list;                   // filled by the one detection run
  std::unique_ptr<uint8_t[]> audio_buffer;  // one frame of control audio
  bool analysis_pending = true;             // until the detection starts
};

}  // namespace varnello
