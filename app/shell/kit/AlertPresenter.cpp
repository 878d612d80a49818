#include "AlertPresenter.h"

#include <QMessageBox>
#include <QPushButton>

namespace quill {

qsizetype AlertPresenter::dismissalAnswer(const Alert &alert)
{
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i].role == AlertButtonRole::cancel)
            return i;
    }
    return alert.buttons.size() - 1;
}

namespace {

const char *const kIndexProperty = "quillAlertIndex";

} // namespace

QMessageBox *MessageBoxAlertPresenter::makeMessageBox(const Alert &alert, QWidget *window)
{
    auto *box = new QMessageBox(window ? window->window() : nullptr);
    box->setObjectName(QStringLiteral("alert"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    const qsizetype dismissal = dismissalAnswer(alert);
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        const AlertButton &button = alert.buttons[i];
        const QMessageBox::ButtonRole role = button.role == AlertButtonRole::cancel        ? QMessageBox::RejectRole
                                             : button.role == AlertButtonRole::destructive ? QMessageBox::DestructiveRole
                                                                                           : QMessageBox::AcceptRole;
        QPushButton *added = box->addButton(button.title, role);
        added->setProperty(kIndexProperty, QVariant::fromValue(i));
        if (i == dismissal)
            box->setEscapeButton(added);
    }
    return box;
}

void MessageBoxAlertPresenter::present(const Alert &alert, Answer answer)
{
    QMessageBox *box = makeMessageBox(alert, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const qsizetype dismissal = dismissalAnswer(alert);
    QObject::connect(box, &QMessageBox::finished, box, [box, dismissal, answer = std::move(answer)] {
        const QAbstractButton *clicked = box->clickedButton();
        const qsizetype chosen = clicked ? clicked->property(kIndexProperty).value<qsizetype>() : dismissal;
        if (answer)
            answer(chosen);
    });
    box->open();
}

} // namespace quill
