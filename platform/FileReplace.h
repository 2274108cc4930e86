#pragma once

#include <cstddef>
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

// What stands at a path, the path's last part not followed: a link is a
// link, whether it points at a file, at something else or at nothing.
enum class PathKind { Missing, Regular, Link, Folder, Fifo, Device, Socket, Other };
PathKind pathKindAt(const std::string& path);

// A file that others can put in place (the unit list in a shared folder,
// a site file, the settings) read whole, and only when it is a regular file
// of at most maxSize bytes: it is opened without following a link and
// without waiting (a FIFO would block the open until someone writes into
// it), checked after the open to be the regular file that was looked at,
// and read to at most maxSize bytes, so that neither a FIFO nor a device
// such as /dev/zero nor a huge file can hold or exhaust the program. On
// Windows a link or junction (a reparse point) is refused the same way.
struct CheckedRead {
    enum class Status {
        Read,       // data holds the file
        Missing,    // nothing is there
        NotRegular, // kind says what is there instead
        TooLarge,   // a regular file larger than maxSize
        Failed,     // it could not be opened or read; error holds the system's code
    };
    Status status = Status::Missing;
    PathKind kind = PathKind::Missing;
    std::string data;
    int error = 0;
};
CheckedRead readRegularFile(const std::string& path, std::size_t maxSize);

// Writes data as the file at path, whole or not at all, and only in the
// place of a regular file or of nothing: a link (dangling or not), a folder,
// a FIFO or a device there is refused, never written through or replaced.
// The new file is written beside it under path + ".kavor-" and six random
// characters, put on disk, given the old file's permission bits (or
// newFileModeBits() for a new one), then takes its place in one step
// (replaceFile); the old file stays as it was on any failure. A rename
// replaces the name itself, never what a link there points at, so a link
// planted between the check and the rename is replaced, not followed.
struct CheckedWrite {
    enum class Status {
        Written,
        NotRegular, // kind says what is there
        Failed,     // error holds the system's code
    };
    Status status = Status::Failed;
    PathKind kind = PathKind::Missing;
    int error = 0;
    bool ok() const { return status == Status::Written; }
};
CheckedWrite replaceRegularFile(const std::string& path, const char* data, std::size_t size);

// The part of a save's temporary name after the file's own name.
inline constexpr const char* saveFileSuffix = ".kavor-";

// The system's words for the error code of a CheckedRead or CheckedWrite.
std::string fileErrorText(int code);
