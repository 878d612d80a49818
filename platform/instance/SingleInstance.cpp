/*
 * Decides whether this copy runs the program or stands down, and carries a later launch over to
 * the copy that runs. claim() asks the session bus for the name and turns the answer into a role;
 * when the bus is not connected or the request fails, claimLock() settles it with a lock file
 * instead. forward() belongs to the secondary role and sends its calls asynchronously, so its
 * outcome needs a running event loop. On the owner, the calls arrive at Adaptor, which passes them
 * on as signals of SingleInstance.
 */
#include "SingleInstance.h"

#include "platform/log/Loggers.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDir>
#include <QStandardPaths>

namespace quill {

namespace {

// A running copy answers at once; one that does not within this long is stuck.
constexpr int kForwardTimeoutMs = 5000;

} // namespace

// The two calls the owner of the name answers.
class SingleInstance::Adaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halvoric.quillvane.Instance")

public:
    explicit Adaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), m_owner(owner) {}

public Q_SLOTS:
    void Activate() { Q_EMIT m_owner->activateRequested(); }
    // The cap is applied on receipt because forward() sends its list whole: of 20 URLs the first
    // 16 are passed on and the rest are dropped.
    void Open(const QStringList &urls) { Q_EMIT m_owner->openRequested(urls.mid(0, kMaxOpenUrls)); }

private:
    SingleInstance *m_owner;
};

SingleInstance::SingleInstance(QString name, QDBusConnection bus, QString lockFolder, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_bus(std::move(bus)), m_lockFolder(std::move(lockFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_objectRegistered)
        m_bus.unregisterObject(QString::fromLatin1(kPath));
}

SingleInstance::Role SingleInstance::claim()
{
    if (!m_bus.isConnected())
        return claimLock();
    // The calls are answered from the moment the name is ours.
    if (!m_objectRegistered) {
        // ExportAdaptors exposes the adaptors attached to the object, so this one is made first;
        // as a child of this object it is deleted with it.
        new Adaptor(this);
        m_objectRegistered = m_bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportAdaptors);
    }
    // Without queueing, a taken name comes back as a refusal instead of a place in line, and
    // without replacement a later copy cannot take the name from its owner.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        m_name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        // A bus that does not answer is no bus to share a name on.
        logs::singleInstance().error(QStringLiteral("singleInstanceNameFailed"),
                                  {{QStringLiteral("error"), reply.error().name()}});
        return claimLock();
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Role::primary : Role::secondary;
}

SingleInstance::Role SingleInstance::claimLock()
{
    if (!QDir().mkpath(m_lockFolder)) {
        logs::singleInstance().error(QStringLiteral("singleInstanceLockUnavailable"), {{QStringLiteral("reason"), QStringLiteral("folder")}});
        return Role::primary;
    }
    // Kept as a member because the lock is released when the QLockFile is destroyed.
    m_lock = std::make_unique<QLockFile>(QDir(m_lockFolder).filePath(m_name + QStringLiteral(".lock")));
    // A lock left by a copy that is gone is taken over (QLockFile checks its process).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Role::primary;
    if (m_lock->error() == QLockFile::LockFailedError)
        return Role::alreadyRunning;
    // Without a usable lock file the program still runs; only the guard is lost.
    logs::singleInstance().error(QStringLiteral("singleInstanceLockUnavailable"),
                              {{QStringLiteral("reason"), QString::number(int(m_lock->error()))}});
    return Role::primary;
}

void SingleInstance::forward(const QStringList &urls, std::function<void(bool answered)> done)
{
    const auto call = [this](const QString &method, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(m_name, QString::fromLatin1(kPath),
                                                              QString::fromLatin1(kInterface), method);
        message.setArguments(arguments);
        return new QDBusPendingCallWatcher(m_bus.asyncCall(message, kForwardTimeoutMs), this);
    };
    const auto finished = [done](QDBusPendingCallWatcher *watcher) {
        // Deletion is deferred to the event loop, so the handlers can still read the watcher after
        // this returns.
        watcher->deleteLater();
        if (watcher->isError()) {
            logs::singleInstance().error(QStringLiteral("singleInstanceForwardFailed"),
                                      {{QStringLiteral("error"), watcher->error().name()}});
            return false;
        }
        return true;
    };
    QDBusPendingCallWatcher *activate = call(QStringLiteral("Activate"), {});
    // The lambdas and the URLs are captured by value because forward() has returned by the time
    // the reply comes. With this object as context, destroying it first means `done` is not
    // called.
    connect(activate, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher *watcher) {
        if (!finished(watcher) || urls.isEmpty()) {
            done(!watcher->isError());
            return;
        }
        // Sent only after Activate succeeded, so a stuck owner costs one timeout, not two.
        QDBusPendingCallWatcher *open = call(QStringLiteral("Open"), {urls});
        connect(open, &QDBusPendingCallWatcher::finished, this,
                [=](QDBusPendingCallWatcher *openWatcher) { done(finished(openWatcher)); });
    });
}

QString SingleInstance::defaultLockFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace quill

#include "SingleInstance.moc"
