#pragma once

#include "inputmethod/panels/ConsentPrompt.h"

#include <QPointer>

#include <functional>

#include <memory>

class QMessageBox;

namespace quill {

// The consent prompt as a modal message box that takes the focus. It is
// opened without a nested event loop: the asking coroutine waits for the
// answer while the input method keeps serving every field.
class ConsentAlert final : public ConsentPrompt {
public:
    // `darkAppearance` is asked each time the alert opens.
    explicit ConsentAlert(std::function<bool()> darkAppearance);
    // A question still open is answered "not now".
    ~ConsentAlert() override;
    ConsentAlert(const ConsentAlert &) = delete;
    ConsentAlert &operator=(const ConsentAlert &) = delete;

    QCoro::Task<bool> ask(ConsentAlertContent content) override;
    bool isOpen() const override;
    bool tookFocus() const override;

    // The box while it is open (for tests and screenshots).
    QMessageBox *messageBox() const { return m_box; }

    struct Answer;

private:
    void open(const ConsentAlertContent &content);

    std::function<bool()> m_darkAppearance;
    QPointer<QMessageBox> m_box;
    std::shared_ptr<Answer> m_pending;
};

} // namespace quill
