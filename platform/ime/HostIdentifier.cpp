/*
 * Works out which program stands behind an input-method client, from the name the client sends
 * and, for some toolkits, a name the desktop supplies. The client name is split into toolkit and
 * program, and a program part that is empty, a bare process number or a toolkit's generic name is
 * dropped. Only then may the desktop name fill the gap. The result becomes a non-empty key,
 * falling back from program to toolkit to a fixed word.
 */
#include "HostIdentifier.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quill {

namespace {

// Longer names are not a program name any client sends.
constexpr qsizetype kMaxClientNameLength = 256;

// Names that say which toolkit is talking but not which program, and the
// toolkit each stands for.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 3> kAnonymousNames{{
    {u"QIBusInputContext", u"qt"},
    {u"xim", u"xim"},
    {u"GLFW_Application", u"glfw"},
}};

// The tags before the ":" of named clients.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 2> kToolkitTags{{
    {u"gtk3-im", u"gtk3"},
    {u"gtk4-im", u"gtk4"},
}};

// Programs whose process name differs from the name they are known by.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 3> kAliases{{
    {u"firefox-esr", u"firefox"},
    {u"gnome-terminal-server", u"gnome-terminal"},
    {u"soffice", u"libreoffice"},
}};

QStringView view(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

template<std::size_t N>
std::optional<QString> lookUp(const std::array<std::pair<std::u16string_view, std::u16string_view>, N> &table,
                              QStringView key)
{
    for (const auto &[from, to] : table) {
        if (key == view(from))
            return view(to).toString();
    }
    return std::nullopt;
}

bool isPlausibleName(QStringView name)
{
    return !name.isEmpty() && name.size() <= kMaxClientNameLength && !text::containsControlOrFormat(name);
}

// "(4242)": a toolkit that knew only the process number.
bool isProcessNumber(QStringView program)
{
    // The minimum of three guarantees a digit between the parentheses; all_of is true for an empty
    // range, so "()" would otherwise pass.
    if (program.size() < 3 || !program.startsWith(u'(') || !program.endsWith(u')'))
        return false;
    const QStringView digits = program.mid(1, program.size() - 2);
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isAnonymous(QStringView program)
{
    return program.isEmpty() || isProcessNumber(program) || lookUp(kAnonymousNames, program).has_value();
}

QString canonicalProgram(QStringView program)
{
    return lookUp(kAliases, program).value_or(program.toString());
}

HostIdentifier fromClientName(QStringView clientName)
{
    if (!isPlausibleName(clientName))
        return {};
    const qsizetype colon = clientName.indexOf(u':');
    // Without a colon the whole name is taken as the toolkit: "QIBusInputContext" gives "qt", and
    // an unlisted name is kept as it is.
    if (colon < 0)
        return {lookUp(kAnonymousNames, clientName).value_or(clientName.toString()), std::nullopt};
    const QStringView tag = clientName.left(colon);
    const QStringView program = clientName.mid(colon + 1).trimmed();
    HostIdentifier host{lookUp(kToolkitTags, tag).value_or(tag.toString()), std::nullopt};
    // "gtk3-im:firefox-esr" gives gtk3 and firefox, while "gtk3-im:(4242)" gives gtk3 and no
    // program.
    if (!isAnonymous(program))
        host.identifier = canonicalProgram(program);
    return host;
}

// Clients that never name the application behind them.
bool namesNoApplication(const HostIdentifier &host)
{
    return !host.identifier
        && (host.toolkit == HostToolkit::qt || host.toolkit == HostToolkit::xim || host.toolkit == HostToolkit::gnomeShell);
}

} // namespace

QString HostIdentifier::surfaceKey() const
{
    const QString name = normalizedSurfaceKey(identifier.value_or(QString()));
    if (!name.isEmpty())
        return name;
    const QString kit = normalizedSurfaceKey(toolkit);
    // The prefix keeps toolkit "qt" apart from a program that is itself called "qt".
    if (!kit.isEmpty())
        return QStringLiteral("unknown:") + kit;
    return QStringLiteral("unknown");
}

QString normalizedSurfaceKey(const QString &key)
{
    const QString trimmed = text::trimmingWhitespaceAndNewlines(key);
    // Checked after trimming, so a trailing newline is harmless, but a control character inside or
    // a lone surrogate empties the whole key.
    if (text::containsControlOrFormat(trimmed) || !QStringView(trimmed).isValidUtf16())
        return {};
    return trimmed;
}

HostIdentifier hostIdentifier(QStringView clientName, std::optional<QStringView> desktopName)
{
    HostIdentifier host = fromClientName(clientName);
    // A program the client named wins over the desktop's. The anonymous check runs before
    // lowercasing because its table is matched case-sensitively; the alias lookup runs after, so
    // "Firefox-esr" becomes "firefox".
    if (namesNoApplication(host) && desktopName && isPlausibleName(*desktopName) && !isAnonymous(desktopName->trimmed()))
        host.identifier = canonicalProgram(desktopName->trimmed().toString().toLower());
    return host;
}

bool isKnownToolkit(QStringView toolkit)
{
    // An unrecognised tag is kept as the toolkit, so a non-empty toolkit need not be a known one.
    return toolkit == HostToolkit::gtk3 || toolkit == HostToolkit::gtk4 || toolkit == HostToolkit::qt;
}

} // namespace quill
