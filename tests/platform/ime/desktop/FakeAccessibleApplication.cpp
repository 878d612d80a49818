/*
 * Plays an application with accessible objects on D-Bus and, after start, also the registry and
 * the service that names the accessibility bus. Calls to the registered objects arrive in
 * onMethodCall, which counts those meant for the application and answers them at once, after a
 * delay or not at all; answer then builds the reply from the object's present state. Either start
 * or join must have succeeded before setObject or focus, since both use the connection made there.
 * Replies and delays run on the GLib main context, so that has to keep turning while a test waits.
 */
#include "FakeAccessibleApplication.h"

#include <QList>

#include <unistd.h>

namespace quill::test {

namespace {

// GetApplication names this path for the objects a test sets. The root itself tells its Name and
// answers other questions with an error.
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";

// The interfaces the input method asks about, with their properties, which
// GDBus hands to the method handler (no property getter) so that they too can
// be answered late.
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" direction="out"/></method>
  </interface>
  <interface name="org.a11y.atspi.Registry">
    <method name="RegisterEvent">
      <arg type="s" direction="in"/><arg type="as" direction="in"/><arg type="s" direction="in"/>
    </method>
    <method name="DeregisterEvent"><arg type="s" direction="in"/></method>
  </interface>
  <interface name="org.a11y.atspi.Accessible">
    <property name="Name" type="s" access="read"/>
    <method name="GetRole"><arg type="u" direction="out"/></method>
    <method name="GetState"><arg type="au" direction="out"/></method>
    <method name="GetApplication"><arg type="(so)" direction="out"/></method>
  </interface>
  <interface name="org.a11y.atspi.Text">
    <property name="CaretOffset" type="i" access="read"/>
    <property name="CharacterCount" type="i" access="read"/>
    <method name="GetText">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="s" direction="out"/>
    </method>
    <method name="GetSelection">
      <arg type="i" direction="in"/><arg type="i" direction="out"/><arg type="i" direction="out"/>
    </method>
  </interface>
</node>)xml";

// AT-SPI's state bits, in the first of the two words.
constexpr guint32 kEditableState = 1u << 7;
// An object both editable and focused answers 128 + 4096 = 4224 in the first word.
constexpr guint32 kFocusedState = 1u << 12;

// Opens a connection of its own instead of the process-wide shared one, so that each part played
// here has its own unique name and can be closed separately. Gives null on failure, as the error
// is not collected.
GDBusConnection *connectTo(const QString &address)
{
    // The message bus flag makes GDBus introduce itself to the bus, which is how the connection
    // gets the unique name that busName returns.
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return g_dbus_connection_new_for_address_sync(address.toUtf8().constData(), flags, nullptr, nullptr, nullptr);
}

// Blocks until the bus has decided, so that the caller knows the name is taken before it goes on.
// A name already held by another connection counts as failure.
bool ownName(GDBusConnection *connection, const char *name)
{
    GVariant *reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1; // the primary owner
}

// Characters `start` to `end` of `text` (an end of -1: to its end), cut to its length.
QString characters(const QString &text, qint64 start, qint64 end)
{
    // Offsets count characters, not UTF-16 units: in "a😀b", characters 1 to 2 are the whole emoji.
    const QList<uint> codePoints = text.toUcs4();
    const qint64 length = codePoints.size();
    const qint64 from = std::clamp<qint64>(start, 0, length);
    // The lower bound is the start, so an end before it gives an empty part: 5 to 3 becomes 5 to
    // 5. A negative length would not do, as mid takes -1 to mean everything up to the end.
    const qint64 to = end < 0 ? length : std::clamp<qint64>(end, from, length);
    const QList<uint> part = codePoints.mid(from, to - from);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size());
}

} // namespace

// One call held back until its timer fires. It keeps the invocation and a reference to the
// parameters, and is deleted by onDelayedAnswer or by the destructor, whichever comes first.
struct FakeAccessibleApplication::Pending {
    FakeAccessibleApplication *application;
    GDBusMethodInvocation *invocation;
    QString path;
    QString member;
    GVariant *parameters;
    // Filled in once the timer exists; the destructor needs it to remove a timer that has not
    // fired.
    guint source = 0;
};

FakeAccessibleApplication::FakeAccessibleApplication(QString applicationName)
    : m_applicationName(std::move(applicationName))
{
    // Parsed once; start, join and exportObject look up their interfaces in it by name.
    m_interfaces = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
}

FakeAccessibleApplication::~FakeAccessibleApplication()
{
    // Timers go before the data they point to, or one firing later would use a deleted entry.
    for (Pending *pending : std::as_const(m_pending)) {
        g_source_remove(pending->source);
        g_object_unref(pending->invocation);
        g_variant_unref(pending->parameters);
        delete pending;
    }
    for (GDBusMethodInvocation *invocation : std::as_const(m_unanswered))
        g_object_unref(invocation);
    // Unregistering needs the connection the id belongs to, so it comes before the connections are
    // closed.
    for (const auto &[connection, id] : std::as_const(m_registrations))
        g_dbus_connection_unregister_object(connection, id);
    // After join there is only the application's connection, and start can fail partway, so null
    // ones are skipped.
    for (GDBusConnection *connection : {m_application, m_registry, m_session}) {
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    }
    g_dbus_node_info_unref(m_interfaces);
}

// Sets up the whole scene and stops at the first step that fails; what was opened until then is
// left to the destructor.
bool FakeAccessibleApplication::start(const QString &sessionBusAddress)
{
    const auto registerAt = [this](GDBusConnection *connection, const char *path, const char *interfaceName) {
        GDBusInterfaceInfo *interface = g_dbus_node_info_lookup_interface(m_interfaces, interfaceName);
        // The object is passed as user data, from which the static onMethodCall finds its way
        // back. Only a non-zero id is recorded, as zero means that nothing was registered.
        const guint id = g_dbus_connection_register_object(connection, path, interface, &m_vtable, this, nullptr, nullptr);
        if (id)
            m_registrations.append({connection, id});
        return id != 0;
    };
    if (!m_accessibilityBus.start())
        return false;
    // The address service lives on the caller's session bus, the registry and the application on
    // the private accessibility bus, each with a connection of its own.
    m_session = connectTo(sessionBusAddress);
    m_registry = connectTo(m_accessibilityBus.address());
    m_application = connectTo(m_accessibilityBus.address());
    if (!m_session || !m_registry || !m_application)
        return false;
    // The registry first: the input method asks it for focus events as soon
    // as the session bus names the accessibility bus.
    return registerAt(m_registry, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry")
           && ownName(m_registry, "org.a11y.atspi.Registry")
           && registerAt(m_application, kRootPath, "org.a11y.atspi.Accessible")
           && registerAt(m_session, "/org/a11y/bus", "org.a11y.Bus") && ownName(m_session, "org.a11y.Bus");
}

// Enters a bus that is already running as one more application. It claims no well-known name and
// serves no registry, so several processes can join the same bus.
bool FakeAccessibleApplication::join(const QString &accessibilityBusAddress)
{
    m_application = connectTo(accessibilityBusAddress);
    if (!m_application)
        return false;
    GDBusInterfaceInfo *interface = g_dbus_node_info_lookup_interface(m_interfaces, "org.a11y.atspi.Accessible");
    const guint id = g_dbus_connection_register_object(m_application, kRootPath, interface, &m_vtable, this, nullptr, nullptr);
    if (id)
        m_registrations.append({m_application, id});
    return id != 0;
}

// GDBus refuses a second registration of the same interface at the same path, which is why
// setObject calls this only for paths it does not know yet.
bool FakeAccessibleApplication::exportObject(const QString &path)
{
    const QByteArray objectPath = path.toUtf8();
    for (const char *interfaceName : {"org.a11y.atspi.Accessible", "org.a11y.atspi.Text"}) {
        GDBusInterfaceInfo *interface = g_dbus_node_info_lookup_interface(m_interfaces, interfaceName);
        const guint id = g_dbus_connection_register_object(m_application, objectPath.constData(), interface, &m_vtable,
                                                           this, nullptr, nullptr);
        if (!id)
            return false;
        m_registrations.append({m_application, id});
    }
    return true;
}

// The function is called anew for each question, so an object can change between two answers, for
// example turn into a password field once its text was asked for. Setting a known path again
// replaces the function and keeps the registration.
void FakeAccessibleApplication::setObject(const QString &path, std::function<TextObject()> object)
{
    if (!m_objects.contains(path) && !exportObject(path))
        return;
    m_objects[path] = std::move(object);
}

void FakeAccessibleApplication::setObject(const QString &path, const TextObject &object)
{
    // The lambda holds a copy, so later changes to the caller's object do not show in the answers.
    setObject(path, [object] { return object; });
}

void FakeAccessibleApplication::setAnswerDelay(const QString &member, std::optional<std::chrono::milliseconds> delay)
{
    // The key is a method or property name and holds for every object of the application. Zero
    // answers at once, as if there were no entry; no value means that the answer never comes.
    m_delays.insert(member, delay);
}

void FakeAccessibleApplication::focus(const QString &path, int count)
{
    const QByteArray objectPath = path.toUtf8();
    for (int i = 0; i < count; ++i) {
        // The signal takes over these floating values, so each round makes new ones and nothing is
        // released here.
        GVariant *detail = g_variant_new_int32(0);
        GVariant *properties = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
        // Without a destination the signal is broadcast to the connections that subscribed to it.
        g_dbus_connection_emit_signal(m_application, nullptr, objectPath.constData(), "org.a11y.atspi.Event.Object",
                                      "StateChanged", g_variant_new("(siiv@a{sv})", "focused", 1, 0, detail, properties),
                                      nullptr);
    }
    // Blocks until the queued signals are written out, so even a burst of thousands has left when
    // this returns.
    g_dbus_connection_flush_sync(m_application, nullptr, nullptr);
}

// Adds up the counts of all members, property reads included, whether or not they were answered.
int FakeAccessibleApplication::questions() const
{
    int total = 0;
    for (const int count : m_questions)
        total += count;
    return total;
}

QString FakeAccessibleApplication::busName() const
{
    // The unique name exists only with a connection; before start or join the result is empty.
    return m_application ? QString::fromUtf8(g_dbus_connection_get_unique_name(m_application)) : QString();
}

qint64 FakeAccessibleApplication::processId() const
{
    // The connections are opened by this very process, so this is the id the bus reports for them.
    return getpid();
}

// Decides when a call is answered, while answer decides with what. A call is answered here, parked
// for good in m_unanswered or handed to a timer.
void FakeAccessibleApplication::onMethodCall(GDBusConnection *, const gchar *, const gchar *path,
                                             const gchar *interfaceName, const gchar *methodName, GVariant *parameters,
                                             GDBusMethodInvocation *invocation, gpointer self)
{
    auto *application = static_cast<FakeAccessibleApplication *>(self);
    // A property is asked for by its own name.
    QString member = QString::fromUtf8(methodName);
    if (g_strcmp0(interfaceName, "org.freedesktop.DBus.Properties") == 0 && g_strcmp0(methodName, "Get") == 0) {
        const gchar *property = nullptr;
        // Get carries an interface name, skipped here, and a property name. Using the latter as
        // the member lets properties share the tables of counts and delays with methods. The
        // string is borrowed from the parameters and copied right after.
        g_variant_get(parameters, "(&s&s)", nullptr, &property);
        member = QString::fromUtf8(property);
    }
    const QString objectPath = QString::fromUtf8(path);
    // The bus and its registry answer at once and are no questions of the application's.
    if (g_strcmp0(interfaceName, "org.a11y.Bus") == 0 || g_strcmp0(interfaceName, "org.a11y.atspi.Registry") == 0) {
        application->answer(invocation, objectPath, member, parameters);
        return;
    }
    // Counted before silence and delays are looked at, so that questions left unanswered are
    // included.
    ++application->m_questions[member];
    ++application->m_questionsOf[objectPath];
    if (application->m_silent) {
        application->m_unanswered.append(invocation);
        return;
    }
    const auto delay = application->m_delays.constFind(member);
    // The first star reaches the entry of the table, the second the duration in it. An entry may
    // hold none, so has_value has to be checked first.
    if (delay == application->m_delays.constEnd() || (delay->has_value() && **delay == std::chrono::milliseconds::zero())) {
        application->answer(invocation, objectPath, member, parameters);
        return;
    }
    // The invocation stays ours until it is answered (or, never answered, dropped).
    if (!delay->has_value()) {
        application->m_unanswered.append(invocation);
        return;
    }
    // The extra reference keeps the parameters readable until the delayed answer, when GetText
    // still needs its range from them.
    auto *pending = new Pending{application, invocation, objectPath, member, g_variant_ref(parameters)};
    // The timer does not block: a question without a delay that comes later is answered before
    // this one.
    pending->source = g_timeout_add(guint(delay->value().count()), onDelayedAnswer, pending);
    application->m_pending.append(pending);
}

gboolean FakeAccessibleApplication::onDelayedAnswer(gpointer data)
{
    auto *pending = static_cast<Pending *>(data);
    FakeAccessibleApplication *application = pending->application;
    // Taken off the list before it is deleted, so the destructor cannot release it a second time.
    application->m_pending.removeOne(pending);
    // Replying gives up the invocation's reference, so unlike the parameters it is not released
    // here.
    application->answer(pending->invocation, pending->path, pending->member, pending->parameters);
    g_variant_unref(pending->parameters);
    delete pending;
    // Ends the timer after one run; a second would use the deleted entry.
    return G_SOURCE_REMOVE;
}

// Each path through here sends one reply, be it a value or an error, and that uses up the
// invocation.
void FakeAccessibleApplication::answer(GDBusMethodInvocation *invocation, const QString &path, const QString &member,
                                       GVariant *parameters)
{
    if (member == u"GetAddress") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(s)", m_accessibilityBus.address().toUtf8().constData()));
        return;
    }
    if (member == u"RegisterEvent" || member == u"DeregisterEvent") {
        // These methods return nothing, so the reply is empty; it still tells the caller that the
        // call went through.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    // The root is registered by start or join and not kept in m_objects, so it is handled before
    // the lookup.
    if (path == QLatin1String(kRootPath)) {
        if (member == u"Name")
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(v)", g_variant_new_string(m_applicationName.toUtf8().constData())));
        else
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported", "root");
        return;
    }
    const auto found = m_objects.find(path);
    if (found == m_objects.end()) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject",
                                                   path.toUtf8().constData());
        return;
    }
    const TextObject object = found->second();
    // An object may claim a length other than its text's. Otherwise code points count: "a😀b" has
    // 3, though its QString has a size of 4.
    const qint64 count = object.characterCount.value_or(object.text.toUcs4().size());
    GVariant *reply = nullptr;
    if (member == u"GetRole") {
        reply = g_variant_new("(u)", object.role);
    } else if (member == u"GetState") {
        const guint32 words[2] = {(object.editable ? kEditableState : 0u) | (object.focused ? kFocusedState : 0u), 0};
        reply = g_variant_new("(@au)", g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, words, 2, sizeof(guint32)));
    } else if (member == u"GetApplication") {
        // The outer parentheses are the reply itself, the inner ones the single structure of bus
        // name and path in it.
        reply = g_variant_new("((so))", g_dbus_connection_get_unique_name(m_application), kRootPath);
    } else if (member == u"Name") {
        reply = g_variant_new("(v)", g_variant_new_string(""));
    } else if (member == u"CaretOffset") {
        // A property read returns a variant, so these replies are wrapped in one, while methods
        // return their plain types.
        reply = g_variant_new("(v)", g_variant_new_int32(gint32(object.caret)));
    } else if (member == u"CharacterCount") {
        reply = g_variant_new("(v)", g_variant_new_int32(gint32(count)));
    } else if (member == u"GetSelection") {
        reply = g_variant_new("(ii)", gint32(object.selectionStart), gint32(object.selectionEnd));
    } else if (member == u"GetText") {
        gint32 start = 0;
        gint32 end = 0;
        g_variant_get(parameters, "(ii)", &start, &end);
        // A set textAnswer is sent whatever range was asked, so a test can return, say, 27
        // characters for 17.
        const QString text = object.textAnswer.value_or(characters(object.text, start, end));
        reply = g_variant_new("(s)", text.toUtf8().constData());
    }
    // No reply was built for a member not known above, and the caller gets an error instead of
    // waiting for its timeout.
    if (reply)
        g_dbus_method_invocation_return_value(invocation, reply);
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   member.toUtf8().constData());
}

} // namespace quill::test
