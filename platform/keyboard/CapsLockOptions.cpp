/*
 * Works out as plain list edits how the Caps trigger goes into the desktop's options and comes out
 * again. Removal runs the install again on the user's list to tell whether anyone changed the
 * result since, and merges only if so. Just the last two functions touch the store.
 */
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
    // The loop dropped any earlier copy, so the trigger stands once, last, and installing over an
    // installed list leaves its options as they were.
    install.options.append(kCapsTriggerOption);
    return install;
}

namespace {

// Where user[index] goes back into `next`: right after the nearest entry
// before it in `user` that `next` still holds, else right before the nearest
// one after it, else at the end.
qsizetype placeInUsersOrder(const QStringList &user, qsizetype index, const QStringList &next)
{
    for (qsizetype before = index - 1; before >= 0; --before) {
        if (const qsizetype at = next.indexOf(user[before]); at >= 0)
            return at + 1;
    }
    for (qsizetype after = index + 1; after < user.size(); ++after) {
        if (const qsizetype at = next.indexOf(user[after]); at >= 0)
            return at;
    }
    return next.size();
}

} // namespace

QStringList capsTriggerRemoved(const QStringList &current, const QStringList &user)
{
    // Merging would leave a user's own caps:none at the end, where the install moved it; this
    // gives back its place.
    if (current == capsTriggerInstalled(user).options)
        return user;
    QStringList next = current;
    if (!user.contains(kCapsTriggerOption))
        next.removeAll(kCapsTriggerOption);
    if (std::any_of(next.begin(), next.end(), [](const QString &option) { return movesCapsKey(option); }))
        return next;
    // Entries put back serve as anchors for later ones. With user a, caps:escape, b and next b, c:
    // a is gone, so caps:escape goes before b, giving caps:escape, b, c.
    for (qsizetype i = 0; i < user.size(); ++i) {
        if (movesCapsKey(user[i]))
            next.insert(placeInUsersOrder(user, i, next), user[i]);
    }
    return next;
}

std::expected<CapsTriggerRemoval, KeyboardOptionError> removeCapsTrigger(KeyboardOptionStore &store,
                                                                         const QStringList &user, bool always)
{
    const std::expected<QStringList, KeyboardOptionError> current = store.options();
    if (!current)
        return std::unexpected(current.error());
    const QStringList next = capsTriggerRemoved(*current, user);
    if (next == *current && !always)
        return CapsTriggerRemoval{next, false};
    if (const auto written = store.setOptions(next); !written)
        return std::unexpected(written.error());
    // Here true means the store took the list; whether it was saved is for flush() to tell.
    return CapsTriggerRemoval{next, true};
}

bool capsTriggerBackSince(KeyboardOptionStore &store, const QStringList &putBack)
{
    const std::expected<QStringList, KeyboardOptionError> now = store.options();
    // A failed read counts as not back.
    return now && now->contains(kCapsTriggerOption) && !putBack.contains(kCapsTriggerOption);
}

} // namespace quill
