#include "platform/Console.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

// Ctrl+C raises the flag that kavor-cli's bus operations look at, instead
// of ending the program. Only a program with a console gets the event: the
// test command runs this one on a terminal of its own (see CMakeLists.txt).
TEST(Console, CtrlCRaisesTheFlag)
{
    catchInterrupt();
    ASSERT_FALSE(interruptRequested());
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << ::GetLastError();
    // The handler runs on a thread that the system starts for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!interruptRequested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(interruptRequested());
}
