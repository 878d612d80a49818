/*
 * Reads, writes, copies, removes and swaps files through POSIX calls, turning each failure into
 * the operation's name, the path and the errno value. The class methods convert a path to the
 * system's bytes once at the edge. Copying and removing a tree then descend through open folder
 * descriptors, listing each folder, looking at each name without following links, and acting
 * relative to that descriptor. Nothing is kept between calls, so the state to guard is errno: it
 * has to reach `failure` before another call can change it.
 */
#include "platform/files/FileOperations.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

QString FileError::description() const
{
    // One `arg` call with three values fills all the places in a single pass, so a path that
    // itself contains "%3" is left as it is.
    return QStringLiteral("%1 %2: %3").arg(operation, path, QString::fromLocal8Bit(std::strerror(code)));
}

bool isExchangeUnsupported(const FileError &error)
{
    // The text compared here is the one `exchange` hands to `failure`; change both together. An
    // EXDEV from `rename` gives false, since its operation differs.
    return error.operation == u"exchange" && (error.code == EINVAL || error.code == ENOSYS || error.code == EXDEV);
}

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The default `code` is evaluated at each call, before the body builds any string. A caller that
// does cleanup after the failed call must save errno first and pass it in, as `writeFile` does
// around its unlink.
std::unexpected<FileError> failure(const char *operation, const QString &path, int code = errno)
{
    return std::unexpected(FileError{QString::fromLatin1(operation), path, code});
}

// writeFile's temporary beside the file: ".<name>.quillvane-write-" and six
// letters or digits from mkostemp. Hidden, and named for the file and for us,
// so that no name a user gives a file of their own takes that form.
constexpr char kTemporaryMarker[] = ".quillvane-write-";
constexpr char kTemporaryRandom[] = "XXXXXX";
// The array's size counts the closing NUL: 7 - 1 = 6.
constexpr qsizetype kTemporaryRandomSize = sizeof kTemporaryRandom - 1;

// Shared by `writeFile` and `isWriteLeftover`, so that what one creates the other recognises. For
// "a.txt" it gives ".a.txt.quillvane-write-", 23 bytes.
QByteArray temporaryPrefix(const QByteArray &name)
{
    return '.' + name + kTemporaryMarker;
}

bool isWriteLeftover(const QByteArray &entry, const QByteArray &name)
{
    const QByteArray prefix = temporaryPrefix(name);
    // The length is fixed first, so the scan below sees exactly the six random characters. For
    // "a.txt" only an entry of 23 + 6 = 29 bytes goes on.
    if (entry.size() != prefix.size() + kTemporaryRandomSize || !entry.startsWith(prefix))
        return false;
    return std::all_of(entry.begin() + prefix.size(), entry.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A path split into its folder and its last name.
struct FolderAndName {
    QByteArray folder;
    QByteArray name;
};

FolderAndName splitPath(const QByteArray &full)
{
    const qsizetype slash = full.lastIndexOf('/');
    // "a.txt" gives "." and "a.txt", "/a" gives "/" and "a", "/x/a" gives "/x" and "a". Without a
    // slash the index is -1, so `mid(0)` is the whole path. A trailing slash gives an empty name.
    return {slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : full.left(slash), full.mid(slash + 1)};
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    // Takes ownership of `fd`. A negative one from a failed open is accepted, so callers construct
    // first and then ask `isValid`.
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same number twice, and by then it could belong to another open file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The names in a folder opened as `fd` (the descriptor stays the caller's).
std::expected<QList<QByteArray>, int> entries(int fd)
{
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate.
    // Both share one read position: list a freshly opened folder once, since a second listing
    // through the same `fd` would start where the first ended.
    const int copy = ::dup(fd);
    if (copy < 0)
        return std::unexpected(errno);
    DirHandle dir(::fdopendir(copy));
    if (!dir) {
        // Saved because close may change errno. The stream was not made, so the duplicate still
        // has to be closed here.
        const int code = errno;
        ::close(copy);
        return std::unexpected(code);
    }
    // The full list is gathered before a caller acts on it, so removing entries cannot disturb a
    // readdir still under way.
    QList<QByteArray> names;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        // Kept in, these two would send the recursive callers back into the same folder or up into
        // its parent.
        if (name != "." && name != "..")
            names.append(name);
    }
    if (errno != 0)
        return std::unexpected(errno);
    return names;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    // One write may take fewer bytes than asked: if 4 of 10 go out, `data` moves on by 4 and 6
    // remain. On false, errno still holds the cause.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

FileResult copyFile(int fromDir, int toDir, const QByteArray &name, mode_t mode, const QString &path)
{
    // The caller saw a regular file under this name; should a link have replaced it since,
    // O_NOFOLLOW makes the open fail.
    Descriptor source(::openat(fromDir, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.isValid())
        return failure("copy", path);
    // O_EXCL refuses a name that already exists instead of overwriting it. Mode 0600 keeps the
    // contents to the owner until the real mode is set at the end.
    Descriptor target(::openat(toDir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.isValid())
        return failure("copy", path);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(source.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure("copy", path);
        }
        if (!writeAll(target.get(), buffer, count))
            return failure("copy", path);
    }
    // The mask drops the file type bits: 0100755 becomes 0755. Unlike the mode given to openat,
    // fchmod is not reduced by the umask.
    if (::fchmod(target.get(), mode & 07777) != 0)
        return failure("copy", path);
    return {};
}

// Copies the contents of the folder `fromDir` into the empty folder `toDir`.
FileResult copyContents(int fromDir, int toDir, const QString &path)
{
    const auto names = entries(fromDir);
    if (!names)
        return failure("copy", path, names.error());
    for (const QByteArray &name : *names) {
        // Used only for error reports; the calls themselves work on the descriptors and `name`.
        const QString childPath = path + u'/' + QFile::decodeName(name);
        struct stat info {};
        if (::fstatat(fromDir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return failure("copy", childPath);
        if (S_ISDIR(info.st_mode)) {
            // Writable by the owner whatever the source's mode is, so that the contents can be put
            // in.
            if (::mkdirat(toDir, name.constData(), 0700) != 0)
                return failure("copy", childPath);
            Descriptor from(::openat(fromDir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            Descriptor to(::openat(toDir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!from.isValid() || !to.isValid())
                return failure("copy", childPath);
            if (const FileResult copied = copyContents(from.get(), to.get(), childPath); !copied)
                return copied;
            // Set only after the contents are in: a mode such as 0555 applied earlier would keep
            // an ordinary user from creating the entries.
            if (::fchmod(to.get(), info.st_mode & 07777) != 0)
                return failure("copy", childPath);
        } else if (S_ISREG(info.st_mode)) {
            if (const FileResult copied = copyFile(fromDir, toDir, name, info.st_mode, childPath); !copied)
                return copied;
        } else if (S_ISLNK(info.st_mode)) {
            // readlinkat cuts a long target without an error, so one spare byte shows it. A size
            // of 6 gives a buffer of 7: length 6 passes, while length 7 means the link grew and is
            // refused. Some file systems report size 0 for links, hence the 4096.
            QByteArray target(info.st_size > 0 ? qsizetype(info.st_size) + 1 : 4096, '\0');
            const ssize_t length = ::readlinkat(fromDir, name.constData(), target.data(), size_t(target.size()));
            if (length < 0 || length >= target.size())
                return failure("copy", childPath, length < 0 ? errno : ENAMETOOLONG);
            // readlinkat writes no closing NUL; truncating gives symlinkat a terminated string of
            // the right length.
            target.truncate(length);
            if (::symlinkat(target.constData(), toDir, name.constData()) != 0)
                return failure("copy", childPath);
        } else {
            // Devices, sockets and pipes have no place in an installed program.
            return failure("copy", childPath, ENOTSUP);
        }
    }
    return {};
}

// Removes everything inside the folder `dir`, never leaving it through a link.
FileResult removeContents(int dir, const QString &path)
{
    const auto names = entries(dir);
    if (!names)
        return failure("remove", path, names.error());
    for (const QByteArray &name : *names) {
        const QString childPath = path + u'/' + QFile::decodeName(name);
        struct stat info {};
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // The entry vanished after the listing, which is the wanted outcome.
            if (errno == ENOENT)
                continue;
            return failure("remove", childPath);
        }
        if (S_ISDIR(info.st_mode)) {
            // If a link has taken the folder's place since the look above, the open fails rather
            // than descending into the link's target.
            Descriptor child(::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.isValid())
                return failure("remove", childPath);
            if (const FileResult removed = removeContents(child.get(), childPath); !removed)
                return removed;
        }
        // A folder needs AT_REMOVEDIR and must be empty, which is why its contents go first.
        if (::unlinkat(dir, name.constData(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
            return failure("remove", childPath);
    }
    return {};
}

} // namespace

std::optional<QByteArray> readRegularFile(const QString &path, qsizetype maxSize)
{
    const QByteArray name = native(path);
    // Looked at before opening: opening a pipe waits for a writer, and
    // opening some devices acts on them.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Something swapped in after the look must not hold the opening either.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The checks are repeated on the opened file, because the path may name something else by now.
    // The size test only turns away early what already reports too much.
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxSize)
        return std::nullopt;
    // Read to its end, not to the size it gave: /proc's files give none.
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count == 0)
            return bytes;
        if (count < 0 && errno != EINTR)
            return std::nullopt;
        if (count > 0)
            bytes.append(buffer, count);
        // Enforces the limit for files that report no size: with `maxSize` 10, a file giving 0 but
        // holding 12 bytes is refused here. Exactly `maxSize` bytes are accepted.
        if (bytes.size() > maxSize)
            return std::nullopt;
    }
}

bool LinuxFileOperations::exists(const QString &path)
{
    struct stat info {};
    // lstat makes a dangling link count as present. Any failure gives false, including a parent
    // folder that may not be searched.
    return ::lstat(native(path).constData(), &info) == 0;
}

std::optional<QByteArray> LinuxFileOperations::readFile(const QString &path, qsizetype maxSize)
{
    return readRegularFile(path, maxSize);
}

FileResult LinuxFileOperations::writeFile(const QString &path, const QByteArray &bytes, unsigned mode)
{
    const QByteArray full = native(path);
    const FolderAndName parts = splitPath(full);
    QByteArray temporary = parts.folder + '/' + temporaryPrefix(parts.name) + kTemporaryRandom;
    // mkostemp writes the letters it chose into `temporary` itself, which from here on holds the
    // real name.
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.isValid())
        return failure("write", path);
    // The order matters, and the first failure stops the chain. The mode is set explicitly because
    // mkostemp creates the file as 0600, and the flush comes before the rename so that the final
    // name does not refer to data still unwritten.
    if (!writeAll(fd.get(), bytes.constData(), bytes.size()) || ::fchmod(fd.get(), mode_t(mode & 07777)) != 0
        || ::fsync(fd.get()) != 0 || ::rename(temporary.constData(), full.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return failure("write", path, code);
    }
    return {};
}

// A temporary of a `writeFile` still running looks the same as a leftover, and removing it would
// make that write's rename fail. Call this only while nothing is writing to `path`.
FileResult LinuxFileOperations::removeWriteLeftovers(const QString &path)
{
    const FolderAndName parts = splitPath(native(path));
    Descriptor dir(::open(parts.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid())
        return errno == ENOENT ? FileResult() : failure("remove", QFile::decodeName(parts.folder));
    const auto names = entries(dir.get());
    if (!names)
        return failure("remove", QFile::decodeName(parts.folder), names.error());
    for (const QByteArray &entry : *names) {
        if (!isWriteLeftover(entry, parts.name))
            continue;
        // mkostemp made a regular file of ours with one name; a link, a
        // folder, a second name of a file or someone else's file is not it.
        struct stat info {};
        // An entry that cannot be examined is passed over, not reported.
        if (::fstatat(dir.get(), entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_nlink != 1 || info.st_uid != ::geteuid())
            continue;
        if (::unlinkat(dir.get(), entry.constData(), 0) != 0 && errno != ENOENT)
            return failure("remove", QFile::decodeName(parts.folder + '/' + entry));
    }
    return {};
}

FileResult LinuxFileOperations::removeFile(const QString &path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        return failure("remove", path);
    return {};
}

FileResult LinuxFileOperations::makeFolder(const QString &path)
{
    const QByteArray full = native(path);
    // Each missing level in turn, from the top.
    for (qsizetype slash = full.indexOf('/', 1); ; slash = full.indexOf('/', slash + 1)) {
        // For "/a/b" the levels are "/a" and then "/a/b"; starting the search at index 1 skips the
        // root slash. The last round, with no slash left, takes the full path.
        const QByteArray level = slash < 0 ? full : full.left(slash);
        if (!level.isEmpty() && ::mkdir(level.constData(), 0755) != 0 && errno != EEXIST)
            return failure("makeFolder", QFile::decodeName(level));
        if (slash < 0)
            break;
    }
    // EEXIST above is also what a plain file at that name gives, so the end result is checked.
    // stat follows links, so a link to a folder is accepted.
    struct stat info {};
    if (::stat(full.constData(), &info) != 0)
        return failure("makeFolder", path);
    if (!S_ISDIR(info.st_mode))
        return failure("makeFolder", path, ENOTDIR);
    return {};
}

FileResult LinuxFileOperations::removeEmptyFolder(const QString &path)
{
    // rmdir itself refuses a folder with entries, so no separate check is needed that could be
    // outdated by the time of removal. POSIX allows either ENOTEMPTY or EEXIST for that case.
    if (::rmdir(native(path).constData()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
        return failure("remove", path);
    return {};
}

FileResult LinuxFileOperations::copyTree(const QString &from, const QString &to)
{
    // Opened without O_NOFOLLOW: `from` itself may be a link to a folder, unlike the entries
    // inside it.
    Descriptor source(::open(native(from).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source.isValid())
        return failure("copy", from);
    struct stat info {};
    if (::fstat(source.get(), &info) != 0)
        return failure("copy", from);
    // Fails when anything stands at `to`, which guarantees the empty folder `copyContents` relies
    // on.
    if (::mkdir(native(to).constData(), 0700) != 0)
        return failure("copy", to);
    Descriptor target(::open(native(to).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.isValid())
        return failure("copy", to);
    // Errors inside the tree are reported with paths under `to`, even when reading the source
    // failed. What was copied before a failure stays there for the caller to remove.
    if (const FileResult copied = copyContents(source.get(), target.get(), to); !copied)
        return copied;
    if (::fchmod(target.get(), info.st_mode & 07777) != 0)
        return failure("copy", to);
    return {};
}

FileResult LinuxFileOperations::removeTree(const QString &path)
{
    const QByteArray full = native(path);
    struct stat info {};
    // lstat sends a link to a folder down to `removeFile`, so its target is not entered.
    if (::lstat(full.constData(), &info) != 0)
        return errno == ENOENT ? FileResult() : failure("remove", path);
    if (S_ISDIR(info.st_mode)) {
        Descriptor dir(::open(full.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir.isValid())
            return failure("remove", path);
        if (const FileResult removed = removeContents(dir.get(), path); !removed)
            return removed;
        if (::rmdir(full.constData()) != 0 && errno != ENOENT)
            return failure("remove", path);
        return {};
    }
    // A file or a link: the link itself goes, never what it points to.
    return removeFile(path);
}

FileResult LinuxFileOperations::rename(const QString &from, const QString &to)
{
    // An existing file at `to` is replaced. The `::` is needed, since the plain name would find
    // this method. An error names only `from`.
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return failure("rename", from);
    return {};
}

FileResult LinuxFileOperations::exchange(const QString &first, const QString &second)
{
    // AT_FDCWD resolves relative paths against the working directory. Both paths must exist; a
    // missing one gives ENOENT, which `isExchangeUnsupported` does not count as lack of support.
    if (::renameat2(AT_FDCWD, native(first).constData(), AT_FDCWD, native(second).constData(), RENAME_EXCHANGE) != 0)
        return failure("exchange", first);
    return {};
}

} // namespace quill
