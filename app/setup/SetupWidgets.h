#pragma once

#include "app/shell/kit/AlertPresenter.h"
#include "app/shell/model/MacCopy.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace quill {

class RebuildingPage;
struct SettingsPageContext;

// Pieces the setup pages share.
namespace SetupWidgets {

// The application's icon at `size`: the window icon when the program set
// one, else the keyboard symbol on a tile.
QWidget *appIcon(int size);
// A title in medium weight over a detail line in the callout style.
QWidget *titleOverDetail(const QString &title, const QString &detail, int spacing = 2);
// A key's symbol on a rounded quiet fill, read out as `accessibleName`.
QWidget *keycapBadge(const QString &keycap, const QString &accessibleName);
// The command that starts IBus, for a terminal, under its introduction
// ("ibusStartCommand"): offered wherever Start IBus is.
QWidget *ibusStartCommand(const MacCopy &copy);
// The AI-processing consent alert of `context`'s page: "Allow and Turn On"
// stores the consent and mirrors it into the system state; "Not Now" (or a
// dismissal) leaves it as it was.
void askForConsent(const SettingsPageContext &context);
// Withdraws the consent at once, without asking.
void revokeConsent(const SettingsPageContext &context);
// Redraws `page` whenever the settings, the system state, the account store
// or the interface language changes, and reads the system state again each
// time the application becomes active: the input method's own consent alert
// or the desktop's keyboard settings may have changed it meanwhile.
void rebuildOnChanges(RebuildingPage *page, const SettingsPageContext &context);

} // namespace SetupWidgets
} // namespace quill
