/*
 * Holds a whole MP4 or MOV file in memory, finds boxes by walking their size and type headers, and
 * reads or overwrites big-endian fields. Payload turns a box path into a byte offset, and Entries
 * builds on it to give the offsets of a table's rows; callers pass such offsets to Be32 and
 * SetBe32. Edits never change the length of the data, so offsets found earlier stay valid. The
 * file on disk changes only through Save.
 */
#include "tests/support/mp4_boxes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

Mp4Bytes::Mp4Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Mp4Bytes::Save(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

uint32_t Mp4Bytes::Be32(size_t at) const {
  if (at + 4 > bytes_.size()) throw std::runtime_error("read past the end of the file");
  return static_cast<uint32_t>(bytes_[at]) << 24 | static_cast<uint32_t>(bytes_[at + 1]) << 16 |
         static_cast<uint32_t>(bytes_[at + 2]) << 8 | bytes_[at + 3];
}

void Mp4Bytes::SetBe32(size_t at, uint32_t value) {
  if (at + 4 > bytes_.size()) throw std::runtime_error("write past the end of the file");
  for (int i = 0; i < 4; ++i) bytes_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Each part of the path narrows begin and end to the payload of the box it names, and the next
// part is searched for only in there.
size_t Mp4Bytes::Payload(const std::string& path) const {
  size_t begin = 0, end = bytes_.size();
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string type = path.substr(from, slash - from);
    int skip = 0;
    if (const size_t colon = type.find(':'); colon != std::string::npos) {
      skip = std::stoi(type.substr(colon + 1));
      type.resize(colon);
    }
    bool found = false;
    for (size_t at = begin; at + 8 <= end;) {
      uint64_t size = Be32(at);
      size_t header = 8;
      // Size 1 means that a 64-bit size follows the type, making the header 16 bytes; size 0 means
      // that the box runs to the end of its parent.
      if (size == 1) {
        size = static_cast<uint64_t>(Be32(at + 8)) << 32 | Be32(at + 12);
        header = 16;
      } else if (size == 0) {
        size = end - at;
      }
      // A size below the header's could keep the walk from advancing, and one beyond the parent
      // would leave it. Either ends the search, which then throws.
      if (size < header || size > end - at) break;
      if (std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(at + 4),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(at + 8)) == type &&
          skip-- == 0) {
        begin = at + header;
        end = at + static_cast<size_t>(size);
        found = true;
        break;
      }
      at += static_cast<size_t>(size);
    }
    if (!found) throw std::runtime_error("no box " + path);
    from = slash + 1;
  }
  return begin;
}

std::vector<size_t> Mp4Bytes::Entries(const std::string& path, size_t count_at, size_t entry_size) const {
  const size_t payload = Payload(path);
  const uint32_t count = Be32(payload + count_at);
  std::vector<size_t> entries;
  // With count_at 4 and entry_size 8, entries start at payload + 8, + 16 and so on.
  for (uint32_t i = 0; i < count; ++i) entries.push_back(payload + count_at + 4 + i * entry_size);
  return entries;
}

}  // namespace testing_support
