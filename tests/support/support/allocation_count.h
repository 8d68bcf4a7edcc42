#pragma once
// Counts every global allocation of the program (operator new and new[]), from any thread. A
// test reads the count before and after the work it holds to allocating nothing.

namespace yol::testing {

long AllocationsSoFar();
// The allocations of the calling thread alone: work that runs beside the machine's own threads
// (a bus completing a transfer, a simulated controller logging a command) is held to its own.
long AllocationsOnThisThread();

}  // namespace yol::testing
