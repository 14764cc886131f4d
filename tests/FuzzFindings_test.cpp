// Inputs that the fuzz targets found harmful, one test each, reduced to the
// bytes that matter.
#include <gtest/gtest.h>

#include <filesystem>

#include "LayoutBytes.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// A stored container whose header claims 3.75 GiB of object bytes while its
// data holds one 48-byte object: the buffer for it follows the data that is
// there, not the claim (which took 3.75 GiB of memory for a 260-byte file).
TEST(FuzzFindingsTest, StoredContainerClaimingGigabytesGetsABufferOfItsData) {
    const Bytes object = MakeObject(1, 48, 7);
    Bytes file = FileHeaderBytes(0);
    Append(file, ContainerBytes(object, 0, 0xF0000000u));
    ScratchFile path;
    WriteBytes(path.path(), file);

    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const std::vector<Bytes> objects = ReadAllObjects(h);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0], object);
    const KDataCache* buffer = static_cast<KTRFile*>(h)->containerCache;
    ASSERT_NE(buffer, nullptr);
    EXPECT_LT(buffer->getCacheSize(), 1u << 20);
    EXPECT_TRUE(TRCloseHandle(h));
}

// A header that states a file 64 GiB longer than it is, from a writer whose
// files have no tail: setting an attribute shortened the stated size by the
// old comment part and "cut" the file to it, which made an 8 KiB file 64 GiB
// long (and its reader allocate 2 GiB for an object that the sparse bytes
// seemed to hold). The file keeps its length.
TEST(FuzzFindingsTest, ModifyingAFileThatClaimsToBeLongerDoesNotLengthenIt) {
    ScratchFile path;
    WriteSampleRecording(path.path(), 6);
    Bytes file = ReadBytes(path.path());
    const uint64_t stated = file.size() + (uint64_t(64) << 30);
    Put32(file, kApiNumberAt, 4010600);  // a writer that knew the index but no tail
    Put64(file, kFileSizeAt, stated);
    WriteBytes(path.path(), file);

    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Bo"));
    EXPECT_TRUE(TRCloseHandle(h));
    EXPECT_LT(std::filesystem::file_size(path.path()), file.size() + 4096);

    h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    wchar_t value[8];
    uint32_t size = sizeof value;
    EXPECT_TRUE(TRGetCommentAttributeString(h, L"driver", value, &size));
    EXPECT_EQ(std::wstring(value), L"Bo");
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace
}  // namespace travik_test
