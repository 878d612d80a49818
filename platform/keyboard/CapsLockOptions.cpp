#include "CapsLockOptions.h"

#include <algorithm>

namespace quill {

bool movesCapsKey(QStringView option)
{
    return std::any_of(kCapsMovingOptions.begin(), kCapsMovingOptions.end(),
                       [option](std::u16string_view moving) { return option == QStringView(moving); });
}

bool capsKeySilencedBy(const QStringList &options)
{
    return options.contains(kCapsTriggerOption)
           && std::none_of(options.begin(), options.end(), [](const QString &option) { return movesCapsKey(option); });
}

CapsTriggerInstall capsTriggerInstalled(const QStringList &current)
{
    CapsTriggerInstall install;
    for (const QString &option : current) {
        if (movesCapsKey(option))
            install.displaced.append(option);
        else if (option != kCapsTriggerOption)
            install.options.append(option);
    }
    install.options.append(kCapsTriggerOption);
    return install;
}

QStringList capsTriggerRemoved(const QStringList &current, const QStringList &remembered)
{
    QStringList next = current;
    next.removeAll(kCapsTriggerOption);
    if (std::none_of(next.begin(), next.end(), [](const QString &option) { return movesCapsKey(option); }))
        next.append(remembered);
    return next;
}

std::expected<bool, KeyboardOptionError> removeCapsTrigger(KeyboardOptionStore &store, const QStringList &remembered)
{
    const std::expected<QStringList, KeyboardOptionError> current = store.options();
    if (!current)
        return std::unexpected(current.error());
    const QStringList next = capsTriggerRemoved(*current, remembered);
    if (next == *current)
        return false;
    if (const auto written = store.setOptions(next); !written)
        return std::unexpected(written.error());
    return true;
}

} // namespace quill
