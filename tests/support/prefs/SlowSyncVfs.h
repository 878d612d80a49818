#pragma once

#include <chrono>

// A SQLite file system over the process's default one whose flush of a file
// to disk (xSync) can be made slow or held: a slow or busy disk for the
// databases a process opens once it is installed.
namespace quill::test::SlowSyncVfs {

// Makes it the process's default file system (once; later calls do nothing).
void install();
// Each sync first waits this long (zero: none).
void setDelay(std::chrono::milliseconds delay);
// While held, every sync waits for release().
void hold();
void release();
// Waits until a sync waits on hold(), at most `limit`; whether one does.
bool awaitHeldSync(std::chrono::milliseconds limit);
// Syncs made since install().
long syncCount();

} // namespace quill::test::SlowSyncVfs
