// Worker threads that deflate log containers while the host goes on
// writing objects. Containers are independent zlib streams, so N of them
// can be deflated at once; each worker keeps its own deflate state, and a
// container deflated on a worker is byte for byte the one the session's own
// state would make at that level.
//
// The workers touch nothing but the slots handed to them: the session
// fills a slot, hands it over, and takes it back in hand-off order once it
// is done. The stream and the session's bookkeeping stay on the host's
// thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KDataCache.h"
#include "compressor.h"

namespace travik {

// Workers the environment asks for: TRAVIK_THREADS=N with N of at least 2
// (at most kMostContainerWorkers) gives N; unset, empty, 0, 1, or anything
// but a plain decimal number gives 0, no workers.
constexpr unsigned kMostContainerWorkers = 64;
unsigned ContainerWorkersWanted(const char* value);

// One container on its way to the file.
struct ContainerSlot {
    // The container's uncompressed bytes: the session's write buffer, which
    // the session swaps for this one when it hands the slot over.
    std::unique_ptr<KDataCache> input;
    // The deflated data, for a level other than 0.
    std::unique_ptr<uint8_t[]> output;
    uint32_t outputCapacity = 0;
    int level = 0;
    // Set by the worker: zlib's result and the length of output.
    int result = 0;
    uint32_t outputLength = 0;
    // What the session needs once the container is in the file.
    uint32_t objectCount = 0;         // the object count when it was handed over
    bool beginsInsideObject = false;  // it begins with the rest of an object
    // Under the workers' mutex: its hand-off number, and whether it is
    // deflated (or stored, which needs no worker).
    uint64_t number = 0;
    bool done = false;
};

class ContainerWorkers {
public:
    // Starts count workers and slots of bufferSize uncompressed bytes.
    // Throws (std::system_error, std::bad_alloc) when they cannot be had.
    ContainerWorkers(unsigned count, uint32_t bufferSize);
    // Waits for the containers in work and ends the workers.
    ~ContainerWorkers();
    ContainerWorkers(const ContainerWorkers&) = delete;
    ContainerWorkers& operator=(const ContainerWorkers&) = delete;

    // Hand-off number of the oldest container not yet taken back, and of
    // the next one to be handed over.
    uint64_t Oldest() const { return oldest; }
    uint64_t Next() const { return next; }
    // Containers handed over and not yet taken back.
    bool Empty() const { return oldest == next; }
    bool Full() const { return next - oldest == slots.size(); }
    // The slot for the next container; only while not Full.
    ContainerSlot& NextSlot() { return *slots[next % slots.size()]; }
    // Hands NextSlot over: to a worker for a level other than 0, done at
    // once for a stored container.
    void HandOver();
    // The oldest container handed over, once a worker is done with it;
    // null when it is still in work (or none is handed over).
    ContainerSlot* OldestDone();
    // Waits until the oldest container is done; only while not Empty.
    ContainerSlot& WaitForOldest();
    // Gives the oldest slot back for reuse.
    void Release() { ++oldest; }

private:
    void Work();

    std::vector<std::unique_ptr<ContainerSlot>> slots;
    // Hand-off numbers: slots [oldest, next) are handed over, in order.
    uint64_t oldest = 0;
    uint64_t next = 0;

    std::mutex guard;
    std::condition_variable workArrived;
    std::condition_variable workDone;
    // Guarded, with each slot's number and done: the hand-off numbers
    // [started, handedOver) wait for a worker, but for stored ones, which
    // may have been written and their slot handed over anew; and whether
    // the workers are to end. Handing over allocates nothing.
    uint64_t started = 0;
    uint64_t handedOver = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

}  // namespace travik
