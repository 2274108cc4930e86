#pragma once

#include <string>

// Replacing a file in one step, on POSIX and on Windows. Paths are UTF-8.

// Puts the file at `from` in the place of the file at `to`, which need not
// exist, in one step: a reader sees either the old file or the new one. On
// POSIX a rename. On Windows MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH; while another program holds `to` open (a virus
// scanner or an indexer that looks at every new file, an editor) the move is
// refused, and it is tried again for up to replaceRetryMs. On failure both
// files stay as they were.
bool replaceFile(const std::string& from, const std::string& to);

constexpr int replaceRetryMs = 1000;

// Puts what was written to the file at path on the disk, once it is
// closed: it is opened again and flushed (fsync on POSIX, FlushFileBuffers
// on Windows), since a file's cached data is the same whichever descriptor
// it was written through. Windows lets no program flush or move a file that
// another handle holds without sharing, so the writer closes it first.
bool flushFileToDisk(const std::string& path);

// The permission bits (as in 0644) a new file gets: read and write for
// everyone less the umask on POSIX; on Windows, where a new file takes its
// folder's access rules, read and write for everyone.
unsigned newFileModeBits();
