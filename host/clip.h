// IClip and its counted reference PClip.
//
// Layout as hosts of the 2.5 interface expect it: a virtual table pointer,
// then the reference count, then nothing else. The virtual operations keep
// the hosts' slot order, the destructor last.
#pragma once

#include <cstdint>

#include "calling_convention.h"
#include "interlocked.h"
#include "video_frame.h"
#include "video_info.h"

class IScriptEnvironment;

constexpr int AVISYNTH_INTERFACE_VERSION = 3;

class IClip {
 public:
  IClip() = default;
  IClip(const IClip&) = delete;
  IClip& operator=(const IClip&) = delete;

  virtual int INTERFACE_CALL GetVersion() { return AVISYNTH_INTERFACE_VERSION; }
  virtual PVideoFrame INTERFACE_CALL GetFrame(int n, IScriptEnvironment* env) = 0;
  virtual bool INTERFACE_CALL GetParity(int n) = 0;
  // Fills buf with `count` samples from `start`, all channels interleaved.
  virtual void INTERFACE_CALL GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) = 0;
  virtual void INTERFACE_CALL SetCacheHints(int cachehints, int frame_range) = 0;
  // Valid for as long as the clip lives.
  virtual const VideoInfo& INTERFACE_CALL GetVideoInfo() = 0;
  virtual ~IClip() = default;

  // Counted by PClip and AVSValue. A reference handed to or taken from a
  // host outside those two is counted with these directly.
  void AddRef() { InterlockedIncrement(&refcnt); }
  void Release() {
    if (InterlockedDecrement(&refcnt) == 0) delete this;
  }

 protected:
  // The platform's long: the count's width in hosts on this platform.
  long refcnt = 0;
};

class PClip {
 public:
  PClip() = default;
  PClip(IClip* clip) : clip_(clip) { Acquire(); }  // NOLINT: implicit as in hosts
  PClip(const PClip& other) : clip_(other.clip_) { Acquire(); }
  PClip& operator=(const PClip& other) {
    IClip* old = clip_;
    clip_ = other.clip_;
    Acquire();
    if (old) old->Release();
    return *this;
  }
  ~PClip() {
    if (clip_) clip_->Release();
  }

  IClip* operator->() const { return clip_; }
  IClip* get() const { return clip_; }
  explicit operator bool() const { return clip_ != nullptr; }

 private:
  void Acquire() {
    if (clip_) clip_->AddRef();
  }
  IClip* clip_ = nullptr;
};
