#include "containers/mp4_sample_tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace cli::containers {
namespace {

constexpr uint32_t Tag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint8_t>(name[3]);
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint64_t Be64(const uint8_t* p) { return static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4); }

// libavformat gives up on boxes nested deeper than this.
constexpr int kDeepestNesting = 10;
// A movie box larger than this is not read whole (an hour's has a few MB).
constexpr uint64_t kLargestMovieBox = 512ull << 20;

struct Box {
  uint32_t type = 0;
  const uint8_t* payload = nullptr;
  size_t size = 0;
};

struct BoxHeader {
  uint32_t type = 0;
  uint64_t size = 0;  // the whole box's, header included
  size_t header = 8;
};

// The header of the box at p, `left` bytes before its parent's (or the
// file's) end, of which p holds the first 16 or all: a size of 0 runs to
// that end. Nothing where the header is cut off or claims less than itself;
// whether the box fits is the caller's to say.
std::optional<BoxHeader> HeaderAt(const uint8_t* p, uint64_t left) {
  if (left < 8) return std::nullopt;
  BoxHeader header;
  header.type = Be32(p + 4);
  header.size = Be32(p);
  if (header.size == 1) {
    if (left < 16) return std::nullopt;
    header.size = Be64(p + 8);
    header.header = 16;
  } else if (header.size == 0) {
    header.size = left;
  }
  if (header.size < header.header) return std::nullopt;
  return header;
}

// The boxes of one level, in order. Fewer than 8 bytes left are ignored,
// as libavformat does; a box past the level's end ends the walk as broken.
class Boxes {
 public:
  Boxes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // False at the end; sets *broken where the next box is malformed.
  bool Next(Box* box, bool* broken) {
    const size_t left = size_ - at_;
    if (left < 8) return false;
    const std::optional<BoxHeader> header = HeaderAt(data_ + at_, left);
    if (!header || header->size > left) return *broken = true, false;
    box->type = header->type;
    box->payload = data_ + at_ + header->header;
    box->size = static_cast<size_t>(header->size) - header->header;
    at_ += static_cast<size_t>(header->size);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

bool IsContainer(uint32_t type) {
  // The boxes libavformat reads as plain containers, wherever they are.
  for (uint32_t container : {Tag("edts"), Tag("mdia"), Tag("minf"), Tag("stbl"), Tag("dinf"), Tag("udta"),
                             Tag("tref"), Tag("sinf"), Tag("schi")})
    if (type == container) return true;
  return false;
}

bool IsTable(uint32_t type) {
  return type == Tag("stsz") || type == Tag("stz2") || type == Tag("ctts") || type == Tag("elst");
}

class TrackReader {
 public:
  explicit TrackReader(Mp4Track* track) : track_(track) {}

  bool Read(const Box& box) {
    if (box.type == Tag("stsz") || box.type == Tag("stz2")) return Once(&sizes_) && Sizes(box);
    if (box.type == Tag("ctts")) return Once(&offsets_) && Offsets(box);
    if (box.type == Tag("elst")) return Once(&edits_) && Edits(box);
    return true;
  }

 private:
  static bool Once(bool* seen) { return !std::exchange(*seen, true); }

  bool Sizes(const Box& box) {
    if (box.size < 12) return false;
    track_->sample_count = Be32(box.payload + 8);
    return true;
  }

  bool Offsets(const Box& box) {
    if (box.size < 8) return false;
    const uint64_t entries = Be32(box.payload + 4);
    if (entries > (box.size - 8) / 8) return false;  // libavformat would read on into the next box
    track_->composition_offsets.reserve(static_cast<size_t>(entries));
    for (uint64_t i = 0; i < entries; ++i) {
      const uint8_t* entry = box.payload + 8 + 8 * i;
      track_->composition_offsets.emplace_back(static_cast<int32_t>(Be32(entry)), static_cast<int32_t>(Be32(entry + 4)));
    }
    return true;
  }

  bool Edits(const Box& box) {
    if (box.size < 8) return false;
    const bool wide = box.payload[0] == 1;
    const size_t entry_size = wide ? 20 : 12;
    const uint64_t entries = Be32(box.payload + 4);
    if (entries != (box.size - 8) / entry_size || (box.size - 8) % entry_size != 0) return false;
    for (uint64_t i = 0; i < entries; ++i) {
      const uint8_t* entry = box.payload + 8 + entry_size * i;
      if (wide) {
        if (static_cast<int64_t>(Be64(entry)) < 0) return false;  // a negative duration: libavformat refuses the file
        track_->edit_media_times.push_back(static_cast<int64_t>(Be64(entry + 8)));
      } else {
        track_->edit_media_times.push_back(static_cast<int32_t>(Be32(entry + 4)));
      }
    }
    return true;
  }

  Mp4Track* track_;
  bool sizes_ = false, offsets_ = false, edits_ = false;
};

// Walks a track's boxes (track is null outside any), reading the tables.
bool Walk(const uint8_t* data, size_t size, int depth, TrackReader* track) {
  if (depth > kDeepestNesting) return false;
  Boxes boxes(data, size);
  Box box;
  bool broken = false;
  while (boxes.Next(&box, &broken)) {
    if (box.type == Tag("trak") || box.type == Tag("mvex") || box.type == Tag("moov")) return false;
    if (IsTable(box.type) && (!track || !track->Read(box))) return false;
    if (IsContainer(box.type) && !Walk(box.payload, box.size, depth + 1, track)) return false;
  }
  return !broken;
}

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) close(fd);
  }
};

bool ReadAt(int fd, uint8_t* into, size_t size, uint64_t at) {
  while (size > 0) {
    const ssize_t got = pread(fd, into, size, static_cast<off_t>(at));
    if (got <= 0) return false;
    into += got;
    size -= static_cast<size_t>(got);
    at += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

std::optional<std::vector<Mp4Track>> ParseMovieBox(const uint8_t* data, size_t size) {
  std::vector<Mp4Track> tracks;
  Boxes boxes(data, size);
  Box box;
  bool broken = false;
  // The movie box is read at depth 2 (the file is 1): a track at 3.
  while (boxes.Next(&box, &broken)) {
    if (box.type == Tag("mvex") || box.type == Tag("moov")) return std::nullopt;  // fragments
    if (box.type == Tag("trak")) {
      tracks.emplace_back();
      TrackReader reader(&tracks.back());
      if (!Walk(box.payload, box.size, 3, &reader)) return std::nullopt;
    } else if (IsTable(box.type) || (IsContainer(box.type) && !Walk(box.payload, box.size, 3, nullptr))) {
      return std::nullopt;
    }
  }
  if (broken) return std::nullopt;
  return tracks;
}

std::optional<std::vector<Mp4Track>> ReadMp4Tracks(const std::string& path) {
  FileCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || st.st_size <= 0) return std::nullopt;
  const uint64_t end = static_cast<uint64_t>(st.st_size);
  uint64_t at = 0, movie_at = 0, movie_size = 0;
  bool movie = false;
  while (end - at >= 8) {
    uint8_t bytes[16];
    if (!ReadAt(file.fd, bytes, static_cast<size_t>(std::min<uint64_t>(sizeof bytes, end - at)), at)) return std::nullopt;
    const std::optional<BoxHeader> header = HeaderAt(bytes, end - at);
    if (!header) return std::nullopt;
    if (header->type == Tag("moof")) return std::nullopt;  // a fragmented file: its samples are not all in the movie box
    if (header->type == Tag("moov")) {
      if (movie || header->size > end - at) return std::nullopt;
      movie = true;
      movie_at = at + header->header;
      movie_size = header->size - header->header;
    }
    if (header->size > end - at) break;  // a cut-off last box (its samples' data)
    at += header->size;
  }
  if (!movie || movie_size > kLargestMovieBox) return std::nullopt;
  std::vector<uint8_t> payload(static_cast<size_t>(movie_size));
  if (!ReadAt(file.fd, payload.data(), payload.size(), movie_at)) return std::nullopt;
  return ParseMovieBox(payload.data(), payload.size());
}

std::optional<std::vector<int64_t>> PresentationTimes(const Mp4Track& track, const std::vector<int64_t>& dts) {
  // One edit, after at most one empty one: the index holds every sample
  // once and in order (libavformat rebuilds it per edit otherwise).
  const std::vector<int64_t>& edits = track.edit_media_times;
  const bool one_edit = edits.empty() || (edits.size() == 1 && edits[0] >= 0) ||
                        (edits.size() == 2 && edits[0] == -1 && edits[1] >= 0);
  if (!one_edit || static_cast<int64_t>(dts.size()) != track.sample_count) return std::nullopt;

  // The offsets as libavformat keeps them: entries of no samples skipped,
  // one offset per sample up to the track's count, and the decoding times
  // shifted by the most negative offset of all entries but the last two.
  const size_t entries = track.composition_offsets.size();
  std::vector<int32_t> offsets;
  int64_t shift = 0;
  for (size_t i = 0; i < entries; ++i) {
    const auto [count, offset] = track.composition_offsets[i];
    if (count <= 0) continue;
    if (i + 2 < entries) {
      if (std::llabs(static_cast<int64_t>(offset)) > (int64_t{1} << 28)) return std::nullopt;  // dropped as invalid
      shift = std::max(shift, -static_cast<int64_t>(offset));
    }
    for (int32_t j = 0; j < count && offsets.size() < dts.size(); ++j) offsets.push_back(offset);
  }

  std::vector<int64_t> times(dts.size());
  for (size_t i = 0; i < dts.size(); ++i) {
    if (i >= offsets.size()) {
      times[i] = dts[i];  // samples past the offsets' table are shown at their decoding time
      continue;
    }
    if (__builtin_add_overflow(dts[i], shift + offsets[i], &times[i])) return std::nullopt;
  }
  return times;
}

}  // namespace cli::containers
