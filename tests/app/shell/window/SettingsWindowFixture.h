#pragma once

#include "app/shell/window/QuillvaneSettingsWindow.h"
#include "tests/app/shell/settingsview/SettingsRootFixture.h"
#include "tests/support/app/ScriptedAlertPresenter.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <memory>

namespace quill::test {

// The settings window over the root fixture, made on first use so that a test
// can register pages and seed the suites first; offscreen.
class SettingsWindowFixture : public SettingsRootFixture {
protected:
    void SetUp() override
    {
        widgetApplication();
        SettingsRootFixture::SetUp();
    }
    void TearDown() override
    {
        SettingsRootFixture::TearDown();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QuillvaneSettingsWindow &window()
    {
        if (!m_window)
            m_window = std::make_unique<QuillvaneSettingsWindow>(root(), std::move(pages), activation,
                                                                 messageBoxes ? nullptr : &alerts);
        return *m_window;
    }
    // Shows the window and serves the loop until the root's appearance,
    // which comes after the first frame; whether it came.
    bool showAndAppear()
    {
        window().show();
        return spinUntil([this] { return root().hasAppeared(); });
    }

    SettingsPageRegistry pages;
    ApplicationActivation activation;
    ScriptedAlertPresenter alerts;
    // The window's own message boxes in place of `alerts`.
    bool messageBoxes = false;

private:
    std::unique_ptr<QuillvaneSettingsWindow> m_window;
};

} // namespace quill::test
