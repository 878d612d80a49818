#include "DrawingMemoryWarmUp.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quill {

DrawingMemoryWarmUp::DrawingMemoryWarmUp(QWidget &window)
{
    if (!window.isWindow() || QGuiApplication::platformName() != u"xcb")
        return;
    // Asking for its id makes the native window and its store now; show()
    // would make them a moment later anyway.
    (void)window.winId();
    QBackingStore *store = window.backingStore();
    if (!store)
        return;
    store->resize(window.size());
    QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto *image = static_cast<const QImage *>(device);
    const uchar *bits = image->constBits();
    const auto bytes = static_cast<std::size_t>(image->sizeInBytes());
    if (bits && bytes > 0)
        m_worker = std::thread([bits, bytes] { mapIn(bits, bytes); });
}

DrawingMemoryWarmUp::~DrawingMemoryWarmUp()
{
    if (m_worker.joinable())
        m_worker.join();
}

void DrawingMemoryWarmUp::mapIn(const void *begin, std::size_t length)
{
    if (!begin || length == 0)
        return;
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t end = first + length;
    // The whole pages inside the range are faulted in writable at once; a
    // kernel without this (before 5.14) leaves it to the reads below.
    const std::uintptr_t alignedFirst = (first + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t alignedEnd = end & ~(pageSize - 1);
    if (alignedEnd > alignedFirst)
        (void)madvise(reinterpret_cast<void *>(alignedFirst), alignedEnd - alignedFirst, MADV_POPULATE_WRITE);
    // One byte of every page the range touches, inside the range. The loads
    // are atomic: the owner of the memory may be writing to it meanwhile.
    unsigned char seen = 0;
    for (std::uintptr_t page = first & ~(pageSize - 1); page < end; page += pageSize) {
        const std::uintptr_t at = page < first ? first : page;
        seen ^= __atomic_load_n(reinterpret_cast<const unsigned char *>(at), __ATOMIC_RELAXED);
    }
    asm volatile("" : : "r"(seen));
}

} // namespace quill
