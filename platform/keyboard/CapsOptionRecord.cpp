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
    // Only Caps options were ever recorded; anything else goes nowhere near
    // the desktop's list.
    QStringList displaced;
    for (const QString &option : *stored) {
        if (movesCapsKey(option))
            displaced.append(option);
    }
    return displaced;
}

bool CapsOptionRecord::save(const QStringList &displaced)
{
    const std::shared_ptr<PreferenceSuite> suite = m_suites.open(kInputMethodSuiteName);
    return suite && suite->setStringList(kDisplacedOptionsKey, displaced);
}

bool CapsOptionRecord::clear()
{
    const std::shared_ptr<PreferenceSuite> suite = m_suites.open(kInputMethodSuiteName);
    return suite && suite->remove(kDisplacedOptionsKey);
}

} // namespace quill
