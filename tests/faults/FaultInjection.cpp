#include "FaultInjection.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "FaultSeams.h"
#include "ForwardingStream.h"

namespace travik_fault {

namespace {

// One count per kind of fault, kept on the test's thread.
struct Counter {
    FaultPlan plan;
    uint64_t counted = 0;
    bool struck = false;

    void Reset(const FaultPlan& next) {
        plan = next;
        counted = 0;
        struck = false;
    }
    bool Fails() {
        ++counted;
        const bool fails =
            plan.at != 0 && (counted == plan.at || (plan.persistent && counted > plan.at));
        struck = struck || fails;
        return fails;
    }
};

Counter allocations;
Counter streamCalls;
StreamFault streamFault;
// Per thread: what the library's worker threads allocate is never in a
// library call of the test's, so their allocations do not count.
thread_local int libraryDepth = 0;
int pauses = 0;
// A worker thread's start block is released on the worker.
std::atomic<int64_t> liveAllocations{0};

bool LibraryAllocationFails() {
    return libraryDepth > 0 && pauses == 0 && allocations.Fails();
}

class FaultyStream : public travik_test::ForwardingStream {
public:
    using ForwardingStream::ForwardingStream;

    bool Read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        if (Fails(kRead)) return Refuse();
        return inner->Read(buffer, count, bytesRead);
    }
    bool Write(const void* buffer, uint32_t count, uint32_t& bytesWritten) override {
        if (!Fails(kWrite)) return inner->Write(buffer, count, bytesWritten);
        if (streamFault.effect == StreamEffect::Eio) return Refuse();
        uint32_t part = 0;
        const bool ok = inner->Write(buffer, count / 2, part);
        bytesWritten = part;
        if (streamFault.effect == StreamEffect::ShortWrite) return ok;
        errno = ENOSPC;
        return false;
    }
    bool Commit(uint32_t flags) override {
        if (Fails(kCommit)) return Refuse();
        return ForwardingStream::Commit(flags);
    }
    bool Seek(LARGE_INTEGER offset, uint32_t origin, ULARGE_INTEGER* newPosition) override {
        const bool query = origin == 1 && offset.QuadPart == 0;
        if (Fails(query ? kPositionQuery : kSeek)) return Refuse();
        return inner->Seek(offset, origin, newPosition);
    }

private:
    static bool Fails(StreamCall call) { return (streamFault.calls & call) && streamCalls.Fails(); }
    static bool Refuse() {
        errno = streamFault.effect == StreamEffect::NoSpace ? ENOSPC : EIO;
        return false;
    }
};

IFileStream* WrapStream(IFileStream* opened) {
    if (streamFault.calls == 0 || pauses > 0) return opened;
    // The test's own stream is no allocation of the library.
    const int depth = libraryDepth;
    libraryDepth = 0;
    IFileStream* wrapped = new FaultyStream(opened);
    libraryDepth = depth;
    return wrapped;
}

const bool seamsInstalled = [] {
    travik::seams::allocationFails = LibraryAllocationFails;
    travik::seams::wrapStream = WrapStream;
    return true;
}();

// ThreadSanitizer brings allocation functions of its own, which this
// program's would clash with: under it only the allocations behind the
// seams fail, and the count of live blocks stays 0.
#if defined(__SANITIZE_THREAD__)
#define TRAVIK_FAULTS_REPLACE_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TRAVIK_FAULTS_REPLACE_NEW 0
#endif
#endif
#ifndef TRAVIK_FAULTS_REPLACE_NEW
#define TRAVIK_FAULTS_REPLACE_NEW 1
#endif

#if TRAVIK_FAULTS_REPLACE_NEW

void* Allocate(size_t size) {
    if (LibraryAllocationFails()) return nullptr;
    void* block = std::malloc(size != 0 ? size : 1);
    if (block) ++liveAllocations;
    return block;
}

void Release(void* block) {
    if (!block) return;
    --liveAllocations;
    std::free(block);
}

#endif

}  // namespace

LibraryCall::LibraryCall() {
    ++libraryDepth;
}

LibraryCall::~LibraryCall() {
    --libraryDepth;
}

FaultsPaused::FaultsPaused() {
    ++pauses;
}

FaultsPaused::~FaultsPaused() {
    --pauses;
}

void PlanAllocationFault(const FaultPlan& plan) {
    allocations.Reset(plan);
}

void PlanStreamFault(const StreamFault& fault) {
    streamFault = fault;
    streamCalls.Reset(fault.plan);
}

uint64_t AllocationsCounted() {
    return allocations.counted;
}

uint64_t StreamCallsCounted() {
    return streamCalls.counted;
}

bool AllocationFaultStruck() {
    return allocations.struck;
}

bool StreamFaultStruck() {
    return streamCalls.struck;
}

int64_t LiveAllocations() {
    return liveAllocations;
}

}  // namespace travik_fault

#if TRAVIK_FAULTS_REPLACE_NEW

// The program's allocation functions: every C++ allocation of the library
// passes the fault plan.
void* operator new(size_t size) {
    if (void* block = travik_fault::Allocate(size)) return block;
    throw std::bad_alloc();
}

void* operator new[](size_t size) {
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return travik_fault::Allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return travik_fault::Allocate(size);
}

void operator delete(void* block) noexcept {
    travik_fault::Release(block);
}

void operator delete[](void* block) noexcept {
    travik_fault::Release(block);
}

void operator delete(void* block, size_t) noexcept {
    travik_fault::Release(block);
}

void operator delete[](void* block, size_t) noexcept {
    travik_fault::Release(block);
}

#endif
