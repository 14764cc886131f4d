// A read error that is not the end of the file: a directory opens as a file
// but gives no bytes. The read fails, and so does every later one.
#include <gtest/gtest.h>

#include <filesystem>

#include "AccessMode.h"
#include "FileStream.h"
#include "TestFiles.h"

namespace travik_test {
namespace {

TEST(FileStreamErrors, ReadErrorOtherThanTheEndOfTheFileFailsForGood) {
    ScratchFile directory("directory");
    std::filesystem::create_directory(directory.path());
    {
        KFileStream stream(directory.path(), travik::kAccessRead);
        if (!stream.IsOpen()) GTEST_SKIP() << "this system does not open a directory as a file";
        uint8_t buffer[16];
        uint32_t got = 99;
        EXPECT_FALSE(stream.Read(buffer, sizeof buffer, got));
        EXPECT_EQ(got, 0u);
        EXPECT_FALSE(stream.Read(buffer, sizeof buffer, got));
    }
    std::filesystem::remove(directory.path());
}

}  // namespace
}  // namespace travik_test
