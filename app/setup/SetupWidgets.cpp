/*
 * Supplies widgets that the setup pages share, together with the steps that turn AI consent on and
 * off and the wiring that keeps a page current. Consent lives in two places, the stored settings
 * and the system state, and both are written together here so that they agree. A page hooked up
 * through rebuildOnChanges then redraws itself from such a change, so the consent functions need
 * not know which page is open.
 */
#include "SetupWidgets.h"

#include "app/setup/RebuildingPage.h"
#include "app/setup/model/SetupTexts.h"
#include "app/shell/installer/MacSystemState.h"
#include "app/shell/kit/CommandLine.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/window/SettingsPageRegistry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace quill::SetupWidgets {

namespace T = SetupTexts;

namespace {

// A fixed size policy keeps the badge at the size its label and margins ask for, so a wide row
// does not stretch it.
class KeycapBadge final : public QWidget {
public:
    KeycapBadge(const QString &keycap, const QString &accessibleName)
    {
        setObjectName(QStringLiteral("keycap"));
        setAccessibleName(accessibleName);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        QLabel *label = makeLabel(keycap, TextStyles::font(TextStyle::body, QFont::Medium), BrandColor::textPrimary);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, rect(), 6, BrandPalette::color(SystemColor::quaternaryFill, palette()));
    }
};

} // namespace

QWidget *appIcon(int size)
{
    // The icon is null when the program set none, and the symbol tile is used then. Both results
    // have the same fixed size, so the caller's layout does not depend on which one it gets.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto *label = new QLabel;
        label->setPixmap(icon.pixmap(size, size));
        // QIcon may return a pixmap smaller than the one asked for; the fixed size keeps the full
        // square reserved.
        label->setFixedSize(size, size);
        return label;
    }
    auto *tile = new QWidget;
    tile->setFixedSize(size, size);
    auto *layout = new QHBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    // The symbol takes three quarters of the tile, rounded down: 64 gives 48 and 30 gives 22.
    layout->addWidget(new SymbolView(QStringLiteral("keyboard.fill"), size * 3 / 4, SystemColor::accent), 0,
                      Qt::AlignCenter);
    return tile;
}

QWidget *titleOverDetail(const QString &title, const QString &detail, int spacing)
{
    auto *box = new QWidget;
    QVBoxLayout *layout = makeTitleOverDetail(title, detail, spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    box->setLayout(layout);
    return box;
}

QWidget *keycapBadge(const QString &keycap, const QString &accessibleName)
{
    return new KeycapBadge(keycap, accessibleName);
}

void askForConsent(const SettingsPageContext &context)
{
    const MacCopy copy = context.copy();
    // The order of the buttons is part of the logic: the callback gets the index, 0 for declining
    // and 1 for allowing. Moving or adding a button means changing the check below too.
    const Alert alert{copy.text(T::consentAlertTitle),
                      copy.text(T::consentAlertMessage),
                      {{copy.text(T::consentNotNow), AlertButtonRole::cancel},
                       {copy.text(T::consentAllow), AlertButtonRole::accept}}};
    // The root and its services outlive every page and alert of the window.
    QuillvaneSettingsView *root = &context.root;
    // Captures the root by pointer and not `context`, which is a reference that may be gone when
    // the user answers. Whatever index is not 1 leaves the consent untouched.
    context.alerts.present(alert, [root](qsizetype button) {
        if (button != 1)
            return;
        // Stored first and mirrored second, so a page that reacts to the system state finds the
        // setting already written.
        AIDataConsent::grant(root->services().settings);
        root->system().setConsentGranted(true);
    });
}

void revokeConsent(const SettingsPageContext &context)
{
    AIDataConsent::revoke(context.services().settings);
    context.root.system().setConsentGranted(false);
}

QWidget *ibusStartCommand(const MacCopy &copy)
{
    QWidget *block = CommandLine::withIntroduction(copy.text(InstallerTexts::ibusCommandInTerminal),
                                                   MacSystemState::ibusStartCommand, copy.text(InstallerTexts::copyCommand));
    block->setObjectName(QStringLiteral("ibusStartCommand"));
    return block;
}

// Meant to be called once for a page, since each call adds a further set of observers. Several
// changes in a row still cost one redraw, because scheduleRebuild merges requests while one is
// pending.
void rebuildOnChanges(RebuildingPage *page, const SettingsPageContext &context)
{
    QPointer<RebuildingPage> target(page);
    const auto redraw = [target] {
        if (target)
            target->scheduleRebuild();
    };
    // The old and new values are ignored: the page reads the current state when it is built.
    context.root.settings().observe(page, [redraw](const auto &, const auto &) { redraw(); });
    context.root.interfaceLanguageRaw().observe(page, [redraw](const auto &, const auto &) { redraw(); });
    QObject::connect(&context.root.system(), &MacSystemState::fieldAssigned, page, redraw);
    QObject::connect(&context.root.accountStore(), &QuillvaneAccountStore::fieldAssigned, page, redraw);
    // Becoming active refreshes the system state and does not redraw directly; a field assigned by
    // the refresh reaches the page through the connection above. The handler holds the system
    // state itself, so it does not depend on how long `context` lives.
    MacSystemState *system = &context.root.system();
    QObject::connect(&context.activation, &ApplicationActivation::becameActive, page, [system] { system->refresh(); });
}

} // namespace quill::SetupWidgets
