// A borrowed file descriptor that the writers write to in order, buffered,
// with the name that messages give for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cli::output {

class OutputStream {
 public:
  // Borrows `descriptor`: the caller closes it after the stream is gone.
  OutputStream(int descriptor, std::string name);
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  const std::string& name() const { return name_; }
  // A file can be sought in; a pipe, a FIFO or a terminal cannot.
  bool seekable() const { return seekable_; }
  // The bytes handed to the descriptor so far, not those still buffered.
  int64_t written() const { return written_; }

  // Each throws Interrupted when a signal arrived while it waited (a full
  // pipe, say) and std::runtime_error naming the output for any other failure.
  void Write(const void* data, size_t size);
  void Flush();
  // Flushes, then moves to `offset` as lseek does; returns the new position.
  int64_t Seek(int64_t offset, int whence);

 private:
  void WriteThrough(const uint8_t* data, size_t size);
  [[noreturn]] void Fail(int error) const;

  int descriptor_;
  std::string name_;
  bool seekable_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffered_ = 0;
  int64_t written_ = 0;
  int64_t written_back_ = 0;  // written_ when the disk was last handed the pages written
};

}  // namespace cli::output
