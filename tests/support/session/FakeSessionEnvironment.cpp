/*
 * Logs each write first and then answers it: noManager without a map, failed while writes are
 * refused, otherwise done after changing the map. The log therefore also holds attempts that
 * changed nothing.
 */
#include "tests/support/session/FakeSessionEnvironment.h"

namespace quill::test {

SessionEnvironment::Status FakeSessionEnvironment::set(const QString &name, const QString &value)
{
    calls.append(QStringLiteral("set %1=%2").arg(name, value));
    if (!values)
        return Status::noManager;
    if (refuseWrites)
        return Status::failed;
    values->insert(name, value);
    return Status::done;
}

SessionEnvironment::Status FakeSessionEnvironment::unset(const QString &name)
{
    calls.append(QStringLiteral("unset ") + name);
    if (!values)
        return Status::noManager;
    if (refuseWrites)
        return Status::failed;
    values->remove(name);
    return Status::done;
}

} // namespace quill::test
