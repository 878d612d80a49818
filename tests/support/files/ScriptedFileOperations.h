#pragma once

#include "platform/files/FileOperations.h"

#include <QList>
#include <QStringList>

namespace quill::test {

// The real file operations on (temporary) folders, recorded, with failures
// scripted per operation and path: `failOn("exchange", ".installing", EINVAL)`
// fails the next exchange whose first path ends so.
class ScriptedFileOperations final : public FileOperations {
public:
    void failOn(const QString &operation, const QString &pathSuffix, int code, int times = 1);

    bool exists(const QString &path) override { return m_files.exists(path); }
    std::optional<QByteArray> readFile(const QString &path, qsizetype maxSize) override { return m_files.readFile(path, maxSize); }
    FileResult writeFile(const QString &path, const QByteArray &bytes, unsigned mode) override;
    FileResult removeWriteLeftovers(const QString &path) override;
    FileResult removeFile(const QString &path) override;
    FileResult makeFolder(const QString &path) override;
    FileResult removeEmptyFolder(const QString &path) override;
    FileResult copyTree(const QString &from, const QString &to) override;
    FileResult removeTree(const QString &path) override;
    FileResult rename(const QString &from, const QString &to) override;
    FileResult exchange(const QString &first, const QString &second) override;

    // "<operation> <path>" of every changing call, in order.
    QStringList calls;

private:
    struct Failure {
        QString operation;
        QString pathSuffix;
        int code;
        int times;
    };
    std::optional<FileError> scripted(const QString &operation, const QString &path);
    template<class Call>
    FileResult perform(const QString &operation, const QString &path, Call call);

    LinuxFileOperations m_files;
    QList<Failure> m_failures;
};

} // namespace quill::test
