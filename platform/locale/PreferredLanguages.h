#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace quill {

// The user's preferred languages as BCP 47 tags, most preferred first, from
// LANGUAGE (a colon-separated list), LC_ALL, LC_MESSAGES, LANG in that order:
// "zh_CN.UTF-8" gives "zh-CN"; "C" and "POSIX" give nothing. The program's
// services pass the process's environment; tests pass their own.
QStringList preferredLanguages(const QProcessEnvironment &environment);
// The same from this process's environment as it is now.
QStringList processPreferredLanguages();

} // namespace quill
