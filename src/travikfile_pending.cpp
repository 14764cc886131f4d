// Operations still to be built; each refuses.
#include "travikfile.h"

// Answers index, restore-point, time-seek, comment and metadata calls with constants, without
// touching the stream. Parameters are unnamed and so never read or written: a caller's output
// variable keeps its old value and means nothing after a false result.
void KTRFile::CreateIndex(const KTRObjectHeaderBase_t*) {}
bool KTRFile::WriteIndex() { return false; }
bool KTRFile::ReadIndex() { return false; }
bool KTRFile::FlushMetadataObject(KTRMetaData_t*, uint32_t) { return false; }
bool KTRFile::SetRestorePoint(uint32_t*) { return false; }
bool KTRFile::MoveToRestorePoint(uint32_t) { return false; }
bool KTRFile::MoveToRestorePoint(const KTRPosition&) { return false; }
bool KTRFile::ClearAllRestorePoints() { return false; }
// Offset 0 names the start of the container's unpacked data, however many of its bytes have
// already been consumed.
KTRPosition KTRFile::CurrentReadPosition() const { return {positionOfLastContainer, 0}; }
// Returns 0 without ever calling the progress callback.
int KTRFile::SeekTime(uint64_t, void*, TRSeekTimeCallback, uint16_t) { return 0; }
bool KTRFile::PeekTimestamp(const KTRObjectHeaderBase_t*, uint64_t*) { return false; }
bool KTRFile::PreReadObject(const KTRObjectHeaderBase_t*) { return false; }
bool KTRFile::SetCommentAttributeString(const wchar_t*, const wchar_t*) { return false; }
bool KTRFile::GetNumCommentAttributes(uint32_t*) { return false; }
bool KTRFile::GetCommentAttributeName(uint32_t, wchar_t*, uint32_t*) { return false; }
bool KTRFile::GetCommentAttributeString(const wchar_t*, wchar_t*, uint32_t*) { return false; }
bool KTRFile::ReadLoggingComment() { return false; }
bool KTRFile::WriteLoggingComment() { return false; }
bool KTRFile::WriteAppMetadata(const char*, uint32_t, uint8_t) { return false; }
bool KTRFile::EnumAppMetadata(TREnumMetadataCallback, void*) { return false; }
bool KTRFile::ReadAppMetadata(std::vector<uint8_t>&, uint8_t&) { return false; }
// Ends the object's own life, so it must come from plain new, and the caller must not use its
// pointer afterwards. The result is a constant because no member may be read after the delete.
int KTRFile::ModifyEnd() { delete this; return 1; }
bool KTRFile::GetUncompressedSize(LARGE_INTEGER, LARGE_INTEGER, uint32_t&) { return false; }
