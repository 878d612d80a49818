/*
 * Asks the user a yes-or-no question in a message box and hands the answer to the coroutines
 * waiting for it. ask opens a box unless one is open, so several callers can share one question,
 * then suspends on the shared Answer. The box's finished signal or the alert's destructor settles
 * that Answer, which queues the waiters on the event loop. The Answer stays in m_pending after it
 * is settled, until the next question replaces it.
 */
#include "ConsentAlert.h"

#include "inputmethod/panels/widgets/PanelPalette.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <coroutine>
#include <vector>

namespace quill {

// The user's answer and the coroutines waiting for it; each resumes through
// a posted call, never from inside the box's signal.
struct ConsentAlert::Answer {
    // Empty while the question is open.
    std::optional<bool> allowed;
    bool tookFocus = false;
    std::vector<std::coroutine_handle<>> waiting;

    void settle(bool value)
    {
        // The first answer stands: after a grant, the destructor's settle(false) changes nothing.
        if (allowed)
            return;
        // Stored before the waiters are queued, as await_resume reads it; a later wait on this
        // Answer finds it and does not suspend.
        allowed = value;
        for (std::coroutine_handle<> handle : std::exchange(waiting, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

namespace {

constexpr int kAlertWidth = 380;

class AnswerWait {
public:
    // Shares ownership, so the answer outlives the alert for a coroutine that is still suspended.
    explicit AnswerWait(std::shared_ptr<ConsentAlert::Answer> answer) : m_answer(std::move(answer)) {}
    bool await_ready() const noexcept { return m_answer->allowed.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { m_answer->waiting.push_back(handle); }
    bool await_resume() const noexcept { return m_answer->allowed.value_or(false); }

private:
    std::shared_ptr<ConsentAlert::Answer> m_answer;
};

// A message box is only as wide as its longest word needs; the body reads
// better on fewer lines, and the title stands out as the question it is.
void widen(QMessageBox &box)
{
    // An item of no height across all columns, in a new last row, forces the grid to at least 380
    // pixels.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(kAlertWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    if (auto *title = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
    }
}

} // namespace

ConsentAlert::ConsentAlert(std::function<bool()> darkAppearance) : m_darkAppearance(std::move(darkAppearance)) {}

ConsentAlert::~ConsentAlert()
{
    // Waiters are queued with "no" and resume after the alert is gone, so they must not depend on
    // its members.
    if (m_pending)
        m_pending->settle(false);
    delete m_box;
}

bool ConsentAlert::isOpen() const
{
    return m_pending && !m_pending->allowed;
}

// Still readable after the answer, until the next question opens.
bool ConsentAlert::tookFocus() const
{
    return m_pending && m_pending->tookFocus;
}

QCoro::Task<bool> ConsentAlert::ask(ConsentAlertContent content)
{
    if (!isOpen())
        open(content);
    // A copy of its own: past this point the coroutine touches neither m_pending nor the alert,
    // which may have changed or gone by then.
    const std::shared_ptr<Answer> answer = m_pending;
    co_return co_await AnswerWait(answer);
}

void ConsentAlert::open(const ConsentAlertContent &content)
{
    m_pending = std::make_shared<Answer>();
    // The previous box may still be waiting for its deleteLater; if it is gone, the QPointer is
    // null and this does nothing.
    delete m_box;
    auto *box = new QMessageBox;
    m_box = box;
    box->setObjectName(QStringLiteral("consentAlert"));
    box->setPalette(PanelPalette::forAppearance(m_darkAppearance()).widgetPalette());
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Quillvane"));
    box->setText(content.title);
    box->setInformativeText(content.body);
    box->setTextFormat(Qt::PlainText);
    QPushButton *allow = box->addButton(content.allowButton, QMessageBox::AcceptRole);
    allow->setObjectName(QStringLiteral("consentAllowButton"));
    QPushButton *notNow = box->addButton(content.notNowButton, QMessageBox::RejectRole);
    notNow->setObjectName(QStringLiteral("consentNotNowButton"));
    widen(*box);
    // Enter grants and Escape declines.
    box->setDefaultButton(allow);
    box->setEscapeButton(notNow);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Only the first button grants; closing the box any other way declines.
    QObject::connect(box, &QMessageBox::finished, box, [answer = std::weak_ptr(m_pending), box, allow] {
        // The weak pointer ties this box to its own question, so it cannot answer a later one.
        if (const auto pending = answer.lock())
            pending->settle(box->clickedButton() == allow);
        // The box is still emitting its signal here, so it cannot be deleted on the spot.
        box->deleteLater();
    });
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, box,
                     [answer = std::weak_ptr(m_pending), box](QWindow *focused) {
                         const auto pending = answer.lock();
                         // Before the box has a native window its handle is null, as is `focused`
                         // when no window of ours has the focus; without the null check the two
                         // would match.
                         if (pending && focused && focused == box->windowHandle())
                             pending->tookFocus = true;
                     });
    box->open();
    box->raise();
    box->activateWindow();
}

} // namespace quill
