#pragma once

#include "app/setup/RebuildingPage.h"
#include "app/shell/installer/MacSystemState.h"
#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/window/SettingsPageRegistry.h"

namespace quill {

// The input-method section: install, update, repair or remove the input
// method, the setup steps, the trigger keys and the tutorial.
class InputMethodSettingsView final : public RebuildingPage {
public:
    explicit InputMethodSettingsView(const SettingsPageContext &context, QWidget *parent = nullptr);

    bool isStepsExpanded() const { return m_stepsExpanded; }

protected:
    SettingsPage *build() override;

private:
    void appear();
    KeyboardSettingsPlace keyboardSettingsPlace() const;
    void runPrimaryAction();
    void confirmUninstall();
    QWidget *triggerRow(int trigger, bool capsKeyConverts);

    SettingsPageContext m_context;
    bool m_stepsExpanded = false;
    AnnouncedMessage m_installationError;
    AnnouncedMessage m_launchFailure;
};

} // namespace quill
