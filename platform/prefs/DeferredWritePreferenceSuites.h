#pragma once

#include "platform/prefs/PreferenceSuite.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>

namespace quill {

class DeferredWriteSuite;

// Preference suites whose writes never wait for the disk on the thread that
// makes them: for the input method, whose main thread answers every key.
//
// A write to one of the `deferred` suites is kept in memory and stored by a
// writer thread of that suite, over connections of its own (`writes`), so
// neither a sync to disk nor another program's lock holds the caller; reads
// (`reads`, on the caller's thread) never wait for the writer either, WAL
// readers not being blocked by a writer. Until a write is stored, this
// process reads the value it wrote (compareAndSet compares with it too);
// another program reads it once it is stored, and `whenWritten` says when.
// Later writes to a key still queued replace the earlier (only the newest
// is stored). A compareAndSet is stored as a comparison with the value this
// process compared against: where another program wrote the key meanwhile,
// its value stays and the lost write is logged. Every other suite is
// `reads`'s own, written before the call returns.
//
// What may be lost: a write still queued when the process dies (milliseconds
// after it was made); on a clean end (destruction) every queued write is
// stored first. What is stored is as durable as `writes` makes it.
class DeferredWritePreferenceSuites final : public PreferenceSuites {
public:
    DeferredWritePreferenceSuites(std::unique_ptr<PreferenceSuites> reads, std::unique_ptr<PreferenceSuites> writes,
                                  QStringList deferred);
    // Stores every queued write, then ends the writer threads.
    ~DeferredWritePreferenceSuites() override;
    DeferredWritePreferenceSuites(const DeferredWritePreferenceSuites &) = delete;
    DeferredWritePreferenceSuites &operator=(const DeferredWritePreferenceSuites &) = delete;

    std::shared_ptr<PreferenceSuite> open(const QString &name) override;
    QString standardSuiteName() const override { return m_reads->standardSuiteName(); }

    // Blocks until every write queued so far has been tried.
    void waitForWrites();

private:
    const std::unique_ptr<PreferenceSuites> m_reads;
    const std::unique_ptr<PreferenceSuites> m_writes;
    const QStringList m_deferred;
    // Lives on the thread that made the suites: `whenWritten` calls run there.
    const std::unique_ptr<QObject> m_callbackContext;
    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<DeferredWriteSuite>> m_opened;
};

} // namespace quill
