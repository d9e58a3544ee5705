// The project's declarations of the 2.5 interface (host/, here in namespace
// ours) beside a real host's own (AviSynth+: avisynth.h and the 2.5
// environment it hands to 2.5 modules, IScriptEnvironment_Avs25), in one
// translation unit. compare-layouts compiles it for each Microsoft target
// with clang's record and vtable layout dumps and compares the two sides
// slot by slot and field by field; the calling conventions of the slots are
// compared here, as the compiler sees them.

#include <cstdarg>
#include <cstdint>

#include "CompatEnvironment.h"

namespace ours {
#include "script_environment.h"
}  // namespace ours

// Makes the compiler lay out every record and vtable the dumps compare.
int LayOut(ours::IClip* our_clip, IClip* their_clip, ours::IScriptEnvironment* our_env,
           IScriptEnvironment_Avs25* their_env) {
  return our_clip->GetVersion() + their_clip->GetVersion() + static_cast<int>(our_env->GetCPUFlags()) +
         their_env->GetCPUFlags() + static_cast<int>(sizeof(ours::AVSValue) + sizeof(AVSValue)) +
         static_cast<int>(sizeof(ours::VideoInfo) + sizeof(VideoInfo));
}

// The calling convention of each slot. Only 32-bit x86 has several; on x64
// every function uses the one convention of the platform. The destructors'
// slots need no check: the Microsoft ABI gives destructors the default
// member convention whatever their declaration says.
#if defined(_M_IX86)
enum class Convention { kThiscall, kStdcall, kCdecl, kCdeclVariadic };

// Whether a function never returns is part of its type for clang (the
// host declares ThrowError __declspec(noreturn)), not part of its convention.
template <typename MemberFunction>
struct ConventionOf;
#define CONVENTION_OF(declarator, parameters, convention)          \
  template <typename R, typename C, typename... A>                 \
  struct ConventionOf<R(declarator C::*) parameters> {             \
    static constexpr Convention value = Convention::convention;    \
  };                                                               \
  template <typename R, typename C, typename... A>                 \
  struct ConventionOf<R(__attribute__((noreturn)) declarator C::*) parameters> { \
    static constexpr Convention value = Convention::convention;    \
  };
CONVENTION_OF(__thiscall, (A...), kThiscall)
CONVENTION_OF(__stdcall, (A...), kStdcall)
CONVENTION_OF(__cdecl, (A...), kCdecl)
CONVENTION_OF(__cdecl, (A..., ...), kCdeclVariadic)

#define SAME_CONVENTION(our_class, our_method, their_class, their_method)                      \
  static_assert(ConventionOf<decltype(&ours::our_class::our_method)>::value ==                 \
                    ConventionOf<decltype(&their_class::their_method)>::value,                 \
                "calling convention of " #our_class "::" #our_method " differs from the host's " \
                #their_class "::" #their_method)

SAME_CONVENTION(IClip, GetVersion, IClip, GetVersion);
SAME_CONVENTION(IClip, GetFrame, IClip, GetFrame);
SAME_CONVENTION(IClip, GetParity, IClip, GetParity);
SAME_CONVENTION(IClip, GetAudio, IClip, GetAudio);
SAME_CONVENTION(IClip, SetCacheHints, IClip, SetCacheHints);
SAME_CONVENTION(IClip, GetVideoInfo, IClip, GetVideoInfo);
SAME_CONVENTION(IScriptEnvironment, GetCPUFlags, IScriptEnvironment_Avs25, GetCPUFlags);
SAME_CONVENTION(IScriptEnvironment, SaveString, IScriptEnvironment_Avs25, SaveString);
SAME_CONVENTION(IScriptEnvironment, Sprintf, IScriptEnvironment_Avs25, Sprintf);
SAME_CONVENTION(IScriptEnvironment, VSprintf, IScriptEnvironment_Avs25, VSprintf);
SAME_CONVENTION(IScriptEnvironment, ThrowError, IScriptEnvironment_Avs25, ThrowError);
SAME_CONVENTION(IScriptEnvironment, AddFunction, IScriptEnvironment_Avs25, AddFunction25);
SAME_CONVENTION(IScriptEnvironment, FunctionExists, IScriptEnvironment_Avs25, FunctionExists);
SAME_CONVENTION(IScriptEnvironment, Invoke, IScriptEnvironment_Avs25, Invoke25);

// The functions a module registers, which the host calls.
template <typename Function>
struct FunctionConventionOf;
template <typename R, typename... A>
struct FunctionConventionOf<R(__cdecl*)(A...)> {
  static constexpr Convention value = Convention::kCdecl;
};
template <typename R, typename... A>
struct FunctionConventionOf<R(__stdcall*)(A...)> {
  static constexpr Convention value = Convention::kStdcall;
};
static_assert(FunctionConventionOf<ours::ApplyFunc>::value ==
                  FunctionConventionOf<IScriptEnvironment_Avs25::ApplyFunc>::value,
              "calling convention of ApplyFunc differs from the host's");
#endif
