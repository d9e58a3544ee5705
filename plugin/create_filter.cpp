#include "create_filter.h"

#include <cstdlib>
#include <new>

#include "filter/messages.h"
#include "filter/varnello_filter.h"
#include "release_probe.h"

namespace varnello {
namespace {

[[noreturn]] void Fail(IScriptEnvironment* env, const char* format) {
  env->ThrowError(format, kFunctionName);
  std::abort();  // not reached: ThrowError never returns
}

bool IsSupportedColorFormat(const VideoInfo& vi) {
  return vi.IsColorSpace(CS_BGR24) || vi.IsColorSpace(CS_BGR32) || vi.IsColorSpace(CS_YUY2) ||
         vi.IsColorSpace(CS_YV12) || vi.IsColorSpace(CS_I420);
}

// The clip's description, copied; the argument array keeps the clip alive.
VideoInfo DescriptionOf(const AVSValue& clip) { return clip.AsClip()->GetVideoInfo(); }

// Each test is written so that NaN fails it too.
void CheckArguments(const AVSValue& args, IScriptEnvironment* env) {
  const VideoInfo a = DescriptionOf(args[0]);
  const VideoInfo b = DescriptionOf(args[1]);
  const VideoInfo control = DescriptionOf(args[2]);
  const AVSValue& psec = args[3];
  const AVSValue& plevel = args[4];
  const AVSValue& switchat = args[5];

  if (a.num_frames != b.num_frames || a.num_frames != control.num_frames) Fail(env, check::kDifferentLength);
  if (a.pixel_type != b.pixel_type) Fail(env, check::kDifferentPixelTypes);
  if (!IsSupportedColorFormat(a)) Fail(env, check::kUnsupportedColorFormat);
  if (a.height != b.height || a.width != b.width) Fail(env, check::kUnequalSize);
  if (!control.HasAudio() || control.nchannels != 1) Fail(env, check::kControlNotMono);
  if (a.HasAudio() && b.HasAudio()) {
    if (a.nchannels != b.nchannels) Fail(env, check::kDifferentChannels);
    if (a.audio_samples_per_second != b.audio_samples_per_second) Fail(env, check::kDifferentSampleRates);
    if (a.sample_type != b.sample_type) Fail(env, check::kDifferentSampleFormats);
    if (a.sample_type & SAMPLE_INT24) Fail(env, check::kNo24BitAudio);
  }
  if (!a.HasVideo() || !b.HasVideo() || !control.HasVideo()) Fail(env, check::kNoVideo);
  if (psec.IsFloat() && !(psec.AsFloat(0) >= kMinPsec)) Fail(env, check::kPsecRange);
  if (plevel.IsFloat() && !(plevel.AsFloat(0) >= kMinPlevel && plevel.AsFloat(0) <= kMaxPlevel))
    Fail(env, check::kPlevelRange);
  if (switchat.IsInt() && (switchat.AsInt(0) < kMinSwitchat || switchat.AsInt(0) > kMaxSwitchat))
    Fail(env, check::kSwitchatRange);
}

}  // namespace

AVSValue CreateFilter(AVSValue args, void* /*user_data*/, IScriptEnvironment* env) {
  CheckArguments(args, env);
  const float psec = static_cast<float>(args[3].AsFloat(kDefaultPsec));
  const int plevel = static_cast<int>(args[4].AsFloat(kDefaultPlevel));  // checked to lie in 0 to 100
  const int switchat = args[5].AsInt(kDefaultSwitchat);
  // A constructor that raises its error gives the memory back on the way out.
  auto* filter = new (std::nothrow)
      VarnelloFilter(args[0].AsClip(), args[1].AsClip(), args[2].AsClip(), psec, plevel, switchat, env);
  if (!filter) env->ThrowError(construction::kCouldNotCreateBuffer);
  AVSValue result(filter);  // should the probe raise its error, this drops the filter
  // Last, as nothing may fail once the host is owed these references.
  CoverExtraReleases(args, ExtraReleasesAfterCall(env));
  return result;
}

}  // namespace varnello
