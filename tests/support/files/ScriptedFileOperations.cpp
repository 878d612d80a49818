/*
 * Each changing call goes through perform(), which asks scripted() for a failure and runs the real
 * operation on m_files if there is none. A scripted failure returns before the real call, so the
 * disk stays as it was, yet the call is still recorded.
 */
#include "tests/support/files/ScriptedFileOperations.h"

namespace quill::test {

void ScriptedFileOperations::failOn(const QString &operation, const QString &pathSuffix, int code, int times)
{
    m_failures.append({operation, pathSuffix, code, times});
}

std::optional<FileError> ScriptedFileOperations::scripted(const QString &operation, const QString &path)
{
    calls.append(operation + u' ' + path);
    // Entries are tried in the order of the failOn() calls, and only the first match is used up.
    // Entries for one operation and suffix with times 1 and 2 give the first code once, then the
    // second code twice, then no failure.
    for (Failure &failure : m_failures) {
        if (failure.times > 0 && failure.operation == operation && path.endsWith(failure.pathSuffix)) {
            --failure.times;
            return FileError{operation, path, failure.code};
        }
    }
    return std::nullopt;
}

template<class Call>
FileResult ScriptedFileOperations::perform(const QString &operation, const QString &path, Call call)
{
    if (const std::optional<FileError> error = scripted(operation, path))
        return std::unexpected(*error);
    return call();
}

FileResult ScriptedFileOperations::writeFile(const QString &path, const QByteArray &bytes, unsigned mode)
{
    return perform(QStringLiteral("write"), path, [&] { return m_files.writeFile(path, bytes, mode); });
}

FileResult ScriptedFileOperations::removeWriteLeftovers(const QString &path)
{
    return perform(QStringLiteral("removeWriteLeftovers"), path, [&] { return m_files.removeWriteLeftovers(path); });
}

FileResult ScriptedFileOperations::removeFile(const QString &path)
{
    return perform(QStringLiteral("removeFile"), path, [&] { return m_files.removeFile(path); });
}

FileResult ScriptedFileOperations::makeFolder(const QString &path)
{
    return perform(QStringLiteral("makeFolder"), path, [&] { return m_files.makeFolder(path); });
}

FileResult ScriptedFileOperations::removeEmptyFolder(const QString &path)
{
    return perform(QStringLiteral("removeEmptyFolder"), path, [&] { return m_files.removeEmptyFolder(path); });
}

FileResult ScriptedFileOperations::copyTree(const QString &from, const QString &to)
{
    // Recorded and matched by the destination, while rename() and exchange() below go by their
    // first path. A suffix for failOn() must be chosen accordingly.
    return perform(QStringLiteral("copy"), to, [&] { return m_files.copyTree(from, to); });
}

FileResult ScriptedFileOperations::removeTree(const QString &path)
{
    return perform(QStringLiteral("removeTree"), path, [&] { return m_files.removeTree(path); });
}

FileResult ScriptedFileOperations::rename(const QString &from, const QString &to)
{
    return perform(QStringLiteral("rename"), from, [&] { return m_files.rename(from, to); });
}

FileResult ScriptedFileOperations::exchange(const QString &first, const QString &second)
{
    return perform(QStringLiteral("exchange"), first, [&] { return m_files.exchange(first, second); });
}

} // namespace quill::test
