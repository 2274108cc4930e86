/*
 * Keeps a device to one holder at a time with a named Windows mutex: lockSerialDevice creates or
 * opens it, tries it with a wait of zero length, and hands the handle to an object whose
 * destruction releases it.
 */
#include "platform/PortLock.h"

#include "platform/Win32Text.h"

#include <windows.h>

namespace {

class MutexLock : public PortLock {
public:
    explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
    // ReleaseMutex works only on the thread that took the mutex, so the lock must be destroyed on
    // that same thread.
    ~MutexLock() override
    {
        ::ReleaseMutex(mutex_);
        ::CloseHandle(mutex_);
    }

private:
    HANDLE mutex_;
};

} // namespace

void setPortLockHooks(PortLockHooks) {}

std::string lockFileName(const std::string& devicePath)
{
    return "kavor-config-port-" + devicePath;
}

std::unique_ptr<PortLock> lockSerialDevice(const std::string& device, PortLockStatus& status,
                                           const std::string& lockDir)
{
    status = {};
    // One name for every session on the machine where that is allowed; a
    // session's own otherwise.
    const std::string name = (lockDir.empty() ? std::string() : lockDir + "-") + lockFileName(device);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, widen("Global\\" + name).c_str());
    if (!mutex)
        mutex = ::CreateMutexW(nullptr, FALSE, widen("Local\\" + name).c_str());
    if (!mutex)
        return std::make_unique<PortLock>();
    const DWORD waited = ::WaitForSingleObject(mutex, 0);
    // Abandoned means that the last owner ended without releasing; the wait has still made this
    // thread the owner.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return std::make_unique<MutexLock>(mutex);
    ::CloseHandle(mutex);
    status.holder = "kavor-config";
    return nullptr;
}
