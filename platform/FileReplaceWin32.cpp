/*
 * Reads and replaces files on Windows, refusing links, folders and devices. The reader checks the
 * path's attributes and then the opened handle, since the path can change in between. A save fills
 * a new temporary file beside the target, flushes and closes it, checks the target again and only
 * then moves it into place. The move is retried while another program holds the target. Error
 * codes travel through GetLastError, so each step takes the code before a cleanup call can
 * overwrite it.
 */
#include "platform/FileReplace.h"

#include "platform/Win32Text.h"

#include <windows.h>

#include <chrono>
#include <random>
#include <thread>

bool replaceFile(const std::string& from, const std::string& to)
{
    const std::wstring source = widen(from);
    const std::wstring target = widen(to);
    // A read-only file is refused as a target, where a rename on POSIX
    // replaces it; the new file brings its own attributes.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing target would
    // count as read-only.
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        ::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // Puts the read-only attribute back after a failed move. The code is set last because
    // SetFileAttributesW may change it, and replaceRegularFile reads it with GetLastError.
    auto keepOld = [&](DWORD code) {
        if (readOnly)
            ::SetFileAttributesW(target.c_str(), attributes);
        ::SetLastError(code);
        return false;
    };

    // The steady clock keeps the limit right when the system time is changed. The move is tried
    // before the time is looked at, so it runs at least once; with pauses of 20 ms, 1000 ms allow
    // about 50 tries.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(replaceRetryMs);
    for (;;) {
        if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        // A file held open without delete sharing cannot be replaced; the
        // holder says so with a sharing violation or, while it deletes or
        // maps the file, with access denied. Anything else will not pass.
        const DWORD code = ::GetLastError();
        // Access denied can also have a lasting cause, such as missing rights; the call then fails
        // only after the whole waiting time.
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION && code != ERROR_ACCESS_DENIED)
            return keepOld(code);
        if (std::chrono::steady_clock::now() >= giveUp)
            return keepOld(code);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool flushFileToDisk(const std::string& path)
{
    // FlushFileBuffers needs a handle with write access. Sharing everything lets the open succeed
    // beside other handles that share in turn.
    const HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = ::FlushFileBuffers(h) != 0;
    ::CloseHandle(h);
    return flushed;
}

unsigned newFileModeBits()
{
    return 0666u;
}

namespace {

// What the attributes of a path say, a link or junction (a reparse point)
// first, whatever it points at.
PathKind kindOfAttributes(DWORD attributes)
{
    // A junction carries the directory attribute as well, so testing for a folder first would
    // report it as Folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return PathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return PathKind::Device;
    return PathKind::Regular;
}

bool missing(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

std::string randomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += letters[random() % (sizeof letters - 1)];
    return suffix;
}

} // namespace

PathKind pathKindAt(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return missing(::GetLastError()) ? PathKind::Missing : PathKind::Other;
    return kindOfAttributes(attributes);
}

CheckedRead readRegularFile(const std::string& path, std::size_t maxSize)
{
    CheckedRead read;
    auto failed = [&](DWORD code) {
        read.status = CheckedRead::Status::Failed;
        read.error = static_cast<int>(code);
        return read;
    };
    read.kind = pathKindAt(path);
    if (read.kind == PathKind::Missing)
        return read;
    // Other means that the attributes could not be read. It goes on to the open, which either
    // fails with a code to report or gives a handle that can be checked.
    if (read.kind != PathKind::Regular && read.kind != PathKind::Other) {
        read.status = CheckedRead::Status::NotRegular;
        return read;
    }
    // A reparse point is opened as itself, not followed; what was opened
    // must be a file on a disk (not a pipe, a console or a device).
    const HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (missing(code)) {
            read.kind = PathKind::Missing;
            return read;
        }
        return failed(code);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        read.kind = ::GetFileType(h) != FILE_TYPE_DISK ? PathKind::Device : kindOfAttributes(info.dwFileAttributes);
        ::CloseHandle(h);
        read.status = CheckedRead::Status::NotRegular;
        return read;
    }
    read.kind = PathKind::Regular;
    // The size comes in two halves of 32 bits: high 1 and low 0 make 4294967296 bytes.
    const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxSize) {
        ::CloseHandle(h);
        read.status = CheckedRead::Status::TooLarge;
        return read;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        // One byte more than maxSize may be read, which shows that the file grew past the limit
        // after its size was taken. room stays at least 1, so n == 0 can only be the end of the
        // file.
        const std::size_t room = maxSize + 1 - data.size();
        DWORD n = 0;
        if (!::ReadFile(h, buffer, static_cast<DWORD>(room < sizeof buffer ? room : sizeof buffer), &n, nullptr)) {
            const DWORD code = ::GetLastError();
            ::CloseHandle(h);
            return failed(code);
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        if (data.size() > maxSize) {
            ::CloseHandle(h);
            read.status = CheckedRead::Status::TooLarge;
            return read;
        }
    }
    ::CloseHandle(h);
    read.status = CheckedRead::Status::Read;
    read.data = std::move(data);
    return read;
}

CheckedWrite replaceRegularFile(const std::string& path, const char* data, std::size_t size)
{
    CheckedWrite result;
    auto refused = [&](PathKind kind) {
        result.kind = kind;
        result.status = CheckedWrite::Status::NotRegular;
        return result;
    };
    if (const PathKind kind = pathKindAt(path); kind != PathKind::Missing && kind != PathKind::Regular)
        return refused(kind);

    std::string temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
        temporary = path + saveFileSuffix + randomSuffix();
        // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, and another is drawn.
        // Share mode 0 keeps other programs out while the file is filled, and also means that this
        // handle must be closed before replaceFile can move the file.
        h = ::CreateFileW(widen(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            result.error = static_cast<int>(::GetLastError());
            return result;
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        result.error = ERROR_FILE_EXISTS;
        return result;
    }
    bool written = true;
    // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes pieces of 1, 1 and 0.5 when each is written in full. With size 0 the loop is skipped
    // and an empty file is saved.
    for (std::size_t done = 0; written && done < size;) {
        const std::size_t left = size - done;
        DWORD n = 0;
        written = ::WriteFile(h, data + done, static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30)), &n, nullptr)
               && n > 0;
        done += n;
    }
    // The flush is skipped after a failed write, so the code taken next belongs to the step that
    // failed. It is taken before CloseHandle, which could change it.
    written = written && ::FlushFileBuffers(h);
    const DWORD code = written ? 0 : ::GetLastError();
    ::CloseHandle(h);
    const std::wstring wideTemporary = widen(temporary);
    if (!written) {
        ::DeleteFileW(wideTemporary.c_str());
        result.error = static_cast<int>(code);
        return result;
    }
    if (const PathKind kind = pathKindAt(path); kind != PathKind::Missing && kind != PathKind::Regular) {
        ::DeleteFileW(wideTemporary.c_str());
        return refused(kind);
    }
    if (!replaceFile(temporary, path)) {
        // Taken before DeleteFileW, which could replace the code that replaceFile left.
        result.error = static_cast<int>(::GetLastError());
        ::DeleteFileW(wideTemporary.c_str());
        return result;
    }
    result.kind = PathKind::Regular;
    result.status = CheckedWrite::Status::Written;
    return result;
}

std::string fileErrorText(int code)
{
    return win32ErrorMessage(static_cast<unsigned long>(code));
}
