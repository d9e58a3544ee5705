// An output written under a temporary name beside its final path and renamed
// into place only once complete; removed if anything fails first.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

class OutputFile {
 public:
  // Refuses (std::runtime_error) a path that is one of the inputs or whose
  // folder cannot be written. "-" stands for standard output: nothing to rename.
  OutputFile(const std::string& path, const std::vector<std::string>& inputs);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Runs write(path) with the temporary path, then moves the finished file
  // to its final path. A failure names the final path, and the partial file
  // is removed.
  void Write(const std::function<void(const std::string& path)>& write);

 private:
  std::string path_;
  std::string writing_path_;
  bool committed_ = false;
};

}  // namespace cli
