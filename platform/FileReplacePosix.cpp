#include "platform/FileReplace.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

bool replaceFile(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool flushFileToDisk(int fd, const std::string&)
{
    return ::fsync(fd) == 0;
}

unsigned newFileModeBits()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}
