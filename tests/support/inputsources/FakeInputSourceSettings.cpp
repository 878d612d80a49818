/*
 * Edits the engine list and the selection in memory. Each call is recorded first, so a refused
 * write shows in calls too.
 */
#include "tests/support/inputsources/FakeInputSourceSettings.h"

namespace quill::test {

bool FakeInputSourceSettings::enableEngine(const QString &engine)
{
    calls.append(QStringLiteral("enable ") + engine);
    if (!engines || refuseWrites)
        return false;
    // No result leaves the list as it is, and the call still succeeds.
    if (const auto changed = inputsources::withEngine(*engines, engine))
        engines = *changed;
    return true;
}

bool FakeInputSourceSettings::disableEngine(const QString &engine)
{
    calls.append(QStringLiteral("disable ") + engine);
    if (!engines || refuseWrites)
        return false;
    if (const auto changed = inputsources::withoutEngine(*engines, engine))
        engines = *changed;
    // A disabled engine must not stay selected.
    if (selected == engine)
        selected.reset();
    return true;
}

bool FakeInputSourceSettings::selectEngine(const QString &engine)
{
    calls.append(QStringLiteral("select ") + engine);
    if (!engines || refuseWrites)
        return false;
    // Accepted even if engines does not contain it.
    selected = engine;
    return true;
}

} // namespace quill::test
