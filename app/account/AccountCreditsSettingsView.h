#pragma once

#include "app/account/model/AccountCreditsPageModel.h"
#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/kit/AlertPresenter.h"
#include "app/shell/kit/FocusKeeper.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/window/SettingsPageRegistry.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace quill {

// The Account & Credits page: the source switch, then either the own-key and
// connection sections or the managed sections (balance, plans, account when
// signed in; sign-in and plans otherwise), and the store's message line. The
// sections are drawn from the model after every change, the keyboard focus
// staying on the control of the same name (the one that opened a sheet, once
// the sheet is closed). Text fields write the settings as they are typed;
// while one is edited, the page follows in place and is drawn anew once the
// editing ends, so typing keeps its field. The two pickers open as
// window-modal sheets.
class AccountCreditsSettingsView final : public SettingsPage {
public:
    // The binding, the store and the services outlive the page.
    AccountCreditsSettingsView(SettingsBinding<AISettings> &settings, QuillvaneAccountStore &store,
                               AccountPageServices services, MacCopy copy,
                               std::function<void(const AISettings &)> onConnectionVerified,
                               QWidget *parent = nullptr);
    ~AccountCreditsSettingsView() override;

    // The page in the settings window: the window's binding and account
    // store, the AI client over the program's transport, keychain and
    // suites, the system state's last connection result, the window's
    // language and activation.
    static AccountCreditsSettingsView *make(const SettingsPageContext &context);

    AccountCreditsPageModel &model() const { return *m_model; }
    // The window's language changed.
    void setCopy(MacCopy copy);
    Sheet *sheet() const { return m_sheet; }
    // Where the delete confirmation is asked (the window's presenter); by
    // default a message box over this page.
    void setAlertPresenter(AlertPresenter &alerts) { m_alerts = &alerts; }
    // Draws the sections from the model now (changes are otherwise drawn
    // once per turn of the event loop).
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleRebuild();
    // What typing changes (the buttons a filled field puts in use, a result
    // an edit ends), set on `drawing` in place.
    void showLiveState(QWidget *drawing);
    // IBus gone (the model's `ibusNotice`), above the rest; none while it runs.
    QWidget *ibusNotice();
    QWidget *sourceSection();
    QWidget *ownKeySection();
    QWidget *connectionSection();
    QWidget *balanceSection();
    QWidget *plansSection(bool signedOut);
    QWidget *signInSection();
    QWidget *accountSection();
    // The store's message on the account road, if any: in the sign-in card
    // while signed out, below the account card once signed in.
    QLabel *messageLine();
    void presentSheet();
    void presentDeleteConfirmation();

    AccountCreditsPageModel *m_model;
    QWidget *m_body = nullptr;
    bool m_rebuildPending = false;
    QPointer<Sheet> m_sheet;
    AnnouncedMessage m_roadNotice;
    AnnouncedMessage m_ibusNotice;
    AnnouncedMessage m_storeMessage;
    AnnouncedMessage m_deviceCode;
    AnnouncedMessage m_connectionResult;
    FocusKeeper m_focus{this};
    MessageBoxAlertPresenter m_ownAlerts{this};
    AlertPresenter *m_alerts = &m_ownAlerts;
};

} // namespace quill
