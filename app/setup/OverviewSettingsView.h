#pragma once

#include "app/setup/RebuildingPage.h"
#include "app/setup/model/OverviewPageModel.h"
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

private:
    QWidget *card(const OverviewPage::Card &card, const QString &objectName);

    SettingsPageContext m_context;
};

} // namespace quill
