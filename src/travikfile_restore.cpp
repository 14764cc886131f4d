// Restore points: marks of the read position that a reader can return to.
// Moving to a position is also how the library's own readers (index,
// comments, metadata, time seek) reach the parts of the file they need.
#include "AccessMode.h"
#include "travikfile.h"

using namespace travik;

KTRPosition KTRFile::CurrentReadPosition() const {
    return {positionOfLastContainer, containerCache ? containerCache->getCurrentPosition() : 0u};
}

bool KTRFile::SetRestorePoint(uint32_t* id) {
    if (accessMode != kAccessRead || restorePointsCanBeSet != 1 || !readCache || !id) return false;
    *id = static_cast<uint32_t>(restorePoints.size());
    restorePoints.push_back(CurrentReadPosition());
    return true;
}

bool KTRFile::MoveToRestorePoint(uint32_t id) {
    if (accessMode != kAccessRead || id >= restorePoints.size()) return false;
    return MoveToRestorePoint(restorePoints[id]);
}

bool KTRFile::MoveToRestorePoint(const KTRPosition& position) {
    if (!(accessMode & kAccessRead) || !readCache || !containerCache) return false;
    // A seek outside the file would leave the stream failed for good; such a
    // position is refused before the stream is touched.
    if (position.containerPosition >= fileLengthAtOpening) return false;

    if (!SeekStreamTo(position.containerPosition)) return false;
    nextContainerRefused = false;
    onlyNewObjectsFollow = false;
    if (!LoadStream() || readCache->getCachedByteCount() == 0) return false;
    containerCache->setCachedByteCount(0);

    KTRObjectHeaderBase_t header{};
    const bool found = EnterFollowingContainer(header);
    // Back at a container that cannot be unpacked: the host's object that
    // went on into it stays unreadable.
    if (!found && header.objectType == kTypeContainer) nextContainerRefused = true;
    if (!found) return false;

    const uint32_t unpacked = containerCache->getCachedByteCount();
    if (position.containerOffset > unpacked) return false;
    containerCache->setCurrentPosition(position.containerOffset);
    containerCache->setCachedByteCount(unpacked - position.containerOffset);
    positionOfLastContainer = position.containerPosition;
    // A position behind the container's last byte is one where an object
    // begins; what lies there was not entered as a container.
    onlyNewObjectsFollow = position.containerOffset == unpacked;
    return true;
}

bool KTRFile::ClearAllRestorePoints() {
    if (accessMode != kAccessRead || !readCache) return false;
    restorePoints.clear();
    return true;
}
