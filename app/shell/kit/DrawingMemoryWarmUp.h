#pragma once

#include <cstddef>
#include <thread>

class QWidget;

namespace quill {

// A window's first frame is drawn into memory the program has never touched,
// and the first touch of each page of it is a page fault. Where faults are
// dear (virtual machines that shadow the guest's page tables take 10-15 us
// a page), that is about 8 ms of a 920x680 window's first paint.
//
// Made just before a top-level window is shown, this gives the window its
// backing store at its present size and has a worker thread take those
// faults while the window is polished, laid out and mapped. It changes no
// byte of the store. It waits for the worker when it goes, and it must go
// before the window's first paint, which may resize the store: make it in
// the function that calls show(), after the last resize.
//
// Only on X11, where the store keeps one image for the window from frame to
// frame; elsewhere it does nothing.
class DrawingMemoryWarmUp {
public:
    explicit DrawingMemoryWarmUp(QWidget &window);
    ~DrawingMemoryWarmUp();
    DrawingMemoryWarmUp(const DrawingMemoryWarmUp &) = delete;
    DrawingMemoryWarmUp &operator=(const DrawingMemoryWarmUp &) = delete;

    // Faults the pages of [begin, begin + length) in, writable, on the
    // calling thread, and reads a byte of each so that the processor's view
    // of them is set up too (the write fault alone leaves half the cost to
    // the first user on such machines). The memory's contents stay as they
    // are, and another thread may write to it meanwhile. The range must stay
    // mapped until this returns.
    static void mapIn(const void *begin, std::size_t length);

private:
    std::thread m_worker;
};

} // namespace quill
