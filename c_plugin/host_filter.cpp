#include "host_filter.h"

#include <new>

#include "filter/messages.h"
#include "host_environment.h"
#include "script_error.h"

namespace varnello::c_entry {
namespace {

// What the host's filter record points at.
struct Held {
  PClip filter;
};

IClip& FilterOf(AVS_FilterInfo* fi) { return *static_cast<Held*>(fi->user_data)->filter.get(); }

// Runs one call of the host's on the filter; a raised error is left in the
// record for the host to raise, as the C interface asks.
template <typename Call>
bool Guarded(AVS_FilterInfo* fi, Call&& call) {
  try {
    call();
    return true;
  } catch (const ScriptError& error) {
    fi->error = error.message;
  }
  return false;
}

AVS_VideoFrame* C_INTERFACE_CALL GetFrame(AVS_FilterInfo* fi, int n) {
  AVS_VideoFrame* frame = nullptr;
  Guarded(fi, [&] {
    HostEnvironment env(fi->env);
    const PVideoFrame result = FilterOf(fi).GetFrame(n, &env);
    // The host takes over a reference of its own.
    frame = result ? avs_copy_video_frame(reinterpret_cast<AVS_VideoFrame*>(result.get())) : nullptr;
  });
  return frame;
}

int C_INTERFACE_CALL GetParity(AVS_FilterInfo* fi, int n) {
  int parity = 0;
  Guarded(fi, [&] { parity = FilterOf(fi).GetParity(n) ? 1 : 0; });
  return parity;
}

int C_INTERFACE_CALL GetAudio(AVS_FilterInfo* fi, void* buf, int64_t start, int64_t count) {
  return Guarded(fi, [&] {
           HostEnvironment env(fi->env);
           FilterOf(fi).GetAudio(buf, start, count, &env);
         })
             ? 0
             : -1;
}

// The filter takes no hints; the host's own queries get its defaults.
int C_INTERFACE_CALL SetCacheHints(AVS_FilterInfo*, int, int) { return 0; }

void C_INTERFACE_CALL FreeFilter(AVS_FilterInfo* fi) {
  delete static_cast<Held*>(fi->user_data);
  fi->user_data = nullptr;
}

}  // namespace

AVS_Value HostFilterValue(AVS_ScriptEnvironment* env, const PClip& filter) {
  Held* held = new (std::nothrow) Held{filter};
  if (!held) throw ScriptError{construction::kCouldNotCreateBuffer};
  AVS_Value no_child{};
  no_child.type = 'v';
  AVS_FilterInfo* fi = nullptr;
  // Without a stored child every call comes here, none goes past the filter.
  AVS_Clip* clip = avs_new_c_filter(env, &fi, no_child, 0);
  fi->vi = filter->GetVideoInfo();
  fi->user_data = held;
  fi->get_frame = GetFrame;
  fi->get_parity = GetParity;
  fi->get_audio = GetAudio;
  fi->set_cache_hints = SetCacheHints;
  fi->free_filter = FreeFilter;
  AVS_Value value{};
  avs_set_to_clip(&value, clip);
  avs_release_clip(clip);
  return value;
}

}  // namespace varnello::c_entry
