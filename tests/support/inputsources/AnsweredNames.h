#pragma once

#include <QStringList>

#include <optional>

namespace quill::test {

// Names as the daemon or the desktop's setting hands them over: made now, on
// the heap. A literal's data is never freed, so a fake that answered with
// literals would hide from the sanitizers a caller that frees a name twice.
inline QString answeredName(const QString &name)
{
    return QString(name.constData(), name.size());
}

inline std::optional<QString> answeredName(const std::optional<QString> &name)
{
    return name ? std::optional(answeredName(*name)) : std::nullopt;
}

inline std::optional<QStringList> answeredNames(const std::optional<QStringList> &names)
{
    if (!names)
        return std::nullopt;
    QStringList answered;
    for (const QString &name : *names)
        answered.append(answeredName(name));
    return answered;
}

} // namespace quill::test
