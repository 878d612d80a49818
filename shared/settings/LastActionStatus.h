#pragma once

#include "platform/notification/DistributedNotificationCenter.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quill {

struct SettingsContext;

// How the last text action of the input method ended, as its action status
// code (never any text of the field), for the settings application's
// practice field: the input method stores the code and posts the
// notification, at every status after an action's start, also one that
// equals the last; the application reads the code on the notification. The
// code has a suite of its own: a write to the shared suite would have the
// input method read its settings and consent again at the next trigger.
struct LastActionStatus {
    static inline const QString kSuiteName = QStringLiteral("group.com.halvoric.quill.action-status");
    static inline const QString kStatusKey = QStringLiteral("last_action_status");
    static inline const QString kNotificationName = QStringLiteral("com.halvoric.quillvane.action-did-finish");

    // The notification follows once the code is stored (from the event loop
    // where the suite stores on a thread of its own): `notifications` must
    // live as long as the suites.
    static void publish(quint8 status, const SettingsContext &context, DistributedNotificationCenter &notifications);
    // None when nothing, or no status code, is stored.
    static std::optional<quint8> get(const SettingsContext &context);
};

} // namespace quill
