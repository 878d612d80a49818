#pragma once

#include "platform/log/Log.h"

#include <QFile>
#include <QString>

#include <mutex>

namespace quill {

// Appends log records to a file readable by its owner only (folder 0700,
// file 0600). Past kMaxSize the file moves to "<path>.1", replacing the one
// before, and a new file starts, so at most two files are kept.
class FileLogSink final : public LogSink {
public:
    static constexpr qint64 kMaxSize = 1 << 20;

    explicit FileLogSink(QString path);
    // $XDG_STATE_HOME/quillvane/<programName>.log ($XDG_STATE_HOME defaults
    // to ~/.local/state).
    static QString defaultPath(const QString &programName);

    void write(const LogRecord &record) override;

private:
    bool openFile();

    QString m_path;
    QFile m_file;
    std::mutex m_mutex;
};

} // namespace quill
