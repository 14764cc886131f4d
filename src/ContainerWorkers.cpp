#include "ContainerWorkers.h"

#include <zlib.h>

namespace travik {

unsigned ContainerWorkersWanted(const char* value) {
    if (!value || *value == '\0') return 0;
    unsigned count = 0;
    for (const char* digit = value; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return 0;
        // Past the bound the rest of the digits cannot bring it back.
        if (count <= kMostContainerWorkers) count = count * 10 + unsigned(*digit - '0');
    }
    if (count < 2) return 0;
    return count < kMostContainerWorkers ? count : kMostContainerWorkers;
}

ContainerWorkers::ContainerWorkers(unsigned count, uint32_t bufferSize) {
    // Each worker has a container of its own in work while the session
    // fills the next one; one slot more lets a worker that is done early
    // take the next container while the oldest is still in work.
    for (unsigned i = 0; i <= count; ++i) {
        auto slot = std::make_unique<ContainerSlot>();
        slot->input = std::make_unique<KDataCache>(bufferSize);
        // Deflate's expansion of incompressible data stays far below 4096
        // bytes for a buffer of this size.
        slot->outputCapacity = bufferSize + 4096;
        slot->output = std::make_unique<uint8_t[]>(slot->outputCapacity);
        slots.push_back(std::move(slot));
    }
    try {
        for (unsigned i = 0; i < count; ++i) threads.emplace_back([this] { Work(); });
    } catch (...) {
        // The workers already started end with this object's destruction,
        // which a throwing constructor does not run.
        {
            std::lock_guard<std::mutex> lock(guard);
            stopping = true;
        }
        workArrived.notify_all();
        for (std::thread& thread : threads) thread.join();
        throw;
    }
}

ContainerWorkers::~ContainerWorkers() {
    {
        std::lock_guard<std::mutex> lock(guard);
        stopping = true;
    }
    workArrived.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void ContainerWorkers::HandOver() {
    ContainerSlot& slot = NextSlot();
    std::lock_guard<std::mutex> lock(guard);
    slot.number = next;
    handedOver = ++next;
    // A stored container is written as it is.
    slot.done = slot.level == 0;
    if (slot.done) {
        slot.result = Z_OK;
        return;
    }
    workArrived.notify_one();
}

ContainerSlot* ContainerWorkers::OldestDone() {
    if (Empty()) return nullptr;
    ContainerSlot& slot = *slots[oldest % slots.size()];
    std::lock_guard<std::mutex> lock(guard);
    return slot.done ? &slot : nullptr;
}

ContainerSlot& ContainerWorkers::WaitForOldest() {
    ContainerSlot& slot = *slots[oldest % slots.size()];
    std::unique_lock<std::mutex> lock(guard);
    workDone.wait(lock, [&] { return slot.done; });
    return slot;
}

void ContainerWorkers::Work() {
    CompressorStates states;
    std::unique_lock<std::mutex> lock(guard);
    for (;;) {
        // Containers still waiting are deflated before the workers end, so
        // that the session's destructor never frees a slot in work.
        workArrived.wait(lock, [&] { return stopping || started != handedOver; });
        if (started == handedOver) return;
        ContainerSlot& slot = *slots[started % slots.size()];
        const uint64_t number = started++;
        if (slot.number != number || slot.done) continue;
        lock.unlock();
        uint32_t length = 0;
        const int result = compress_zlib(
            states, slot.output.get(), slot.outputCapacity, slot.input->getCacheForCompressor(),
            slot.input->getCachedByteCount(), slot.level, Z_FINISH, &length);
        lock.lock();
        slot.result = result;
        slot.outputLength = length;
        slot.done = true;
        workDone.notify_all();
    }
}

}  // namespace travik
