// The host's C interface, as far as the module's C entry uses it.
//
// Plain C, so every compiler lays it out and calls it alike, with one
// exception: on 32-bit Windows, hosts built by GCC call it as __cdecl and
// hosts built by MSVC as __stdcall. The module's C entry is built for the
// former (MSVC-built 32-bit hosts load the module's 2.5 entry instead).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "video_info.h"

#define C_INTERFACE_CALL

extern "C" {

// Opaque handles of the host's.
struct AVS_Clip;
struct AVS_ScriptEnvironment;
struct AVS_VideoFrame;  // the host's frame; counted by the calls below

// A script value: the tags of the 2.5 interface's values ('v', 'c', 'b',
// 'i', 'f', 's', 'a'), plus 'l' (64-bit integer) and 'd' (double) from hosts
// that know the module reads them (on 32-bit platforms those two are held
// behind a pointer), and 'e' for an error that a call returns.
struct AVS_Value {
  short type;
  short array_size;
  union {
    void* clip;  // taken with avs_take_clip
    char boolean;
    int integer;
    float floating_pt;
    const char* string;
    const AVS_Value* array;
    void* function;
#if UINTPTR_MAX >= 0xFFFFFFFFFFFFFFFFu
    int64_t longlong;
    double double_pt;
#else
    const int64_t* longlong_ptr;
    const double* double_pt_ptr;
#endif
  } d;
};

// The description record is the 2.5 interface's.
using AVS_VideoInfo = VideoInfo;

// The record behind a filter the module makes with avs_new_c_filter. The
// host calls the module's functions in it; `error`, set by them, is the
// message the host raises, and the host clears it before each call.
struct AVS_FilterInfo {
  AVS_Clip* child;
  AVS_VideoInfo vi;
  AVS_ScriptEnvironment* env;
  AVS_VideoFrame*(C_INTERFACE_CALL* get_frame)(AVS_FilterInfo*, int n);
  int(C_INTERFACE_CALL* get_parity)(AVS_FilterInfo*, int n);
  int(C_INTERFACE_CALL* get_audio)(AVS_FilterInfo*, void* buf, int64_t start, int64_t count);
  int(C_INTERFACE_CALL* set_cache_hints)(AVS_FilterInfo*, int cachehints, int frame_range);
  void(C_INTERFACE_CALL* free_filter)(AVS_FilterInfo*);
  const char* error;
  void* user_data;
};

using AVS_ApplyFunc = AVS_Value(C_INTERFACE_CALL*)(AVS_ScriptEnvironment*, AVS_Value args, void* user_data);

// Clips. A call that fails returns its error through avs_clip_get_error.
AVS_Clip* C_INTERFACE_CALL avs_take_clip(AVS_Value, AVS_ScriptEnvironment*);  // a new handle, one reference
void C_INTERFACE_CALL avs_release_clip(AVS_Clip*);
const char* C_INTERFACE_CALL avs_clip_get_error(AVS_Clip*);  // nullptr: no error
const AVS_VideoInfo* C_INTERFACE_CALL avs_get_video_info(AVS_Clip*);
int C_INTERFACE_CALL avs_get_version(AVS_Clip*);
AVS_VideoFrame* C_INTERFACE_CALL avs_get_frame(AVS_Clip*, int n);  // a new reference
int C_INTERFACE_CALL avs_get_parity(AVS_Clip*, int n);
int C_INTERFACE_CALL avs_get_audio(AVS_Clip*, void* buf, int64_t start, int64_t count);  // 0: read
int C_INTERFACE_CALL avs_set_cache_hints(AVS_Clip*, int cachehints, int frame_range);

// Frames.
AVS_VideoFrame* C_INTERFACE_CALL avs_copy_video_frame(AVS_VideoFrame*);  // one more reference
void C_INTERFACE_CALL avs_release_video_frame(AVS_VideoFrame*);

// Filters: a clip whose calls go to the functions in *fi.
AVS_Clip* C_INTERFACE_CALL avs_new_c_filter(AVS_ScriptEnvironment*, AVS_FilterInfo** fi, AVS_Value child,
                                            int store_child);

// Values. avs_set_to_clip and avs_invoke give values that hold references,
// given back with avs_release_value.
void C_INTERFACE_CALL avs_set_to_clip(AVS_Value*, AVS_Clip*);
void C_INTERFACE_CALL avs_release_value(AVS_Value);

// The environment. A failed avs_add_function returns non-zero; a failed
// avs_invoke returns an 'e' value.
int C_INTERFACE_CALL avs_get_cpu_flags(AVS_ScriptEnvironment*);
char* C_INTERFACE_CALL avs_save_string(AVS_ScriptEnvironment*, const char* s, int length);
char* C_INTERFACE_CALL avs_vsprintf(AVS_ScriptEnvironment*, const char* fmt, va_list args);  // saved
int C_INTERFACE_CALL avs_add_function(AVS_ScriptEnvironment*, const char* name, const char* params,
                                      AVS_ApplyFunc apply, void* user_data);
int C_INTERFACE_CALL avs_function_exists(AVS_ScriptEnvironment*, const char* name);
AVS_Value C_INTERFACE_CALL avs_invoke(AVS_ScriptEnvironment*, const char* name, AVS_Value args,
                                      const char** arg_names);

}  // extern "C"
