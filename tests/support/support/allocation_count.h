#pragma once
// Counts every global allocation of the program (operator new and new[]), from any thread. A
// test reads the count before and after the work it holds to allocating nothing.

namespace yol::testing {

long AllocationsSoFar();

}  // namespace yol::testing
