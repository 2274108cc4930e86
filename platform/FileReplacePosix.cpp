/*
 * Reads and replaces files on POSIX, refusing whatever is not a regular file. The reader and the
 * writer both look at the path first and check again later, because it can change between two
 * calls: the reader compares the opened descriptor with what it saw, the writer looks once more
 * before the rename. A save goes into a temporary file in the same folder, which is written, given
 * its mode, synced, closed and renamed, in that order. An errno value that is to be reported is
 * taken before the cleanup calls can change it.
 */
#include "platform/FileReplace.h"

#include "platform/WriteAll.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

bool replaceFile(const std::string& from, const std::string& to)
{
    // rename works only within one file system, which a temporary file beside its target ensures.
    // errno is left for the caller to read.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool flushFileToDisk(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

unsigned newFileModeBits()
{
    // The umask can be read only by setting it, so it is cleared and put back at once. A umask of
    // 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

namespace {

PathKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return PathKind::Regular;
    if (S_ISLNK(mode))
        return PathKind::Link;
    if (S_ISDIR(mode))
        return PathKind::Folder;
    if (S_ISFIFO(mode))
        return PathKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return PathKind::Device;
    if (S_ISSOCK(mode))
        return PathKind::Socket;
    return PathKind::Other;
}

// The state of the path, or none with errno set when it cannot be looked at.
bool lookAt(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

PathKind pathKindAt(const std::string& path)
{
    struct stat st {};
    // ENOTDIR means that an earlier part of the path is no folder, so nothing can stand there.
    // Other errors, such as a folder that may not be searched, leave the question open and give
    // Other.
    if (!lookAt(path, st))
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    return kindOf(st.st_mode);
}

CheckedRead readRegularFile(const std::string& path, std::size_t maxSize)
{
    CheckedRead read;
    auto failed = [&](int code) {
        read.status = CheckedRead::Status::Failed;
        read.error = code;
        return read;
    };
    // What is there is looked at before it is opened, so that no device is
    // ever opened (opening a serial port alone can move its lines).
    struct stat before {};
    if (!lookAt(path, before)) {
        if (errno == ENOENT || errno == ENOTDIR)
            return read;
        return failed(errno);
    }
    read.kind = kindOf(before.st_mode);
    if (read.kind != PathKind::Regular) {
        read.status = CheckedRead::Status::NotRegular;
        return read;
    }
    if (static_cast<unsigned long long>(before.st_size) > maxSize) {
        read.status = CheckedRead::Status::TooLarge;
        return read;
    }
    // Whatever was put there since is opened without waiting and without
    // following a link, and must be the file looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // With O_NOFOLLOW the open fails with ELOOP when the last part of the path has become a
        // link since the look.
        if (errno == ELOOP) {
            read.kind = PathKind::Link;
            read.status = CheckedRead::Status::NotRegular;
            return read;
        }
        if (errno == ENOENT) {
            read.kind = PathKind::Missing;
            return read;
        }
        return failed(errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(code);
    }
    // Device and inode number together identify a file. Another regular file under the same name
    // differs in them and ends as Failed with EAGAIN, since NotRegular with the kind Regular would
    // contradict itself.
    if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        ::close(fd);
        read.kind = kindOf(opened.st_mode);
        read.status = CheckedRead::Status::NotRegular;
        if (read.kind == PathKind::Regular)
            return failed(EAGAIN); // replaced while it was looked at
        return read;
    }
    // A file that grows after the look is read only to one byte past the
    // limit, which tells that it is too large.
    std::string data;
    char buffer[65536];
    for (;;) {
        // With maxSize 100000 the first read asks for 65536 bytes; if it gets them, the next asks
        // for 34465, one past the limit. The loop ends once the limit is passed, so room stays at
        // least 1 and a read of 0 bytes means the end of the file.
        const std::size_t room = maxSize + 1 - data.size();
        const ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return failed(code);
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (data.size() > maxSize) {
            ::close(fd);
            read.status = CheckedRead::Status::TooLarge;
            return read;
        }
    }
    ::close(fd);
    read.status = CheckedRead::Status::Read;
    read.data = std::move(data);
    return read;
}

namespace {

std::string randomSuffix()
{
    // sizeof counts the closing null too, so one is taken off below and the index runs from 0 to
    // 61.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += letters[random() % (sizeof letters - 1)];
    return suffix;
}

} // namespace

CheckedWrite replaceRegularFile(const std::string& path, const char* data, std::size_t size)
{
    CheckedWrite result;
    struct stat old {};
    mode_t mode = static_cast<mode_t>(newFileModeBits());
    if (lookAt(path, old)) {
        result.kind = kindOf(old.st_mode);
        if (result.kind != PathKind::Regular) {
            result.status = CheckedWrite::Status::NotRegular;
            return result;
        }
        // Only the permission bits are carried over: 0100644 becomes 0644, and set-user-ID,
        // set-group-ID and sticky bits are dropped.
        mode = old.st_mode & 0777;
    } else if (errno != ENOENT) {
        result.error = errno;
        return result;
    }

    std::string temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temporary = path + saveFileSuffix + randomSuffix();
        // O_EXCL makes the open fail with EEXIST if the name is taken, and the loop then draws
        // another. Mode 0600 keeps the data from other users until fchmod sets the final bits.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            result.error = errno;
            return result;
        }
    }
    if (fd < 0) {
        result.error = EEXIST;
        return result;
    }
    auto giveUp = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        result.error = code;
        return result;
    };
    if (const int code = writeAll(fd, data, size))
        return giveUp(code);
    // fchmod sets the bits exactly, while a mode given to open would be cut by the umask. The sync
    // comes before the rename, so that the name does not lead to data still waiting to be written.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return giveUp(errno);
    // close can report a late write error. giveUp is not used here because it would close the
    // descriptor a second time.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        result.error = code;
        return result;
    }
    // Looked at once more just before the rename: what was put there in
    // the meantime is refused too.
    struct stat now {};
    if (lookAt(path, now) && !S_ISREG(now.st_mode)) {
        ::unlink(temporary.c_str());
        result.kind = kindOf(now.st_mode);
        result.status = CheckedWrite::Status::NotRegular;
        return result;
    }
    if (!replaceFile(temporary, path)) {
        const int code = errno;
        ::unlink(temporary.c_str());
        result.error = code;
        return result;
    }
    result.kind = PathKind::Regular;
    result.status = CheckedWrite::Status::Written;
    return result;
}

std::string fileErrorText(int code)
{
    return std::strerror(code);
}
