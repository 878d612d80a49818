#include "CapsOptionRecord.h"

#include "platform/keyboard/CapsLockOptions.h"
#include "platform/log/Loggers.h"

namespace quill {

std::optional<QStringList> CapsOptionRecord::load() const
{
    const std::shared_ptr<PreferenceSuite> suite = m_suites.open(kInputMethodSuiteName);
    if (!suite)
        return std::nullopt;
    const PreferenceLookup<QStringList> stored = suite->stringList(kDisplacedOptionsKey);
    if (stored.isOtherType())
        logs::keyboardOptions().error(QStringLiteral("capsOptionRecord"),
                                      {{QStringLiteral("status"), QStringLiteral("ignored")},
                                       {QStringLiteral("reason"), QStringLiteral("wrongType")}});
    if (!stored)
        return std::nullopt;
    // Only Caps options were ever displaced; anything else goes nowhere near
    // the desktop's list.
    QStringList displaced;
    for (const QString &option : *stored) {
        if (movesCapsKey(option))
            displaced.append(option);
    }
    // The user's list only ever adds back the Caps options of its own (the
    // rest must be in the desktop's list already): it must name the same.
    const PreferenceLookup<QStringList> user = suite->stringList(kUserOptionsKey);
    if (user && checkedKeyboardOptions(*user) && capsTriggerInstalled(*user).displaced == displaced)
        return *user;
    return displaced;
}

bool CapsOptionRecord::save(const QStringList &userOptions)
{
    const std::shared_ptr<PreferenceSuite> suite = m_suites.open(kInputMethodSuiteName);
    return suite && suite->setStringList(kUserOptionsKey, userOptions)
           && suite->setStringList(kDisplacedOptionsKey, capsTriggerInstalled(userOptions).displaced);
}

bool CapsOptionRecord::clear()
{
    const std::shared_ptr<PreferenceSuite> suite = m_suites.open(kInputMethodSuiteName);
    return suite && suite->remove(kDisplacedOptionsKey) && suite->remove(kUserOptionsKey);
}

} // namespace quill
