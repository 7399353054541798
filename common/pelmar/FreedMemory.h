#pragma once
// The C library keeps freed memory for its next allocations, and freed blocks inside its heap
// (a 2 MP picture's 6 MB copies among them) stay resident until it is asked to give them back.
namespace pelmar {

// Gives the C library's free pages back to the system. It takes a millisecond or two; the
// next allocations of that size pay for fresh pages. For the end of a large step of work, not
// for a path that must stay fast.
void giveFreedMemoryBack();

}  // namespace pelmar
