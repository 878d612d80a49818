#pragma once

#include "platform/workspace/DesktopLauncher.h"

#include <QStringList>

#include <functional>

namespace quill::test {

// Records what it is asked to start or reveal; programs named in
// `missingPrograms` fail to start.
class RecordingDesktopLauncher final : public DesktopLauncher {
public:
    bool start(const QString &program, const QStringList &arguments) override
    {
        started.append((QStringList{program} + arguments).join(u' '));
        if (onStart && !missingPrograms.contains(program))
            onStart(program);
        return !missingPrograms.contains(program);
    }
    bool revealFile(const QString &path) override
    {
        revealed.append(path);
        return true;
    }

    QStringList missingPrograms;
    // Runs for each program that starts (what starting it changes).
    std::function<void(const QString &program)> onStart;
    QStringList started; // "program argument ..."
    QStringList revealed;
};

} // namespace quill::test
