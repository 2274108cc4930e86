#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO where code under test must not open one. Code that opened it all
// the same would wait there for ever; so if the test has not ended after a
// minute, whoever waits on the FIFO from then on is handed the bait and an
// end of file, and the test fails on what was read instead of hanging. Code that leaves
// the FIFO alone never sees the bait, whatever the timing.
class TrapFifo {
public:
    TrapFifo(const QString& path, QByteArray bait) : path_(QFile::encodeName(path)), bait_(std::move(bait))
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (made_)
            watchdog_ = std::thread([this] { watch(); });
    }
    ~TrapFifo()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        endedSignal_.notify_all();
        if (watchdog_.joinable())
            watchdog_.join();
    }
    TrapFifo(const TrapFifo&) = delete;
    TrapFifo& operator=(const TrapFifo&) = delete;

    bool made() const { return made_; }
    // Whether anyone had the FIFO open for reading and was handed the bait.
    bool baited() const { return baited_; }
    // Whether the path still is a FIFO.
    bool stillAFifo() const
    {
        struct stat st {};
        return ::lstat(path_.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (endedSignal_.wait_for(lock, std::chrono::minutes(1), [this] { return ended_; }))
            return;
        do {
            // Opening for writing without waiting works only while a reader
            // waits on the other end.
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                baited_ = true;
                [[maybe_unused]] const ssize_t written = ::write(fd, bait_.constData(),
                                                                 static_cast<size_t>(bait_.size()));
                ::close(fd);
            }
        } while (!endedSignal_.wait_for(lock, std::chrono::milliseconds(100), [this] { return ended_; }));
    }

    QByteArray path_;
    QByteArray bait_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable endedSignal_;
    bool ended_ = false;
    std::atomic<bool> baited_{false};
    std::thread watchdog_;
};
