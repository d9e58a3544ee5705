// Where an output goes. A new or existing regular file is written under an
// unpredictable temporary name beside it, created exclusively, and renamed
// into place only once complete (a file it replaces keeps its permissions); it is
// removed if anything fails first. A FIFO or a character device is written
// straight into, as standard output ("-") is.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "output/output_stream.h"

namespace cli::output {

class OutputFile {
 public:
  // Refuses (std::runtime_error) a path that is one of the inputs, a folder,
  // a symbolic link (other than to a FIFO or a device), a read-only file,
  // anything else that is not a regular file, or whose folder cannot be written.
  OutputFile(const std::string& path, const std::vector<std::string>& inputs);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output, runs write(stream) and puts the finished file in
  // place. Failures name the final path; the partial file is removed.
  void Write(const std::function<void(OutputStream& out)>& write);

 private:
  enum class Kind { kStandardOutput, kStraight, kReplaced };
  int OpenStraight() const;
  int CreateTemporary();
  void Commit(int descriptor);
  void RemoveTemporary();  // unless committed

  std::string path_;
  Kind kind_ = Kind::kReplaced;
  bool keep_mode_ = false;  // an existing file is replaced: its mode is kept
  mode_t mode_ = 0;
  std::string temporary_path_;  // "" until created; read by the second interrupt's handler
  bool committed_ = false;
};

}  // namespace cli::output
