#include "output/output_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/interrupt.h"

namespace cli::output {
namespace {

constexpr size_t kBufferSize = 1 << 16;
// A file's written pages are handed to the disk every so many bytes, while
// the rest is still being made, so that the sync before the file takes its
// name finds little left to write.
constexpr int64_t kWritebackEvery = int64_t{32} << 20;

}  // namespace

OutputStream::OutputStream(int descriptor, std::string name)
    : descriptor_(descriptor),
      name_(std::move(name)),
      seekable_(lseek(descriptor, 0, SEEK_CUR) >= 0),
      buffer_(new uint8_t[kBufferSize]) {}

void OutputStream::Fail(int error) const {
  // A signal that arrived meanwhile explains the failure (a reader that was
  // interrupted too closes the pipe): it is an interrupt, not an error.
  common::ThrowIfInterrupted();
  throw std::runtime_error(name_ + ": " + std::strerror(error));
}

void OutputStream::WriteThrough(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor_, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        common::ThrowIfInterrupted();
        continue;
      }
      Fail(errno);
    }
    data += written;
    size -= static_cast<size_t>(written);
    written_ += written;
    // A write cut short by a signal returns what it wrote: stop here.
    common::ThrowIfInterrupted();
  }
  if (seekable_ && written_ - written_back_ >= kWritebackEvery) {
    // Starts the writing out and does not wait for it; where the
    // descriptor is no file (a device), nothing is started, and nothing is wrong.
    sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
  }
}

void OutputStream::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (buffered_ + size > kBufferSize) Flush();
  if (size >= kBufferSize) return WriteThrough(bytes, size);
  std::memcpy(buffer_.get() + buffered_, bytes, size);
  buffered_ += size;
}

void OutputStream::Flush() {
  const size_t size = buffered_;
  buffered_ = 0;  // what could not be written is not tried again
  WriteThrough(buffer_.get(), size);
}

int64_t OutputStream::Seek(int64_t offset, int whence) {
  Flush();
  const off_t at = lseek(descriptor_, static_cast<off_t>(offset), whence);
  if (at < 0) Fail(errno);
  return at;
}

}  // namespace cli::output
