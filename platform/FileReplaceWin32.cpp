#include "platform/FileReplace.h"

#include "platform/Win32Text.h"

#include <windows.h>

#include <chrono>
#include <thread>

bool replaceFile(const std::string& from, const std::string& to)
{
    const std::wstring source = widen(from);
    const std::wstring target = widen(to);
    // A read-only file is refused as a target, where a rename on POSIX
    // replaces it; the new file brings its own attributes.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        ::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    auto keepOld = [&](DWORD code) {
        if (readOnly)
            ::SetFileAttributesW(target.c_str(), attributes);
        ::SetLastError(code);
        return false;
    };

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(replaceRetryMs);
    for (;;) {
        if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        // A file held open without delete sharing cannot be replaced; the
        // holder says so with a sharing violation or, while it deletes or
        // maps the file, with access denied. Anything else will not pass.
        const DWORD code = ::GetLastError();
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION && code != ERROR_ACCESS_DENIED)
            return keepOld(code);
        if (std::chrono::steady_clock::now() >= giveUp)
            return keepOld(code);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool flushFileToDisk(const std::string& path)
{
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
