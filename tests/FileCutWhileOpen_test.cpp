// A file cut short by someone else while a session reads it: what the
// session measured at opening no longer holds, and reads that need the
// missing bytes fail without taking memory for them.
#include <gtest/gtest.h>

#include <filesystem>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// A text whose first part fills a stored container that ends exactly where
// the read buffer's second fill ends (the buffer is filled from behind the
// file header), so the next container's header is read from the file when
// the reader measures what follows.
TEST(FileCutWhileOpen, TextWhoseNextContainerHeaderWasCutShortIsRefusedWithNothingAllocated) {
    constexpr uint64_t kSecondFillEnd = kFileHeaderBytes + 2 * kBlockSize;
    constexpr uint32_t kFirstPart =
        static_cast<uint32_t>(kSecondFillEnd - kFileHeaderBytes - kContainerHeaderBytes);
    constexpr uint32_t kRest = 1000;
    Bytes text = MakeObject(65, kFirstPart + kRest, 7);
    Put32(text, 32, 0);
    Put32(text, 40, kFirstPart + kRest - 48);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(Bytes(text.begin(), text.begin() + kFirstPart)));
    ASSERT_EQ(bytes.size(), kSecondFillEnd);
    Append(bytes, StoredContainer(Bytes(text.begin() + kFirstPart, text.end())));
    ScratchFile file;
    WriteBytes(file.path(), bytes);

    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRAppText_t record{};
    ASSERT_TRUE(TRPeekObject(h, &record.header.base));
    // What is left of the header holds every field the measuring looks at.
    std::filesystem::resize_file(file.path(), kSecondFillEnd + kContainerHeaderBytes - 4);
    EXPECT_FALSE(TRReadObjectSecure(h, &record.header.base, sizeof record));
    EXPECT_EQ(record.text, nullptr);
    EXPECT_EQ(static_cast<KTRFile*>(h)->objectScratch.capacity, 0u) << "nothing was allocated";
    EXPECT_EQ(Statistics(h).objectsRead, 0u);
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace
}  // namespace travik_test
