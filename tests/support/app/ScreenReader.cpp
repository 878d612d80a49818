/*
 * Reads other applications' accessibility trees over D-Bus and flattens them into lists of nodes
 * that refer to their parents by index. A reading starts at the registry's root, whose children
 * are the applications, and walks down with blocking calls for each object. Queries on a single
 * node go back to the bus with the service and path stored in it, so they show the object as it is
 * now, not as it was read. Focus and other events take a second path: a listener object turns bus
 * signals into entries of a shared list, which fills while Qt events are processed and is emptied
 * by whoever asks for it.
 */
#include "ScreenReader.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>

#include <ostream>

namespace quill::test {

namespace {

const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// The key of the connection in Qt's table of named connections, shared by the constructor and the
// destructor so that both mean the same one.
const QString kConnectionName = QStringLiteral("quill-screen-reader");
// The registry's key events: by key symbol, pressed and released.
constexpr quint32 kKeySymbol = 3;

} // namespace

// Gives a test's failure message a readable form, such as: push button "Save" (Saves the file) in
// dialog Settings. The bracketed part is left out when there is no description.
void PrintTo(const AccessibleNode &node, std::ostream *out)
{
    *out << node.role.toStdString() << " \"" << node.name.toStdString() << '"';
    if (!node.description.isEmpty())
        *out << " (" << node.description.toStdString() << ')';
    *out << " in " << node.windowTitle.toStdString();
}

// The accessibility bus is separate from the session bus, which only tells its address. If that
// call fails, m_bus stays empty and isConnected() is false.
ScreenReader::ScreenReader()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    if (address.type() == QDBusMessage::ReplyMessage && !address.arguments().isEmpty())
        m_bus.emplace(QDBusConnection::connectToBus(address.arguments().at(0).toString(), kConnectionName));
}

// Takes the bus's events on the thread of the reader.
class FocusListener final : public QObject {
    Q_OBJECT
public:
    explicit FocusListener(std::function<void(const QDBusMessage &)> taken) : m_taken(std::move(taken)) {}

public Q_SLOTS:
    // QtDBus delivers signals to a slot found by its signature. Taking the whole message lets one
    // slot serve every subscription, since sender, path and member come with it.
    void taken(const QDBusMessage &message) { m_taken(message); }

private:
    std::function<void(const QDBusMessage &)> m_taken;
};

// The listener goes first because its callback uses m_bus and this reader. The handle is then
// dropped before the name is disconnected, as Qt keeps a connection open while a QDBusConnection
// still refers to it.
ScreenReader::~ScreenReader()
{
    m_focusListener.reset();
    m_bus.reset();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

namespace {

// Blocks for at most 5000 ms, so a hung application cannot stall a reading forever. A failure or
// timeout comes back as a message of another type than ReplyMessage, which is what the callers
// test for.
QDBusMessage call(QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                  const QString &member, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 5000);
}

// Reads a string property of the Accessible interface. The reply wraps the value in a variant,
// hence the two steps to unwrap it. A failed call gives an empty string, so it looks the same as
// an empty name.
QString property(QDBusConnection &bus, const QString &service, const QString &path, const QString &name)
{
    const QDBusMessage reply = call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {kAccessible, name});
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).value<QDBusVariant>().variant().toString()
                                                      : QString();
}

// The (service, path) pairs of an array of object references, a(so).
QList<std::pair<QString, QString>> references(const QDBusArgument &list)
{
    QList<std::pair<QString, QString>> found;
    // Reading moves the argument's own cursor, so each structure has to be opened and closed in
    // step with the data. After endArray the cursor stands behind the array, which labelledBy
    // needs when it passes an array nested in a structure.
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        found.append({service, path.path()});
    }
    list.endArray();
    return found;
}

// The (service, path) pairs of an object's children.
QList<std::pair<QString, QString>> children(QDBusConnection &bus, const QString &service, const QString &path)
{
    const QDBusMessage reply = call(bus, service, path, kAccessible, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return references(reply.arguments().at(0).value<QDBusArgument>());
}

// The state set arrives as two 32-bit words, the low one first, joined here so that bit n is state
// n. A first word of 4096 has bit 12 set, which is AccessibleState::focused. A failed or short
// reply gives 0, so the node then has no state at all.
quint64 states(QDBusConnection &bus, const QString &service, const QString &path)
{
    const QDBusMessage reply = call(bus, service, path, kAccessible, QStringLiteral("GetState"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    QList<uint> words;
    reply.arguments().at(0).value<QDBusArgument>() >> words;
    return words.size() < 2 ? 0 : quint64(words[0]) | quint64(words[1]) << 32;
}

} // namespace

// Appends the object and then its subtree, depth first, so a parent's index is always lower than
// its children's.
void ScreenReader::walk(const QString &service, const QString &path, qsizetype parent, int depth,
                        QList<AccessibleNode> &out)
{
    // Bounds the recursion even if objects name each other as children. Windows start at depth 0,
    // so levels 0 to 60 are read and anything deeper is left out.
    if (depth > 60)
        return;
    // The role is asked first and doubles as a check that the object still answers. One that
    // vanished during the reading is skipped with its whole subtree.
    const QDBusMessage role = call(*m_bus, service, path, kAccessible, QStringLiteral("GetRoleName"));
    if (role.type() != QDBusMessage::ReplyMessage)
        return;
    AccessibleNode node;
    node.service = service;
    node.path = path;
    node.role = role.arguments().value(0).toString();
    node.name = property(*m_bus, service, path, QStringLiteral("Name"));
    node.description = property(*m_bus, service, path, QStringLiteral("Description"));
    node.states = states(*m_bus, service, path);
    node.parent = parent;
    if (parent < 0) {
        // Counts the windows already listed. This node is not appended yet, so the count is its
        // own zero-based index: 0 for the first window, 1 for the second.
        node.window = int(std::count_if(out.begin(), out.end(), [](const AccessibleNode &n) { return n.isWindow(); }));
        node.windowTitle = node.role + u' ' + node.name;
    } else {
        node.window = out[parent].window;
        node.windowTitle = out[parent].windowTitle;
    }
    // An index rather than a reference, because the recursive calls append to the list and may
    // move its elements.
    const qsizetype index = out.size();
    out.append(node);
    for (const auto &[childService, childPath] : children(*m_bus, service, path))
        walk(childService, childPath, index, depth + 1, out);
}

// Finds the application by the process behind its bus connection, not by its name, so other
// instances running at the same time are left out. The result is empty without a connection or
// while the application has not yet registered.
QList<AccessibleNode> ScreenReader::read(qint64 pid)
{
    QList<AccessibleNode> found;
    if (!isConnected())
        return found;
    for (const auto &[service, path] : children(*m_bus, kRegistry, kRoot)) {
        // The bus itself answers which process owns a service name. An application that has left
        // since the children were listed gives an error and is passed over.
        const QDBusMessage owner = call(*m_bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"),
                                        QStringLiteral("GetConnectionUnixProcessID"), {service});
        if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().value(0).toLongLong() != pid)
            continue;
        // The application itself stands above its windows.
        for (const auto &[windowService, windowPath] : children(*m_bus, service, path))
            walk(windowService, windowPath, -1, 0, found);
    }
    return found;
}

// Unlike read(), this walks from the application objects themselves. They get parent -1 here, so
// isWindow() holds for the applications, and window and windowTitle describe the application
// instead of a real window.
QList<AccessibleNode> ScreenReader::readAll()
{
    QList<AccessibleNode> found;
    if (!isConnected())
        return found;
    for (const auto &[service, path] : children(*m_bus, kRegistry, kRoot))
        walk(service, path, -1, 0, found);
    return found;
}

QStringList ScreenReader::labelledBy(const AccessibleNode &node)
{
    // AT-SPI's relation "labelled by".
    constexpr uint kLabelledBy = 2;
    QStringList names;
    if (!isConnected())
        return names;
    const QDBusMessage reply = call(*m_bus, node.service, node.path, kAccessible, QStringLiteral("GetRelationSet"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return names;
    // The relation set is an array of structures, each a relation type followed by an array of
    // object references.
    const auto relations = reply.arguments().at(0).value<QDBusArgument>();
    relations.beginArray();
    while (!relations.atEnd()) {
        uint type = 0;
        relations.beginStructure();
        relations >> type;
        // The references are read for every relation, even one of another type, because the cursor
        // has to pass the inner array before the structure can be closed.
        for (const auto &[service, path] : references(relations)) {
            if (type == kLabelledBy)
                names.append(property(*m_bus, service, path, QStringLiteral("Name")));
        }
        relations.endStructure();
    }
    relations.endArray();
    return names;
}

QString ScreenReader::comboBoxValue(const AccessibleNode &node)
{
    // Qt 6.4's bridge has no selection interface: the text is what is left.
    if (!isConnected() || node.role != u"combo box")
        return {};
    // Offsets 0 and -1 ask for the text from its start to its end. The role check above keeps this
    // from reading the contents of other fields.
    const QDBusMessage reply = call(*m_bus, node.service, node.path, QStringLiteral("org.a11y.atspi.Text"),
                                    QStringLiteral("GetText"), {0, -1});
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
}

// False also covers a missing connection and a failed call, so it does not prove that the field is
// a plain one.
bool ScreenReader::isPasswordText(const AccessibleNode &node)
{
    // AT-SPI's ROLE_PASSWORD_TEXT.
    constexpr uint kPasswordText = 40;
    if (!isConnected())
        return false;
    const QDBusMessage reply = call(*m_bus, node.service, node.path, kAccessible, QStringLiteral("GetRole"));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toUInt() == kPasswordText;
}

// Goes through find(), so a focused object that is not showing is not reported.
std::optional<AccessibleNode> ScreenReader::focus(const QList<AccessibleNode> &reading)
{
    return find(reading, [](const AccessibleNode &node) { return node.has(AccessibleState::focused); });
}

// Takes the first match in the order of the reading, so a container wins over a matching object
// inside it.
std::optional<AccessibleNode> ScreenReader::find(const QList<AccessibleNode> &reading,
                                                 const std::function<bool(const AccessibleNode &)> &match)
{
    for (const AccessibleNode &node : reading) {
        if (node.has(AccessibleState::showing) && match(node))
            return node;
    }
    return std::nullopt;
}

// Reads at least once, even with a timeout of zero. The clock is looked at only between readings,
// so the call can run over by the length of one reading. The list returned is the very one that
// satisfied the condition.
std::optional<QList<AccessibleNode>> ScreenReader::waitFor(qint64 pid,
                                                           const std::function<bool(const QList<AccessibleNode> &)> &done,
                                                           std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QList<AccessibleNode> reading = read(pid);
        if (done(reading))
            return reading;
        // The bus's events meanwhile (focusMoves).
        QCoreApplication::processEvents();
        // Another reading as soon as this one is taken in: each is a few
        // hundred calls, so the application goes on meanwhile.
        QThread::yieldCurrentThread();
    } while (clock.elapsed() < timeout.count());
    return std::nullopt;
}

std::optional<ScreenReader::TextSelection> ScreenReader::selection(const AccessibleNode &node)
{
    const QString text = QStringLiteral("org.a11y.atspi.Text");
    // The offsets come from a method and the length from a property, so two calls are needed. A
    // fully selected field of 5 characters gives start 0, end 5 and length 5. If either call fails
    // there is no result.
    const QDBusMessage range = call(*m_bus, node.service, node.path, text, QStringLiteral("GetSelection"), {QVariant(0)});
    const QDBusMessage count = call(*m_bus, node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {text, QStringLiteral("CharacterCount")});
    if (range.type() != QDBusMessage::ReplyMessage || range.arguments().size() < 2 || count.type() != QDBusMessage::ReplyMessage
        || count.arguments().isEmpty())
        return std::nullopt;
    return TextSelection{range.arguments().at(0).toInt(), range.arguments().at(1).toInt(),
                         count.arguments().at(0).value<QDBusVariant>().variant().toInt()};
}

std::optional<QRect> ScreenReader::extents(const AccessibleNode &node)
{
    // Screen coordinates.
    const QDBusMessage reply = call(*m_bus, node.service, node.path, QStringLiteral("org.a11y.atspi.Component"),
                                    QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The reply holds a single structure of four integers, not four arguments, so it has to be
    // opened before the values are read.
    int x = 0, y = 0, width = 0, height = 0;
    const auto box = reply.arguments().at(0).value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

namespace {

// True means only that the registry accepted the request. What the application does with the input
// shows in a later reading or event, so callers need to wait for that.
bool generate(QDBusConnection &bus, const QString &member, const QVariantList &arguments)
{
    return call(bus, kRegistry, QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
                QStringLiteral("org.a11y.atspi.DeviceEventController"), member, arguments)
               .type() == QDBusMessage::ReplyMessage;
}

} // namespace

// Asks for the position at the time of the click, as the node may have moved since it was read. An
// object without an area is refused. For a box at 10,20 of 100 by 30 the click goes to 59,34,
// since QRect's centre rounds down.
bool ScreenReader::click(const AccessibleNode &node)
{
    const std::optional<QRect> box = extents(node);
    if (!box || box->isEmpty())
        return false;
    return generate(*m_bus, QStringLiteral("GenerateMouseEvent"),
                    {box->center().x(), box->center().y(), QStringLiteral("b1c")});
}

bool ScreenReader::key(quint32 keysym)
{
    // The argument types must match the D-Bus signature: a signed key value, a string and an
    // unsigned kind. The kind makes the registry take the number as a key symbol, not as a
    // hardware key code.
    return generate(*m_bus, QStringLiteral("GenerateKeyboardEvent"),
                    {int(keysym), QString(), QVariant::fromValue(kKeySymbol)});
}

void ScreenReader::followFocus()
{
    // An existing listener means the subscriptions are in place, so further calls change nothing.
    if (!isConnected() || m_focusListener)
        return;
    // The callback can hold this reader because the reader owns the listener and destroys it
    // first.
    m_focusListener = std::make_unique<FocusListener>([this](const QDBusMessage &message) {
        const QVariantList arguments = message.arguments();
        const QString detail = arguments.value(0).toString();
        // Sorts the signal into one of the told kinds by its member and first argument. For a
        // state change the second argument is 1 when the state is gained: "focused" with 1 is a
        // focus move, while "focused" with 0, the control losing it, is dropped.
        std::optional<Told::Kind> kind;
        if (message.member() == u"Activate")
            kind = Told::Kind::activated;
        else if (message.member() == u"TextSelectionChanged")
            kind = Told::Kind::selected;
        else if (message.member() == u"PropertyChange" && detail == u"accessible-name")
            kind = Told::Kind::named;
        else if (message.member() == u"TextChanged" && detail == u"insert")
            kind = Told::Kind::inserted;
        else if (message.member() == u"StateChanged" && arguments.value(1).toInt() == 1)
            kind = detail == u"focused" ? std::optional(Told::Kind::focus)
                   : detail == u"showing" ? std::optional(Told::Kind::shown)
                                          : std::nullopt;
        if (!kind)
            return;
        // Only service, path, role and name are filled in. The states stay 0 and the parent -1, so
        // has() and isWindow() say nothing useful about a node from an event.
        AccessibleNode node;
        node.service = message.service();
        node.path = message.path();
        // The signal names the object by sender and path only, so its role and name take further
        // calls.
        const QDBusMessage role = call(*m_bus, node.service, node.path, kAccessible, QStringLiteral("GetRoleName"));
        if (role.type() == QDBusMessage::ReplyMessage)
            node.role = role.arguments().value(0).toString();
        node.name = property(*m_bus, node.service, node.path, QStringLiteral("Name"));
        QString text;
        // The fourth argument is a variant with the event's data, which for an insertion is the
        // new text.
        if (*kind == Told::Kind::inserted)
            text = arguments.value(3).value<QDBusVariant>().variant().toString();
        m_told.append({*kind, node, text});
    });
    const QString events = QStringLiteral("org.a11y.atspi.Event.");
    // Empty service and path match signals from any application and object. The subscription
    // covers whole members, such as every state change, and the callback above picks out the ones
    // that count.
    for (const auto &[scope, member] : {std::pair{u"Object"_qs, u"StateChanged"_qs}, std::pair{u"Object"_qs, u"PropertyChange"_qs},
                                            std::pair{u"Object"_qs, u"TextSelectionChanged"_qs},
                                            std::pair{u"Window"_qs, u"Activate"_qs}})
        m_bus->connect(QString(), QString(), events + scope, member, m_focusListener.get(), SLOT(taken(QDBusMessage)));
    // The subscription only receives what is sent. Registering tells the registry which events
    // have a listener, in its own notation and more narrowly than the signals above.
    for (const char *event : {"object:state-changed:focused", "object:state-changed:showing",
                              "object:property-change:accessible-name", "object:text-selection-changed",
                              "window:activate"})
        call(*m_bus, kRegistry, QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.a11y.atspi.Registry"),
             QStringLiteral("RegisterEvent"), {QString::fromLatin1(event)});
}

// Kept apart from followFocus() so that typed text is recorded only for those who ask for it. It
// calls followFocus() first because both share one listener, which stays null when there is no
// connection.
void ScreenReader::followInsertedText()
{
    followFocus();
    if (!m_focusListener)
        return;
    m_bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("TextChanged"),
                   m_focusListener.get(), SLOT(taken(QDBusMessage)));
    call(*m_bus, kRegistry, QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.a11y.atspi.Registry"),
         QStringLiteral("RegisterEvent"), {QStringLiteral("object:text-changed:insert")});
}

// Hands over the list and leaves an empty one, so an event is returned once. Events are processed
// first because the signals are delivered through the event loop of this thread.
QList<ScreenReader::Told> ScreenReader::told()
{
    // What the bus's thread has taken in so far.
    QCoreApplication::processEvents();
    return std::exchange(m_told, {});
}

// Empties the whole list through told(), so events of other kinds are lost. To look at focus moves
// and notifications of the same period, call told() once and pass its result to the static
// functions.
QList<AccessibleNode> ScreenReader::focusMoves()
{
    return focusMoves(told());
}

QList<AccessibleNode> ScreenReader::focusMoves(const QList<Told> &told)
{
    QList<AccessibleNode> moves;
    for (const Told &one : told) {
        if (one.kind == Told::Kind::focus)
            moves.append(one.node);
    }
    return moves;
}

// Keeps the order of the events. An object that was gone when its event was taken in has no role,
// so it is not counted here.
QStringList ScreenReader::notifications(const QList<Told> &told)
{
    QStringList names;
    for (const Told &one : told) {
        if (one.kind == Told::Kind::shown && one.node.role == u"notification")
            names.append(one.node.name);
    }
    return names;
}

void PrintTo(const ScreenReader::Told &told, std::ostream *out)
{
    // Indexed by the value of Told::Kind, so the order must follow that enum, and a new kind needs
    // its word here. An insertion prints like: inserted: text "Search" +"a".
    static const char *const kinds[] = {"focus", "shown", "named", "activated", "selected", "inserted"};
    *out << kinds[int(told.kind)] << ": " << told.node.role.toStdString() << " \"" << told.node.name.toStdString() << '"';
    if (!told.text.isEmpty())
        *out << " +\"" << told.text.toStdString() << '"';
}

} // namespace quill::test

#include "ScreenReader.moc"
