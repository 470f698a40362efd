// Heap accounting for the benchmarks: bytes held through operator new now, and their peak since a reset.
#pragma once

namespace kestrom::bench {

// The program that links bench_heap.cpp replaces the plain and array forms of operator new and delete (the
// nothrow forms call them) by a pair that keeps these counts. Over-aligned allocations keep the library's own
// pair and are not counted, nor is memory that C libraries (zlib, ISA-L) take with malloc.
// Any thread: the counts are atomic.

// Bytes held now.
long long HeapBytesHeld();
// The most bytes held at any moment since the last ResetHeapPeak (or the start of the program).
long long HeapPeakBytes();
// Starts a new peak measurement from the bytes held now, and answers them: a stretch of work then held at
// most HeapPeakBytes() - (the answer) bytes more than before it.
long long ResetHeapPeak();

}  // namespace kestrom::bench
