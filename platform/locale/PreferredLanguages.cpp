#include "PreferredLanguages.h"

#include <algorithm>

namespace quill {

namespace {

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiAlpha(c) || (c >= u'0' && c <= u'9');
}

// "zh_CN.UTF-8@stroke" -> "zh-CN". Gives an empty string for "C", "POSIX"
// and anything that is not shaped like a language tag.
QString languageTag(QStringView locale)
{
    qsizetype end = locale.size();
    for (const char16_t stop : {u'.', u'@'})
        if (const qsizetype at = locale.indexOf(QChar(stop)); at >= 0)
            end = std::min(end, at);
    const QStringView name = locale.left(end);
    if (name == u"C" || name == u"POSIX")
        return {};

    QStringList subtags = name.toString().split(u'_');
    if (subtags.size() == 1)
        subtags = subtags.front().split(u'-');
    const QString &language = subtags.front();
    if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), isAsciiAlpha))
        return {};
    subtags.front() = language.toLower();
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        QString &subtag = subtags[i];
        if (subtag.isEmpty() || subtag.size() > 8 || !std::all_of(subtag.begin(), subtag.end(), isAsciiAlphanumeric))
            return {};
        // BCP 47 casing: regions upper case, scripts title case.
        if (subtag.size() == 2 && isAsciiAlpha(subtag[0]))
            subtag = subtag.toUpper();
        else if (subtag.size() == 4 && std::all_of(subtag.begin(), subtag.end(), isAsciiAlpha))
            subtag = subtag.left(1).toUpper() + subtag.mid(1).toLower();
    }
    return subtags.join(u'-');
}

// Where the languages come from, in the order they count.
constexpr const char *kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

} // namespace

// The first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG that names a language
// decides. Unlike gettext, LANGUAGE counts even when the locale is "C": a
// user who set it asked for those languages.
QStringList preferredLanguages(const QProcessEnvironment &environment)
{
    for (const char *variable : kVariables) {
        const QString value = environment.value(QString::fromLatin1(variable));
        // Only LANGUAGE is a list; the others name one locale.
        const QStringList entries =
            qstrcmp(variable, "LANGUAGE") == 0 ? value.split(u':', Qt::SkipEmptyParts) : QStringList{value};
        QStringList languages;
        for (const QString &entry : entries) {
            const QString tag = languageTag(entry);
            if (!tag.isEmpty() && !languages.contains(tag))
                languages.append(tag);
        }
        if (!languages.isEmpty())
            return languages;
    }
    return {};
}

QStringList processPreferredLanguages()
{
    // Only the variables that count: pages ask at every text they pick, and
    // a copy of the whole environment each time added up to milliseconds.
    QProcessEnvironment environment;
    for (const char *variable : kVariables) {
        if (qEnvironmentVariableIsSet(variable))
            environment.insert(QString::fromLatin1(variable), qEnvironmentVariable(variable));
    }
    return preferredLanguages(environment);
}

} // namespace quill
