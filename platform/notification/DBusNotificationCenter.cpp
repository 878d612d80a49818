/*
 * Sends a notification as a bus signal that carries its name, and runs the local handlers whose
 * name equals that of an arriving signal. Posting calls no handler itself: handlers run only from
 * the receiver's slot. The receiver owns the observer list and each observation points to it
 * weakly, so the centre and its observations may be destroyed in either order. The bus
 * subscription is made at the first observation and kept until the centre goes, even when no
 * observer is left.
 */
#include "DBusNotificationCenter.h"

#include "platform/log/Loggers.h"

#include <QDBusMessage>
#include <QObject>

#include <vector>

namespace quill {

namespace {

// Several entries may hold the same name, and each one's handler is called; the id alone tells
// them apart.
struct Observer {
    quint64 id;
    QString name;
    std::function<void()> handler;
};

using Observers = std::vector<Observer>;

class Observation final : public NotificationObservation {
public:
    Observation(std::weak_ptr<Observers> observers, quint64 id) : m_observers(std::move(observers)), m_id(id) {}
    ~Observation() override
    {
        // The lock fails once the centre is gone, and then there is nothing to erase. Matching by
        // id leaves other observers of the same name in place.
        if (const auto observers = m_observers.lock())
            std::erase_if(*observers, [this](const Observer &observer) { return observer.id == m_id; });
    }

private:
    std::weak_ptr<Observers> m_observers;
    quint64 m_id;
};

// Returned when there is no bus, so the caller still gets an object to hold, whose drop does
// nothing.
class NoObservation final : public NotificationObservation {};

// "<event> status=<status> [reason=<reason>] name=<name>"
void logNotification(LogLevel level, const QString &event, const QString &status, const QString &reason,
                     const QString &name)
{
    LogFields fields{{QStringLiteral("status"), status}};
    // Left out when empty: a failed send logs status=failed and then the name.
    if (!reason.isEmpty())
        fields.append({QStringLiteral("reason"), reason});
    fields.append({QStringLiteral("name"), name});
    logs::notifications().log(level, event, fields);
}

} // namespace

// Takes the bus's signals on the thread that made the centre.
class DBusNotificationCenter::Receiver final : public QObject {
    Q_OBJECT
public:
    std::shared_ptr<Observers> observers = std::make_shared<Observers>();
    quint64 nextId = 0;
    // Stays false when subscribing fails, so the next observe tries again.
    bool subscribed = false;

public Q_SLOTS:
    void posted(const QString &name)
    {
        // A handler may drop observations (its own too) while we call.
        std::vector<std::function<void()>> handlers;
        // The copies also cover a handler that observes something new: the list may then
        // reallocate, and the added handler first runs at the next signal.
        for (const Observer &observer : *observers) {
            if (observer.name == name)
                handlers.push_back(observer.handler);
        }
        for (const auto &handler : handlers)
            handler();
    }
};

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection connection)
    : m_connection(std::move(connection)), m_receiver(std::make_unique<Receiver>())
{
}

DBusNotificationCenter::~DBusNotificationCenter()
{
    // Must give the same path, interface, signal and slot as the connect call in observe, or the
    // subscription is not found.
    if (m_receiver->subscribed)
        m_connection.disconnect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                QString::fromLatin1(kSignal), m_receiver.get(), SLOT(posted(QString)));
}

void DBusNotificationCenter::post(const QString &name)
{
    if (!m_connection.isConnected()) {
        logNotification(LogLevel::notice, QStringLiteral("notificationPost"), QStringLiteral("skipped"),
                        QStringLiteral("noSessionBus"), name);
        return;
    }
    QDBusMessage message =
        QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QString::fromLatin1(kSignal));
    message << name;
    // True means only that the message was queued for sending, not that another process received
    // it.
    if (!m_connection.send(message))
        logNotification(LogLevel::error, QStringLiteral("notificationPost"), QStringLiteral("failed"), QString(), name);
}

std::unique_ptr<NotificationObservation> DBusNotificationCenter::observe(const QString &name, std::function<void()> handler)
{
    if (!m_connection.isConnected()) {
        logNotification(LogLevel::notice, QStringLiteral("notificationObserve"), QStringLiteral("skipped"),
                        QStringLiteral("noSessionBus"), name);
        return std::make_unique<NoObservation>();
    }
    // One subscription for every name: the argument is compared here.
    if (!m_receiver->subscribed) {
        // The empty service name accepts the signal from any sender.
        m_receiver->subscribed = m_connection.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                                      QString::fromLatin1(kSignal), m_receiver.get(), SLOT(posted(QString)));
        if (!m_receiver->subscribed)
            logNotification(LogLevel::error, QStringLiteral("notificationObserve"), QStringLiteral("failed"), QString(), name);
    }
    // Incremented before use, so the first two observers get 1 and 2, and a dropped observer's id
    // is not given again.
    const quint64 id = ++m_receiver->nextId;
    m_receiver->observers->push_back({id, name, std::move(handler)});
    return std::make_unique<Observation>(m_receiver->observers, id);
}

} // namespace quill

#include "DBusNotificationCenter.moc"
