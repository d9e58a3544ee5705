// Where an output goes. A new or existing regular file is written under an
// unpredictable temporary name beside it, created exclusively, and renamed
// into place only once complete (a file it replaces keeps its owner, group
// and permissions); it is removed if anything fails first. The temporary
// name carries the process id and the file is locked while written, so that
// a later output beside it removes what a killed run left. A FIFO or a
// character device is written straight into, as standard output ("-") is.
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
  // a symbolic link (other than to a FIFO or a device), a read-only file, a
  // file whose owner or group a new file cannot be given, anything else that
  // is not a regular file, or whose folder cannot be written.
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
  void TakeOverReplaced(int descriptor);  // the replaced file's owner, group and mode
  void Commit(int descriptor);
  void RemoveTemporary();  // unless committed

  std::string path_;
  Kind kind_ = Kind::kReplaced;
  bool replacing_ = false;  // an existing file is replaced: its owner, group and mode are kept
  uid_t owner_ = 0;
  gid_t group_ = 0;
  mode_t mode_ = 0;
  std::string temporary_path_;  // "" until created; read by the second interrupt's handler
  bool committed_ = false;
};

// Writes `text` to standard output as OutputFile("-") does, every byte
// checked: the command's own lines there (a summary after a render) fail it
// as an output's would.
void WriteToStandardOutput(const std::string& text);

}  // namespace cli::output
