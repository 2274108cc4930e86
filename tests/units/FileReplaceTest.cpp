#include "platform/FileReplace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, with a name that is not plain ASCII,
// as the folders of Czech users are.
class FileReplaceTest : public testing::Test {
protected:
    static fs::path newFolder()
    {
        std::random_device random;
        const fs::path folder = fs::temp_directory_path() / fs::u8path("kavor-nahrazení-" + std::to_string(random()));
        fs::create_directories(folder);
        return folder;
    }
    ~FileReplaceTest() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path file(const std::string& utf8Name) const { return folder / fs::u8path(utf8Name); }

    // The list as it is, and the new one written beside it under the name
    // a save gives it.
    void writeOldAndNew()
    {
        write(target, "staré");
        write(fresh, "nové");
    }
    static std::string utf8(const fs::path& path) { return path.u8string(); }

    static void write(const fs::path& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path folder = newFolder();
    fs::path target = file("Jednotky.dat");
    fs::path fresh = file("Jednotky.dat.kavor-aBcDeF");
};

} // namespace

TEST_F(FileReplaceTest, TheNewFileTakesTheOldOnesPlace)
{
    writeOldAndNew();
    ASSERT_TRUE(replaceFile(utf8(fresh), utf8(target)));
    EXPECT_EQ(read(target), "nové");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(FileReplaceTest, MakesTheFileWhereThereWasNone)
{
    const fs::path named = file("Seznam jednotek č. 2.dat");
    write(fresh, "nové");
    ASSERT_TRUE(replaceFile(utf8(fresh), utf8(named)));
    EXPECT_EQ(read(named), "nové");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(FileReplaceTest, AMissingNewFileLeavesTheOldOneAsItWas)
{
    write(target, "staré");
    EXPECT_FALSE(replaceFile(utf8(file("není")), utf8(target)));
    EXPECT_EQ(read(target), "staré");
}

TEST_F(FileReplaceTest, AClosedFileIsFlushedToTheDisk)
{
    write(fresh, "nové");
    EXPECT_TRUE(flushFileToDisk(utf8(fresh)));
    EXPECT_FALSE(flushFileToDisk(utf8(file("není"))));
}

#ifdef _WIN32

namespace {

// Holds a file open the way a virus scanner or an indexer does: without
// letting anyone delete or replace it.
HANDLE holdOpen(const fs::path& path)
{
    return ::CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TEST_F(FileReplaceTest, WaitsWhileAnotherProgramHoldsTheOldFileForAMoment)
{
    writeOldAndNew();
    const HANDLE held = holdOpen(target);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(replaceRetryMs / 4));
        ::CloseHandle(held);
    });
    const bool replaced = replaceFile(utf8(fresh), utf8(target));
    release.join();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(read(target), "nové");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(FileReplaceTest, GivesUpOnAFileHeldLongerAndKeepsBoth)
{
    writeOldAndNew();
    const HANDLE held = holdOpen(target);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool replaced = replaceFile(utf8(fresh), utf8(target));
    ::CloseHandle(held);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(read(target), "staré");
    EXPECT_EQ(read(fresh), "nové");
}

// As a rename on Linux does, and with the new file's own attributes.
TEST_F(FileReplaceTest, ReplacesAReadOnlyFile)
{
    writeOldAndNew();
    ASSERT_TRUE(::SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(replaceFile(utf8(fresh), utf8(target)));
    EXPECT_EQ(read(target), "nové");
    EXPECT_FALSE(::GetFileAttributesW(target.wstring().c_str()) & FILE_ATTRIBUTE_READONLY);
}

#endif
