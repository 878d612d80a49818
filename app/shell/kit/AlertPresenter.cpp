#include "AlertPresenter.h"

#include "app/shell/kit/Sheet.h"

#include <QGridLayout>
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

qsizetype AlertPresenter::defaultAnswer(const Alert &alert)
{
    const auto indexOf = [&alert](AlertButtonRole role) {
        for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
            if (alert.buttons[i].role == role)
                return i;
        }
        return qsizetype(-1);
    };
    if (indexOf(AlertButtonRole::destructive) < 0) {
        if (const qsizetype accept = indexOf(AlertButtonRole::accept); accept >= 0)
            return accept;
    }
    return dismissalAnswer(alert);
}

namespace {

const char *const kIndexProperty = "quillAlertIndex";

// QMessageBox keeps a fixed indent where an icon would stand; an alert has
// no icon, so its texts start at the margin.
void dropIconIndent(QMessageBox *box)
{
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (!grid)
        return;
    for (int i = 0; i < grid->count(); ++i) {
        if (QSpacerItem *spacer = grid->itemAt(i)->spacerItem(); spacer && spacer->sizeHint().height() <= 1)
            spacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    grid->invalidate();
}

} // namespace

QMessageBox *MessageBoxAlertPresenter::makeMessageBox(const Alert &alert, QWidget *window)
{
    auto *box = new QMessageBox(window ? window->window() : nullptr);
    box->setObjectName(QStringLiteral("alert"));
    box->setWindowTitle(Sheet::kTitle);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    const qsizetype dismissal = dismissalAnswer(alert);
    const qsizetype byDefault = defaultAnswer(alert);
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        const AlertButton &button = alert.buttons[i];
        const QMessageBox::ButtonRole role = button.role == AlertButtonRole::cancel        ? QMessageBox::RejectRole
                                             : button.role == AlertButtonRole::destructive ? QMessageBox::DestructiveRole
                                                                                           : QMessageBox::AcceptRole;
        QPushButton *added = box->addButton(button.title, role);
        added->setProperty(kIndexProperty, QVariant::fromValue(i));
        if (i == dismissal)
            box->setEscapeButton(added);
        if (i == byDefault)
            box->setDefaultButton(added);
    }
    dropIconIndent(box);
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
