// Inputs that the fuzz targets found harmful, one test each, reduced to the
// bytes that matter.
#include <gtest/gtest.h>

#include "ObjectStreamSamples.h"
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

}  // namespace
}  // namespace travik_test
