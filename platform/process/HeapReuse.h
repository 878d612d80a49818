#pragma once

namespace quill {

// A conversion allocates and frees a few hundred kilobytes of small blocks.
// glibc hands the top of the heap back to the system once more than 128 KiB
// of it is free, and grows it again at the next conversion: two system calls
// each time, and in a process with threads a TLB flush on every core (about
// a quarter of a 4 KB conversion's local work, measured). Call once, first
// thing in main, in a program that converts: up to 1 MiB of freed heap stays
// for the next conversion.
void keepFreedHeapForReuse();

} // namespace quill
