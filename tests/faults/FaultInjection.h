// Faults put into the library through its test seams (src/FaultSeams.h):
// this program's operator new and the seams fail the Nth allocation that
// the library makes, and a stream put around every file a session opens
// fails the Nth stream call of the chosen kinds, once or from then on.
#pragma once

#include <cstdint>

namespace travik_fault {

// Which call fails: the at-th (from 1) that counts, and with persistent
// every one after it too. at 0 fails nothing.
struct FaultPlan {
    uint64_t at = 0;
    bool persistent = false;
};

// Allocations count only while a LibraryCall lives: the test's own
// bookkeeping never fails.
class LibraryCall {
public:
    LibraryCall();
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;
};

// Calls f inside a LibraryCall.
template <typename F>
auto InLibrary(F f) {
    LibraryCall call;
    return f();
}

enum StreamCall : unsigned {
    kRead = 1,
    kWrite = 2,
    kSeek = 4,
    kPositionQuery = 8,  // a seek by 0 from the current position
    kCommit = 16,
    kEveryCall = 31
};

enum class StreamEffect {
    Eio,         // the call fails and does nothing
    NoSpace,     // a write stores the first half of its bytes, reports them and fails
    ShortWrite,  // a write stores the first half of its bytes, reports them and succeeds
};

struct StreamFault {
    unsigned calls = 0;
    StreamEffect effect = StreamEffect::Eio;
    FaultPlan plan;
};

// Each plan starts a new count; a default plan fails nothing.
void PlanAllocationFault(const FaultPlan& plan);
void PlanStreamFault(const StreamFault& fault);
uint64_t AllocationsCounted();
uint64_t StreamCallsCounted();
// Whether the planned fault has struck since the plan was made.
bool AllocationFaultStruck();
bool StreamFaultStruck();

// While one lives, nothing fails and no stream is wrapped: the test's own
// look at a file is no part of the life under test.
class FaultsPaused {
public:
    FaultsPaused();
    ~FaultsPaused();
    FaultsPaused(const FaultsPaused&) = delete;
    FaultsPaused& operator=(const FaultsPaused&) = delete;
};

// Blocks the whole program holds from operator new.
int64_t LiveAllocations();

}  // namespace travik_fault
