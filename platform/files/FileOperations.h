#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace quill {

// A file operation that failed: which one, on which path, and the system's
// error number.
struct FileError {
    QString operation; // "copy", "remove", "exchange", ...
    QString path;
    int code = 0; // errno

    // "remove /path: Permission denied"
    QString description() const;
    bool operator==(const FileError &) const = default;
};

using FileResult = std::expected<void, FileError>;

// The file operations of an installation, on real paths. None of them
// follows a symbolic link it finds inside a tree: links are copied as links
// and removed as links.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    // Whether anything (a link included) stands at the path.
    virtual bool exists(const QString &path) = 0;
    // The file's bytes, as `readRegularFile` reads them.
    virtual std::optional<QByteArray> readFile(const QString &path, qsizetype maxSize) = 0;
    // Replaces the file atomically (a temporary file beside it, flushed, then
    // renamed) and gives it the permission bits `mode` (0644). The temporary
    // is ".<name>.quillvane-write-XXXXXX" in the file's folder.
    virtual FileResult writeFile(const QString &path, const QByteArray &bytes, unsigned mode) = 0;
    // Removes the temporaries of `writeFile(path)` that a process killed
    // before its rename left beside the file: only regular files of that
    // exact form with a single link, owned by this user. None there, or no
    // folder, is fine.
    virtual FileResult removeWriteLeftovers(const QString &path) = 0;
    virtual FileResult removeFile(const QString &path) = 0;
    // Creates the folder and any missing parents; an existing one is fine.
    virtual FileResult makeFolder(const QString &path) = 0;
    // Removes the folder only when it is empty; a missing or non-empty one is fine.
    virtual FileResult removeEmptyFolder(const QString &path) = 0;
    // Copies a folder tree to a path where nothing stands yet, keeping file
    // modes and links as links.
    virtual FileResult copyTree(const QString &from, const QString &to) = 0;
    // Removes whatever stands at the path, a whole tree included; nothing there is fine.
    virtual FileResult removeTree(const QString &path) = 0;
    virtual FileResult rename(const QString &from, const QString &to) = 0;
    // Swaps two existing paths in one step. Fails with EINVAL, ENOSYS or
    // EXDEV on file systems that cannot (see `isExchangeUnsupported`).
    virtual FileResult exchange(const QString &first, const QString &second) = 0;
};

// The bytes of the regular file at `path` (also through a link); none when it
// is missing, unreadable, larger than `maxSize` or no regular file. A pipe or
// a device someone put there is never opened, so no writer it waits for can
// hold the caller.
std::optional<QByteArray> readRegularFile(const QString &path, qsizetype maxSize);

// A failed exchange that says the file system cannot swap, rather than that
// something is wrong with the paths.
bool isExchangeUnsupported(const FileError &error);

// The operations on the local file system (POSIX calls, renameat2).
class LinuxFileOperations final : public FileOperations {
public:
    bool exists(const QString &path) override;
    std::optional<QByteArray> readFile(const QString &path, qsizetype maxSize) override;
    FileResult writeFile(const QString &path, const QByteArray &bytes, unsigned mode) override;
    FileResult removeWriteLeftovers(const QString &path) override;
    FileResult removeFile(const QString &path) override;
    FileResult makeFolder(const QString &path) override;
    FileResult removeEmptyFolder(const QString &path) override;
    FileResult copyTree(const QString &from, const QString &to) override;
    FileResult removeTree(const QString &path) override;
    FileResult rename(const QString &from, const QString &to) override;
    FileResult exchange(const QString &first, const QString &second) override;
};

} // namespace quill
