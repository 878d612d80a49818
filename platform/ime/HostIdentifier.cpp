#include "HostIdentifier.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quill {

namespace {

// Longer names are not a program name any client sends.
constexpr qsizetype kMaxClientNameLength = 256;

// Client names that say which toolkit is talking but not which program.
constexpr std::array<std::u16string_view, 3> kAnonymousNames{u"QIBusInputContext", u"xim", u"GLFW_Application"};

// Programs whose process name differs from the name they are known by.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 3> kAliases{{
    {u"firefox-esr", u"firefox"},
    {u"gnome-terminal-server", u"gnome-terminal"},
    {u"soffice", u"libreoffice"},
}};

bool isPlausibleName(QStringView name)
{
    if (name.isEmpty() || name.size() > kMaxClientNameLength)
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

// "(4242)": a toolkit that knew only the process number.
bool isProcessNumber(QStringView program)
{
    if (program.size() < 3 || !program.startsWith(u'(') || !program.endsWith(u')'))
        return false;
    const QStringView digits = program.mid(1, program.size() - 2);
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isAnonymous(QStringView program)
{
    if (program.isEmpty() || isProcessNumber(program))
        return true;
    for (const auto name : kAnonymousNames) {
        if (program == QStringView(name.data(), qsizetype(name.size())))
            return true;
    }
    return false;
}

QString canonicalProgram(QStringView program)
{
    for (const auto &[alias, canonical] : kAliases) {
        if (program == QStringView(alias.data(), qsizetype(alias.size())))
            return QString::fromUtf16(canonical.data(), qsizetype(canonical.size()));
    }
    return program.toString();
}

} // namespace

HostIdentifier hostIdentifier(QStringView clientName)
{
    if (!isPlausibleName(clientName))
        return {};
    const qsizetype colon = clientName.indexOf(u':');
    if (colon < 0)
        return {clientName.toString(), std::nullopt};
    const QStringView program = clientName.mid(colon + 1).trimmed();
    HostIdentifier host{clientName.left(colon).toString(), std::nullopt};
    if (!isAnonymous(program))
        host.identifier = canonicalProgram(program);
    return host;
}

} // namespace quill
