#pragma once

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quill {

// One running copy of a program in the user's session. The first copy owns
// a name on the session bus and answers two calls on it, Activate() and
// Open(as); a later copy finds the name taken, forwards its launch to the
// owner and ends. Without a session bus the first copy holds a lock file
// instead, and a later copy can only tell that one already runs.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static constexpr char kPath[] = "/com/halvoric/quillvane/Instance";
    static constexpr char kInterface[] = "com.halvoric.quillvane.Instance";
    // At most this many URLs of one Open call are looked at.
    static constexpr qsizetype kMaxOpenUrls = 16;

    enum class Role {
        primary,        // this copy runs the program
        secondary,      // another copy owns the name: forward to it
        alreadyRunning, // another copy holds the lock file: nothing to forward to
    };

    // `name`: the well-known bus name (the program's bundle identifier), also
    // the lock file's name in `lockFolder`.
    SingleInstance(QString name, QDBusConnection bus, QString lockFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name (or, without a bus, the lock). Call once, before the
    // event loop runs.
    Role claim();
    // A secondary copy's launch, handed to the owner: Activate(), then
    // Open(urls) when there are any. `done` receives whether the owner
    // answered, from the event loop.
    void forward(const QStringList &urls, std::function<void(bool answered)> done);

    // The folder for the lock file: $XDG_RUNTIME_DIR, or the runtime folder Qt
    // makes in its place.
    static QString defaultLockFolder();

Q_SIGNALS:
    // On the primary copy, for each call from a later launch.
    void activateRequested();
    void openRequested(const QStringList &urls);

private:
    class Adaptor;
    Role claimLock();

    QString m_name;
    QDBusConnection m_bus;
    QString m_lockFolder;
    std::unique_ptr<QLockFile> m_lock;
    bool m_objectRegistered = false;
};

} // namespace quill
