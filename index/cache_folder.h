// The index cache's folder, used only where no other user can put an entry
// in it or another folder in its place: FFMS2 reads an entry's bytes as
// they come, and the digest that seals an entry is a checksum anyone can
// make, not a signature.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace cli::index {

// Why a folder on the way to the cache lets another user than `user` change
// what the cache holds, or "" where it does not. The rule is ssh's for its
// folders: each is owned by the user or root and is writable by no group or
// other. A folder above the cache's that is sticky (like /tmp) may be
// writable by others: the sticky bit keeps them from renaming or removing the
// folder below it, which the rule asks to be the user's or root's. The cache
// folder itself is never writable by others, sticky or not, since anyone
// could then add an entry.
std::string UntrustedBecause(const struct stat& folder, bool is_cache_folder, uid_t user);

// The cache folder at `path`, opened (O_DIRECTORY, not following a link in
// its place) and made (0700) where it is missing, where it and each folder
// above it up to the user's home, or else up to the root, pass
// UntrustedBecause for the effective user. Returns its descriptor, which
// the caller closes, or -1: where the folder is there but not trusted,
// `why` says which folder fails and how; where it cannot be made or opened,
// `why` is "" (the cache is then not there, as when it cannot be written).
int OpenTrustedFolder(const std::string& path, std::string* why);

}  // namespace cli::index
