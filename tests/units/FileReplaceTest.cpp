#include "platform/FileReplace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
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

// The checked reader and writer, on what can stand in a file's place. Only
// a regular file is read (to its limit) and replaced; a link (to a file, to
// a device, to nothing), a folder or a FIFO is refused as what it is, never
// opened, followed or written through, and no temporary file stays.
namespace {

struct PlantedCase {
    const char* name;
    PathKind kind;                              // what the test puts at the path
    std::function<bool(const fs::path&)> plant; // makes it; false when it could not
};

std::string caseName(const testing::TestParamInfo<PlantedCase>& info)
{
    return info.param.name;
}

class PlantedFileTest : public FileReplaceTest, public testing::WithParamInterface<PlantedCase> {
protected:
    // Files in the folder other than the target and the elsewhere file.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != target && entry.path() != elsewhere)
                names.push_back(entry.path().filename().u8string());
        return names;
    }
    fs::path elsewhere = file("jinde.txt");
};

std::vector<PlantedCase> plantedCases()
{
    std::vector<PlantedCase> cases = {
        {"Folder", PathKind::Folder, [](const fs::path& at) { return fs::create_directory(at); }},
    };
#ifndef _WIN32
    auto link = [](const char* to) { return [to](const fs::path& at) { return ::symlink(to, at.c_str()) == 0; }; };
    cases.push_back({"LinkToAFile", PathKind::Link, [](const fs::path& at) {
                         return ::symlink((at.parent_path() / "jinde.txt").c_str(), at.c_str()) == 0;
                     }});
    cases.push_back({"DanglingLink", PathKind::Link, link("nikde.txt")});
    cases.push_back({"LinkToDevZero", PathKind::Link, link("/dev/zero")});
    cases.push_back({"Fifo", PathKind::Fifo, [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }});
#endif
    return cases;
}

TEST_P(PlantedFileTest, IsNeitherReadNorReplaced)
{
    write(elsewhere, "cizí soubor");
    ASSERT_TRUE(GetParam().plant(target));
    EXPECT_EQ(pathKindAt(utf8(target)), GetParam().kind);

    const CheckedRead got = readRegularFile(utf8(target), 1000);
    EXPECT_EQ(got.status, CheckedRead::Status::NotRegular);
    EXPECT_EQ(got.kind, GetParam().kind);
    EXPECT_TRUE(got.data.empty());

    const CheckedWrite written = replaceRegularFile(utf8(target), "nové", 4);
    EXPECT_EQ(written.status, CheckedWrite::Status::NotRegular);
    EXPECT_EQ(written.kind, GetParam().kind);
    EXPECT_EQ(pathKindAt(utf8(target)), GetParam().kind);
    EXPECT_EQ(read(elsewhere), "cizí soubor");
    EXPECT_FALSE(fs::exists(folder / "nikde.txt"));
    EXPECT_TRUE(leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(InTheFilesPlace, PlantedFileTest, testing::ValuesIn(plantedCases()), caseName);

} // namespace

TEST_F(FileReplaceTest, ReadsARegularFileUpToItsLimit)
{
    const struct {
        const char* name;
        std::string text; // none written when empty
        CheckedRead::Status status;
    } cases[] = {
        {"no file", "", CheckedRead::Status::Missing},
        {"smaller", "abc", CheckedRead::Status::Read},
        {"as large as the limit", std::string(100, 'x'), CheckedRead::Status::Read},
        {"a byte larger", std::string(101, 'x'), CheckedRead::Status::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        if (!c.text.empty())
            write(target, c.text);
        const CheckedRead got = readRegularFile(utf8(target), 100);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.data, c.status == CheckedRead::Status::Read ? c.text : std::string());
    }
}

TEST_F(FileReplaceTest, ReplacesARegularFileOrMakesOne)
{
    const fs::path named = file("Seznam jednotek č. 2.dat");
    const std::string text = "nové";
    ASSERT_EQ(replaceRegularFile(utf8(named), text.data(), text.size()).status, CheckedWrite::Status::Written);
    EXPECT_EQ(read(named), "nové");
    write(target, "staré");
#ifndef _WIN32
    // The old file's permission bits stay.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    ASSERT_EQ(replaceRegularFile(utf8(target), text.data(), text.size()).status, CheckedWrite::Status::Written);
    EXPECT_EQ(read(target), "nové");
#ifndef _WIN32
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}
