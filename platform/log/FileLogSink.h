#pragma once

#include "platform/log/BatchedLogSink.h"

#include <QFile>
#include <QString>

namespace quill {

// Appends log records to a file readable by its owner only (folder 0700,
// file 0600), one write and one flush per batch (BatchedLogSink). Past
// kMaxSize the file moves to "<path>.1", replacing the one before, and a new
// file starts, so at most two files are kept.
class FileLogSink final : public BatchedLogSink {
public:
    static constexpr qint64 kMaxSize = 1 << 20;

    explicit FileLogSink(QString path);
    ~FileLogSink() override;
    // $XDG_STATE_HOME/quillvane/<programName>.log ($XDG_STATE_HOME defaults
    // to ~/.local/state).
    static QString defaultPath(const QString &programName);

protected:
    void deliver(const QList<Entry> &entries) override;

private:
    bool openFile();

    QString m_path;
    QFile m_file;
};

} // namespace quill
