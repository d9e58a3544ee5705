/*
 * Supplies the FFMS2 index of a file, from a cache on disk when it can. IndexOf derives an entry
 * name from the file's identity, tries that entry, and otherwise indexes the file and stores the
 * result. The cache is optional: without a usable folder or key, or when storing fails, the index
 * is still made and returned. While indexing, a callback feeds a progress line shared by all
 * threads and checks for an interrupt.
 */
#include "cli/index_cache.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "cli/interrupt.h"
#include "cli/libav_file_name.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr auto kUnusedFor = std::chrono::hours(24 * 30);  // entries older than this are removed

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
    // Counts are recorded even when nothing is drawn, so the next drawing covers every file in
    // progress.
    files_[file] = {current, total};
    const auto now = std::chrono::steady_clock::now();
    // Draws at most once in 200 ms across all files, as last_draw_ is shared under the lock.
    if (!progress_shown || now - last_draw_ < std::chrono::milliseconds(200)) return;
    last_draw_ = now;
    int64_t done = 0, all = 0;
    for (const auto& [key, counts] : files_) {
      done += counts.first;
      all += counts.second;
    }
    // The percentage is of bytes, not files: 300 of 1000 and 500 of 1000 give 100 * 800 / 2000 =
    // 40. A total of 0 shows 0.
    std::fprintf(stderr, "\rindexing %zu file%s %3d%%\033[K", files_.size(), files_.size() == 1 ? "" : "s",
                 all > 0 ? static_cast<int>(100 * done / all) : 0);
    std::fflush(stderr);
    drawn_ = true;
  }
  void Done(const void* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(file);
    // The line is wiped only when the last file finishes, and only if it was drawn, so quiet runs
    // write nothing to stderr.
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

// Runs inside FFMS2's indexing loop. The exception is caught here because it must not unwind
// through a C interface; the nonzero result stops the loop, and IndexOf throws again once FFMS2
// has returned.
int FFMS_CC OnIndexingProgress(int64_t current, int64_t total, void* file) {
  IndexingProgress::Shared().Update(file, current, total);
  try {
    ThrowIfInterrupted();
  } catch (const Interrupted&) {
    return 1;  // stops the indexing; the caller throws
  }
  return 0;
}

// Only absolute paths are accepted from the environment. An empty result turns the cache off.
fs::path CacheFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "varnello";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".cache" / "varnello";
  return {};
}

// FNV-1a over what identifies the file and the index.
std::string KeyOf(const std::string& path, int audio_track) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  const auto size = fs::file_size(path, error);
  // An empty key means that the file's size or time could not be read; IndexOf then works without
  // a cache entry.
  if (error) return "";
  const auto time = fs::last_write_time(path, error).time_since_epoch().count();
  if (error) return "";
  // A change of size, time or FFMS2 version gives a new name, so an old entry is no longer found
  // and ages out. The track is included because a video index holds no audio. The zero bytes keep
  // neighbouring fields from running together.
  const std::string identity = absolute.string() + '\0' + std::to_string(size) + '\0' + std::to_string(time) + '\0' +
                               (audio_track >= 0 ? "audio " + std::to_string(audio_track) : "video") + '\0' +
                               std::to_string(FFMS_GetVersion());
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : identity) hash = (hash ^ c) * 1099511628211ull;
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

void RemoveUnused(const fs::path& folder) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  // Only finished entries have this extension, so partial files being written by other processes
  // are left alone.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".ffindex" && now - it->last_write_time(error) > kUnusedFor)
      fs::remove(it->path(), error);
}

FFMS_ErrorInfo ErrorInfo(char* text, int size) {
  FFMS_ErrorInfo error{};
  error.Buffer = text;
  error.BufferSize = size;
  return error;
}

FFMS_Index* ReadCached(const fs::path& entry, const std::string& path) {
  std::error_code missing;
  if (entry.empty() || !fs::is_regular_file(entry, missing)) return nullptr;
  char text[256];
  FFMS_ErrorInfo error = ErrorInfo(text, sizeof text);
  FFMS_Index* index = FFMS_ReadIndex(entry.c_str(), &error);
  // FFMS2 checks the index against the file itself, so an entry that does not fit is dropped and
  // the file indexed anew. Zero means that it belongs.
  if (index && FFMS_IndexBelongsToFile(index, LibavFileName(path).c_str(), &error) == 0) {
    std::error_code ignored;
    fs::last_write_time(entry, fs::file_time_type::clock::now(), ignored);  // in use: kept
    return index;
  }
  if (index) FFMS_DestroyIndex(index);
  return nullptr;
}

// Written under a name of its own and renamed, so that another process never reads half of it.
void Store(FFMS_Index* index, const fs::path& entry) {
  std::error_code error;
  fs::create_directories(entry.parent_path(), error);
  if (error) return;
  RemoveUnused(entry.parent_path());
  static std::atomic<int> serial{0};
  // The process id separates processes and the counter separates threads within one, so no two
  // writers share a partial file.
  const fs::path partial = entry.string() + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  char text[256];
  FFMS_ErrorInfo ffms_error = ErrorInfo(text, sizeof text);
  // The partial file lies in the same folder as the entry, so the rename stays on one file system
  // and replaces the entry in a single step.
  if (FFMS_WriteIndex(partial.c_str(), index, &ffms_error) == 0) fs::rename(partial, entry, error);
  if (error || ffms_error.ErrorType != 0) fs::remove(partial, error);
}

}  // namespace

void ShowIndexingProgress(bool shown) { progress_shown = shown; }

// The caller owns the returned index, cached or new. On null, *failure holds the words for the
// message and *error FFMS2's reason; an interrupt throws instead.
FFMS_Index* IndexOf(const std::string& path, int audio_track, FFMS_ErrorInfo* error, const char** failure) {
  const std::string key = KeyOf(path, audio_track);
  const fs::path folder = CacheFolder();
  const fs::path entry = key.empty() || folder.empty() ? fs::path() : folder / (key + ".ffindex");
  if (FFMS_Index* cached = ReadCached(entry, path)) return cached;

  FFMS_Indexer* indexer = FFMS_CreateIndexer(LibavFileName(path).c_str(), error);
  if (!indexer) {
    *failure = "cannot be read";
    return nullptr;
  }
  // A negative audio_track leaves audio out of the index.
  if (audio_track >= 0) FFMS_TrackIndexSettings(indexer, audio_track, 1, 0);
  // Its address is the key in the progress map, unique while this call runs. Done must therefore
  // be called before returning, on failure too.
  int marker = 0;  // this file's place in the shared progress line
  FFMS_SetProgressCallback(indexer, OnIndexingProgress, &marker);
  FFMS_Index* index = FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, error);  // frees the indexer
  IndexingProgress::Shared().Done(&marker);
  if (!index) {
    // An interrupted run also ends with a null index, so this comes first: otherwise it would be
    // reported as a file that cannot be indexed.
    ThrowIfInterrupted();
    *failure = "cannot be indexed";
    return nullptr;
  }
  if (!entry.empty()) Store(index, entry);
  return index;
}

}  // namespace cli
