#include "release_probe.h"

#include <new>

#include "filter/messages.h"

namespace varnello {
namespace {

// A clip that only counts its references; nothing ever asks it for media.
class ProbeClip : public IClip {
 public:
  PVideoFrame INTERFACE_CALL GetFrame(int, IScriptEnvironment*) override { return PVideoFrame(); }
  bool INTERFACE_CALL GetParity(int) override { return false; }
  void INTERFACE_CALL GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
  void INTERFACE_CALL SetCacheHints(int, int) override {}
  const VideoInfo& INTERFACE_CALL GetVideoInfo() override { return vi_; }

  long references() const { return __atomic_load_n(&refcnt, __ATOMIC_SEQ_CST); }

 private:
  VideoInfo vi_{};
};

}  // namespace

AVSValue ReleaseProbe(AVSValue, void*, IScriptEnvironment*) { return AVSValue(); }

long ExtraReleasesAfterCall(IScriptEnvironment* env) {
  auto* probe = new (std::nothrow) ProbeClip;
  if (!probe) env->ThrowError(construction::kCouldNotCreateBuffer);
  const PClip held(probe);
  const AVSValue argument(held);
  const long before = probe->references();
  try {
    if (!env->FunctionExists(kReleaseProbeName)) return 0;
    env->Invoke(kReleaseProbeName, AVSValue(&argument, 1));
  } catch (...) {
    // A host that refuses the call drops nothing after it either.
    return 0;
  }
  const long after = probe->references();
  const long extra = before > after ? before - after : 0;
  // Given back, as the two holders here still count on them.
  for (long k = 0; k < extra; ++k) probe->AddRef();
  return extra;
}

void CoverExtraReleases(const AVSValue& args, long count) {
  if (!args.IsArray()) return;
  for (int i = 0; i < args.ArraySize(); ++i) {
    if (!args[i].IsClip()) continue;
    IClip* clip = args[i].AsClip().get();  // the array keeps it alive
    for (long k = 0; k < count; ++k) clip->AddRef();
  }
}

}  // namespace varnello
