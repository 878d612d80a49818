/*
 * Registers a SQLite file system that copies the root one and replaces just xOpen, so that files
 * opened through it get a table of forwarding methods. Each method passes its call to the root's
 * file, which lies right behind the wrapper in memory; xSync first counts, then sleeps, then
 * blocks while syncs are held. The free functions steer this from other threads: the delay and the
 * count are atomics, while the held flag and the number of waiting syncs share a mutex and a
 * condition variable. install() has to run before a database is opened, because a connection keeps
 * the file system it was opened with.
 */
#include "tests/support/prefs/SlowSyncVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace quill::test::SlowSyncVfs {
namespace {

sqlite3_vfs *g_root = nullptr;
// SQLite keeps the pointer it is given at registration, so this must live as long as the process.
sqlite3_vfs g_vfs;
std::atomic<long> g_delayMs{0};
std::atomic<long> g_syncs{0};
std::mutex g_mutex;
// Signals both ways, a sync that begins to wait and a release, so waiters of both kinds can sleep
// on it and each checks its own condition.
std::condition_variable g_changed;
bool g_held = false;
int g_waiting = 0;

// Our file: the root file system's file follows it in the same allocation.
struct File {
    // Must stay the first member: SQLite sees only a sqlite3_file pointer, and the casts need both
    // to start at the same address.
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file)->real;
}

int xClose(sqlite3_file *f)
{
    return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file *f, void *p, int n, sqlite3_int64 o)
{
    return real(f)->pMethods->xRead(real(f), p, n, o);
}
int xWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 o)
{
    return real(f)->pMethods->xWrite(real(f), p, n, o);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    // Counted before the delay and the hold, so syncCount() includes syncs that are still waiting
    // or fail later.
    ++g_syncs;
    if (const long delay = g_delayMs.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    {
        // The lock covers the hold alone; the sleep and the real flush run without it, so neither
        // keeps hold() or release() waiting.
        std::unique_lock lock(g_mutex);
        if (g_held) {
            ++g_waiting;
            g_changed.notify_all();
            // Never for ever: a caller that waits for this sync on the
            // thread that would release it goes on after a while.
            g_changed.wait_for(lock, std::chrono::seconds(10), [] { return !g_held; });
            --g_waiting;
        }
    }
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **out)
{
    return real(f)->pMethods->xFetch(real(f), o, n, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p)
{
    return real(f)->pMethods->xUnfetch(real(f), o, p);
}

const sqlite3_io_methods g_methods = {
    3,         xClose,    xRead,     xWrite,      xTruncate,   xSync,     xFileSize,
    xLock,     xUnlock,   xCheckReservedLock,     xFileControl, xSectorSize, xDeviceCharacteristics,
    xShmMap,   xShmLock,  xShmBarrier, xShmUnmap, xFetch,      xUnfetch,
};

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *ours = reinterpret_cast<File *>(file);
    // SQLite calls xClose on a file whose methods are set even if opening failed, so they stay
    // null until the root has succeeded.
    ours->base.pMethods = nullptr;
    ours->real = reinterpret_cast<sqlite3_file *>(ours + 1);
    const int code = g_root->xOpen(g_root, name, ours->real, flags, outFlags);
    if (code == SQLITE_OK && ours->real->pMethods)
        ours->base.pMethods = &g_methods;
    return code;
}

} // namespace

void install()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_root = sqlite3_vfs_find(nullptr);
        g_vfs = *g_root;
        g_vfs.zName = "quill-slow-sync";
        // SQLite allocates this many bytes per file: our wrapper plus the root's own file, which
        // xOpen places at `ours + 1`.
        g_vfs.szOsFile = int(sizeof(File)) + g_root->szOsFile;
        g_vfs.xOpen = xOpen;
        // The 1 makes it the default. The root had to be looked up before this, or the lookup
        // would find this file system and xOpen would call itself.
        sqlite3_vfs_register(&g_vfs, 1);
    });
}

void setDelay(std::chrono::milliseconds delay)
{
    g_delayMs = long(delay.count());
}

void hold()
{
    std::lock_guard lock(g_mutex);
    g_held = true;
}

void release()
{
    std::lock_guard lock(g_mutex);
    g_held = false;
    g_changed.notify_all();
}

// The waiting count changes under the same mutex, so a sync that began to wait before this call is
// seen at once.
bool awaitHeldSync(std::chrono::milliseconds limit)
{
    std::unique_lock lock(g_mutex);
    return g_changed.wait_for(lock, limit, [] { return g_waiting > 0; });
}

long syncCount()
{
    return g_syncs.load();
}

} // namespace quill::test::SlowSyncVfs
