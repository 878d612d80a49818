/*
 * Makes sure that mapping memory in ahead of time leaves its bytes alone, and that a window's
 * first frame then lands in that same memory. Both tests ask the kernel which pages are resident
 * through residentPages(). The first works on a fresh mapping whose state it controls page by
 * page. The second starts its own application, warms a window before showing it, and compares the
 * store's address and size after the first paint with those noted earlier.
 */
#include "app/shell/kit/DrawingMemoryWarmUp.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quill {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Which pages of [begin, begin + pages * kPage) are in memory.
std::vector<bool> residentPages(const void *begin, std::size_t pages)
{
    // mincore() fills one byte per page and fails on an address off a page boundary. Failure gives
    // an empty list, which the callers catch by comparing its size with the page count.
    std::vector<unsigned char> flags(pages);
    if (mincore(const_cast<void *>(begin), pages * kPage, flags.data()) != 0)
        return {};
    std::vector<bool> resident;
    // Only the lowest bit of each byte has a defined meaning.
    for (unsigned char flag : flags)
        resident.push_back((flag & 1) != 0);
    return resident;
}

TEST(DrawingMemoryWarmUpTest, MapsInEveryPageTheRangeTouchesAndChangesNoByte)
{
    constexpr std::size_t kPages = 16;
    void *mapped = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *memory = static_cast<unsigned char *>(mapped);
    // Two pages already hold something; the rest were never touched.
    std::memset(memory + 3 * kPage, 0x5a, 2 * kPage);

    // From inside the first page to inside the eleventh.
    DrawingMemoryWarmUp::mapIn(memory + 100, 10 * kPage);

    // Asked before the bytes are compared, because reading an untouched page brings it into
    // memory.
    const std::vector<bool> resident = residentPages(memory, kPages);
    ASSERT_EQ(resident.size(), kPages);
    // With 4096-byte pages the range covers bytes 100 to 41059. Page 10 starts at 40960, so ten
    // pages' worth of bytes touches eleven pages, 0 to 10.
    for (std::size_t page = 0; page < kPages; ++page)
        EXPECT_EQ(resident[page], page <= 10) << "page " << page;
    for (std::size_t at = 0; at < kPages * kPage; ++at) {
        const unsigned char expected = at >= 3 * kPage && at < 5 * kPage ? 0x5a : 0;
        ASSERT_EQ(memory[at], expected) << "byte " << at;
    }
    munmap(mapped, kPages * kPage);
}

// On the X server of the test desktop: the first frame is drawn into the very
// memory that was mapped in before the window was shown, and drawn whole.
TEST(DrawingMemoryWarmUpTest, TheFirstFrameIsDrawnIntoTheStoreMappedInBeforeTheShow)
{
    // Qt picks its platform while the application is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "drawing_memory_warm_up_test";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb");

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(200, 30, 40));
    window.setPalette(palette);
    window.resize(400, 300);

    const uchar *warmed = nullptr;
    qsizetype warmedBytes = 0;
    {
        const DrawingMemoryWarmUp warmUp(window);
        ASSERT_NE(window.backingStore(), nullptr);
        const auto *image = static_cast<const QImage *>(window.backingStore()->paintDevice());
        warmed = image->constBits();
        warmedBytes = image->sizeInBytes();
        window.show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage *frame = nullptr;
    // An exposed window may not be painted yet, so this waits for the fill colour at the centre.
    // The image is fetched anew on each try, since the store may have replaced it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        frame = static_cast<const QImage *>(window.backingStore()->paintDevice());
        return !frame->isNull() && frame->pixelColor(200, 150) == QColor(200, 30, 40);
    }));
    EXPECT_EQ(frame->constBits(), warmed);
    EXPECT_EQ(frame->sizeInBytes(), warmedBytes);
    // Rounded down to a page start for mincore(), and the count rounded up. 480000 bytes starting
    // 100 into a 4096-byte page span 118 pages.
    const auto first = reinterpret_cast<std::uintptr_t>(warmed) & ~(kPage - 1);
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(warmed) + warmedBytes - first + kPage - 1) / kPage;
    const std::vector<bool> resident = residentPages(reinterpret_cast<const void *>(first), pages);
    ASSERT_EQ(resident.size(), pages);
    EXPECT_EQ(std::count(resident.begin(), resident.end(), false), 0);
    EXPECT_EQ(frame->pixelColor(0, 0), QColor(200, 30, 40));
    EXPECT_EQ(frame->pixelColor(frame->width() - 1, frame->height() - 1), QColor(200, 30, 40));
}

} // namespace
} // namespace quill
