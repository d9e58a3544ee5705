// FFMS2's indexes of the input files, kept under the user's cache folder
// ($XDG_CACHE_HOME/varnello, else ~/.cache/varnello), so that report, plot
// and render of the same files index each of them once. An index is keyed by
// the file's absolute path, size, modification time, device, inode and
// change time and by whether its audio was indexed: a changed file, or
// another put in its place, is indexed anew even where its size and
// modification time are set back. An entry is read only where it was sealed
// for this very file and is undamaged (index/index_entry.h), the sizes in
// FFMS2's index are held by its bytes (index/index_sizes.h), FFMS2 finds it
// belongs to the file, and it holds what the command relies on
// (index/index_checks.h); one that fails any of this is made anew. The
// folder is used only where no other user can change it
// (index/cache_folder.h), else files are indexed without it and a warning
// says why. Entries unused for 30 days are removed. The cache only saves
// time: where it cannot be read or written, files are indexed as if it were
// not there.
#pragma once

#include <string>

#include <ffms.h>

namespace cli::index {

// Whether indexing shows one progress line for every file being indexed.
void ShowIndexingProgress(bool shown);

// The index of `path`, with the audio of track `audio_track` where it is 0
// or more (-1: pictures only): from the
// cache where it is there and still belongs to the file, else made now, with
// progress, and stored. On failure returns nullptr with `error` filled and
// *failure set to "cannot be read" or "cannot be indexed". Throws
// Interrupted when Ctrl-C stops the indexing.
FFMS_Index* IndexOf(const std::string& path, int audio_track, FFMS_ErrorInfo* error, const char** failure);

}  // namespace cli::index
