#include "index/index_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "common/interrupt.h"
#include "common/partial_files.h"
#include "common/warnings.h"
#include "index/cache_folder.h"
#include "index/ffms_handles.h"
#include "index/index_checks.h"
#include "index/index_entry.h"
#include "index/index_sizes.h"
#include "libav/libav_file_name.h"

namespace cli::index {
namespace {

namespace fs = std::filesystem;

constexpr auto kUnusedFor = std::chrono::hours(24 * 30);  // entries older than this are removed
constexpr const char* kPartialInfix = ".ffindex.part-";   // KEY.ffindex.part-PID-SERIAL while it is stored

std::atomic<bool> progress_shown{false};

// One line for all the files being indexed side by side: their bytes read
// against their sizes.
class IndexingProgress {
 public:
  static IndexingProgress& Shared() {
    static IndexingProgress shared;
    return shared;
  }
  void Update(const void* file, int64_t current, int64_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[file] = {current, total};
    const auto now = std::chrono::steady_clock::now();
    if (!progress_shown || now - last_draw_ < std::chrono::milliseconds(200)) return;
    last_draw_ = now;
    int64_t done = 0, all = 0;
    for (const auto& [key, counts] : files_) {
      done += counts.first;
      all += counts.second;
    }
    std::fprintf(stderr, "\rindexing %zu file%s %3d%%\033[K", files_.size(), files_.size() == 1 ? "" : "s",
                 all > 0 ? static_cast<int>(100 * done / all) : 0);
    std::fflush(stderr);
    drawn_ = true;
  }
  void Done(const void* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(file);
    if (files_.empty() && drawn_) {
      std::fprintf(stderr, "\r\033[K");
      std::fflush(stderr);
      drawn_ = false;
    }
  }

 private:
  std::mutex mutex_;
  std::map<const void*, std::pair<int64_t, int64_t>> files_;
  std::chrono::steady_clock::time_point last_draw_{};
  bool drawn_ = false;
};

int FFMS_CC OnIndexingProgress(int64_t current, int64_t total, void* file) {
  IndexingProgress::Shared().Update(file, current, total);
  try {
    common::ThrowIfInterrupted();
  } catch (const common::Interrupted&) {
    return 1;  // stops the indexing; the caller throws
  }
  return 0;
}

fs::path CacheFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "varnello";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".cache" / "varnello";
  return {};
}

// What identifies the file as it is now and the index asked of it: besides
// its path, size and modification time (which `touch -r` restores), the
// device and inode (a file put in its place is another one) and the change
// time, which every write moves on and no user can set back. "" where the
// file cannot be looked at.
std::string IdentityOf(const std::string& path, int audio_track, struct stat* info) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error || stat(path.c_str(), info) != 0) return "";
  auto field = [](auto value) { return std::to_string(value) + '\n'; };
  return "path " + absolute.string() + '\0' + '\n' + "device " + field(info->st_dev) + "inode " + field(info->st_ino) +
         "size " + field(info->st_size) + "modified " + std::to_string(info->st_mtim.tv_sec) + "." +
         field(info->st_mtim.tv_nsec) + "changed " + std::to_string(info->st_ctim.tv_sec) + "." +
         field(info->st_ctim.tv_nsec) + (audio_track >= 0 ? "audio " + field(audio_track) : "video\n") +
         "ffms2 " + field(FFMS_GetVersion());
}

// The entry's name: FNV-1a over the identity.
std::string KeyOf(const std::string& identity) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : identity) hash = (hash ^ c) * 1099511628211ull;
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Entries unused for long, and the partial ones of a run killed while it stored them.
void RemoveUnused(const fs::path& folder) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".ffindex" && now - it->last_write_time(error) > kUnusedFor)
      fs::remove(it->path(), error);
    else if (const pid_t writer = common::PartialFileWriter(it->path().filename().string(), kPartialInfix))
      common::RemoveIfAbandoned(it->path().string(), writer);
  }
}

// The cache folder's descriptor, closed when the call is done; -1: none.
class FolderPtr {
 public:
  explicit FolderPtr(int fd) : fd_(fd) {}
  FolderPtr(const FolderPtr&) = delete;
  FolderPtr& operator=(const FolderPtr&) = delete;
  ~FolderPtr() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

FFMS_ErrorInfo ErrorInfo(char* text, int size) {
  FFMS_ErrorInfo error{};
  error.Buffer = text;
  error.BufferSize = size;
  return error;
}

// The whole of a regular file no larger than an entry may be, not followed
// where a link is in its place; nullopt otherwise.
std::optional<std::vector<uint8_t>> EntryBytes(int folder, const std::string& entry) {
  const int fd = openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes;
  struct stat info {};
  const uint64_t most = kIndexEntryHeaderSize + kMostIdentityBytes + kMostPayloadBytes;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= most) {
    bytes.emplace(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    if (done != bytes->size()) bytes.reset();  // shorter than it said: being replaced, or damaged
  }
  close(fd);
  return bytes;
}

// The cached index of the file, where the entry was sealed for this very
// file, FFMS2 reads it and finds it belongs to the file, and it holds what
// the command relies on. An entry that fails is left to be replaced by the
// one made anew.
FFMS_Index* ReadCached(int folder, const std::string& entry, const std::string& identity, const std::string& path,
                       const FileTracks& file) {
  if (folder < 0 || entry.empty()) return nullptr;
  const std::optional<std::vector<uint8_t>> bytes = EntryBytes(folder, entry);
  if (!bytes) return nullptr;
  const std::optional<IndexEntry> sealed = OpenIndexEntry(bytes->data(), bytes->size());
  IndexPtr index;
  char text[256];
  FFMS_ErrorInfo error = ErrorInfo(text, sizeof text);
  if (sealed && sealed->identity == identity && IndexSizesHold(sealed->payload, sealed->payload_size))
    index.reset(FFMS_ReadIndexFromBuffer(sealed->payload, sealed->payload_size, &error));
  if (index && FFMS_IndexBelongsToFile(index.get(), libav::LibavFileName(path).c_str(), &error) == 0 &&
      IndexProblem(TracksOf(index.get()), file).empty()) {
    utimensat(folder, entry.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);  // in use: kept
    return index.release();
  }
  return nullptr;
}

// Written under a name of its own, created exclusively, and renamed, so that
// another process never reads half of it.
void Store(FFMS_Index* index, const std::string& identity, int folder, const fs::path& folder_path,
           const std::string& entry) {
  RemoveUnused(folder_path);
  char text[256];
  FFMS_ErrorInfo ffms_error = ErrorInfo(text, sizeof text);
  uint8_t* buffer = nullptr;
  size_t size = 0;
  if (FFMS_WriteIndexToBuffer(&buffer, &size, index, &ffms_error) != 0) return;
  std::vector<uint8_t> sealed;
  try {
    sealed = SealIndexEntry(identity, buffer, size);
  } catch (const std::exception&) {
  }
  FFMS_FreeIndexBuffer(&buffer);
  if (sealed.empty()) return;
  static std::atomic<int> serial{0};
  const std::string partial = entry + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  const int fd = openat(folder, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  common::LockPartialFile(fd);  // until it is closed: another run leaves it
  size_t done = 0;
  while (done < sealed.size()) {
    const ssize_t wrote = write(fd, sealed.data() + done, sealed.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  const bool written = close(fd) == 0 && done == sealed.size();
  if (!written || renameat(folder, partial.c_str(), folder, entry.c_str()) != 0) unlinkat(folder, partial.c_str(), 0);
}

// The cache folder, where it is there and trusted: -1 otherwise, said once
// where it is there but others could change what it holds.
int OpenCacheFolder(const fs::path& path) {
  if (path.empty()) return -1;
  std::string why;
  const int folder = OpenTrustedFolder(path.string(), &why);
  if (folder < 0 && !why.empty())
    common::WarnOnce("index cache " + path.string() + " not used: " + why + "; every file is indexed anew");
  return folder;
}

}  // namespace

void ShowIndexingProgress(bool shown) { progress_shown = shown; }

FFMS_Index* IndexOf(const std::string& path, int audio_track, FFMS_ErrorInfo* error, const char** failure) {
  struct stat info {};
  const std::string identity = IdentityOf(path, audio_track, &info);
  const fs::path folder_path = CacheFolder();
  const std::string entry = identity.empty() ? "" : KeyOf(identity) + ".ffindex";

  // The file's tracks as FFMS2 opens it, which a cached index must match.
  FFMS_Indexer* indexer = FFMS_CreateIndexer(libav::LibavFileName(path).c_str(), error);
  if (!indexer) {
    *failure = "cannot be read";
    return nullptr;
  }
  const FileTracks file = TracksOf(indexer, info.st_size, audio_track);
  const FolderPtr folder(OpenCacheFolder(folder_path));
  if (FFMS_Index* cached = ReadCached(folder.get(), entry, identity, path, file)) {
    FFMS_CancelIndexing(indexer);
    return cached;
  }
  if (audio_track >= 0) FFMS_TrackIndexSettings(indexer, audio_track, 1, 0);
  int marker = 0;  // this file's place in the shared progress line
  FFMS_SetProgressCallback(indexer, OnIndexingProgress, &marker);
  FFMS_Index* index = FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, error);  // frees the indexer
  IndexingProgress::Shared().Done(&marker);
  if (!index) {
    common::ThrowIfInterrupted();
    *failure = "cannot be indexed";
    return nullptr;
  }
  // An index that the next command would not trust is not kept: the file is
  // indexed again then, as now.
  if (folder.get() >= 0 && !entry.empty() && IndexProblem(TracksOf(index), file).empty())
    Store(index, identity, folder.get(), folder_path, entry);
  return index;
}

}  // namespace cli::index
