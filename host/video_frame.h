// PVideoFrame: one pointer to a frame whose references the host counts.
//
// Copying and releasing a frame are the host's business, so those operations
// are defined by the host, not here. A filter that returns its source's frame
// directly (`return source->GetFrame(n, env);`) never copies it: the result
// is built in the caller's storage.
#pragma once

class VideoFrame;

class PVideoFrame {
 public:
  PVideoFrame() = default;
  explicit PVideoFrame(VideoFrame* frame);  // takes one reference
  PVideoFrame(const PVideoFrame& other);
  PVideoFrame& operator=(const PVideoFrame& other);
  ~PVideoFrame();

  VideoFrame* operator->() const { return frame_; }
  VideoFrame* get() const { return frame_; }
  explicit operator bool() const { return frame_ != nullptr; }

 private:
  VideoFrame* frame_ = nullptr;
};
