/*
 * Writes each batch of records to the log file as one UTF-8 block. The first batch opens the file,
 * not the constructor, and it stays open until it has grown too large and is moved aside. When
 * opening fails, that batch is lost and the next one tries again.
 */
#include "FileLogSink.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace quill {

FileLogSink::FileLogSink(QString path) : m_path(std::move(path)) {}

FileLogSink::~FileLogSink()
{
    flush();
}

QString FileLogSink::defaultPath(const QString &programName)
{
    // Only an absolute XDG_STATE_HOME counts, as the base-directory rules say.
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QStringLiteral("/quillvane/") + programName + QStringLiteral(".log");
}

void FileLogSink::deliver(const QList<Entry> &entries)
{
    // Checked before the write, so a file of 1048575 bytes still takes a whole batch and ends up
    // larger than kMaxSize.
    if (m_file.isOpen() && m_file.size() >= kMaxSize) {
        m_file.close();
        // QFile::rename does not replace an existing file, so the older one has to go first.
        QFile::remove(m_path + QStringLiteral(".1"));
        QFile::rename(m_path, m_path + QStringLiteral(".1"));
    }
    if (!m_file.isOpen() && !openFile())
        return;
    QString lines;
    for (const Entry &entry : entries)
        lines += logLine(entry.record, entry.time);
    m_file.write(lines.toUtf8());
    m_file.flush();
}

bool FileLogSink::openFile()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    m_file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace quill
