// Owners of what FFMS2 hands out: each destroyed by FFMS2's own call.
#pragma once

#include <ffms.h>

#include <memory>

namespace cli::index {

// Stateless deleters let a unique_ptr own each FFMS2 handle; it calls them on destruction or reset
// and skips them for null, so the result of a failed create call can be wrapped before it is
// checked.
struct IndexDeleter {
  void operator()(FFMS_Index* index) const { FFMS_DestroyIndex(index); }
};
struct VideoSourceDeleter {
  // Moving the pointer leaves the old owner null, so the source is destroyed once.
  void operator()(FFMS_VideoSource* source) const { FFMS_DestroyVideoSource(source); }
};
struct AudioSourceDeleter {
  void operator()(FFMS_AudioSource* source) const { FFMS_DestroyAudioSource(source); }
};
struct ResampleOptionsDeleter {
  void operator()(FFMS_ResampleOptions* options) const { FFMS_DestroyResampleOptions(options); }
};

using IndexPtr = std::unique_ptr<FFMS_Index, IndexDeleter>;
using VideoSourcePtr = std::unique_ptr<FFMS_VideoSource, VideoSourceDeleter>;
using AudioSourcePtr = std::unique_ptr<FFMS_AudioSource, AudioSourceDeleter>;
using ResampleOptionsPtr = std::unique_ptr<FFMS_ResampleOptions, ResampleOptionsDeleter>;

}  // namespace cli::index
