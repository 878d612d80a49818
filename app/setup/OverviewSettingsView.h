#pragma once

#include "app/setup/RebuildingPage.h"
#include "app/setup/model/OverviewPageModel.h"
#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/window/SettingsPageRegistry.h"

namespace quill {

// The overview section: what the setup needs next in one card, the three
// status rows leading to the other sections, a newer version when the
// control plane offers one, and the display-language picker.
class OverviewSettingsView final : public RebuildingPage {
public:
    explicit OverviewSettingsView(const SettingsPageContext &context, QWidget *parent = nullptr);

    OverviewPage::Inputs inputs() const;
    // What a card's button does.
    void run(const OverviewPage::Action &action);

protected:
    SettingsPage *build() override;
    bool showsCurrentState() const override;

private:
    // What the page shows of the model: a change that alters none of it
    // (the settings read again after the first frame, the system state read
    // again at activation) draws nothing anew.
    struct Shown {
        bool chinese = false;
        QString languageRaw;
        std::optional<OverviewPage::Card> update;
        std::optional<OverviewPage::Card> situation; // none while the account loads
        QList<OverviewPage::StatusRow> status;
        bool operator==(const Shown &) const = default;
    };

    Shown current() const;
    QWidget *card(const OverviewPage::Card &card, const QString &objectName,
                  AnnouncedLabel::Announce failure = AnnouncedLabel::Announce::no);

    SettingsPageContext m_context;
    Shown m_shown;
    AnnouncedMessage m_failure;
};

} // namespace quill
