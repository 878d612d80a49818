#include "AlertPresenter.h"

#include "app/shell/kit/DialogOverWindow.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/kit/TextStyles.h"

#include <QGridLayout>
#include <QLabel>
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

// Read by a screen reader as a modal alert named by its title.
class AlertBox final : public QMessageBox, public AccessibleFace {
public:
    using QMessageBox::QMessageBox;

    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::AlertMessage; }
    void addAccessibleStates(QAccessible::State &state) const override { state.modal = true; }
};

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

// An alert reads as a sheet does: the title in the headline style over the
// message, which wraps at a sheet's measure rather than at the title's
// width, with a sheet's room around them. Its texts can be selected with the
// mouse but are no stops of the keyboard.
void dressAsSheet(QMessageBox *box)
{
    constexpr int kTextWidth = 360;
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        title->setFont(TextStyles::font(TextStyle::headline));
        title->setMinimumWidth(kTextWidth);
        makeSelectable(title);
    }
    if (auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        makeSelectable(message);
    if (QLayout *layout = box->layout())
        layout->setContentsMargins(24, 22, 24, 20);
    if (auto *buttons = box->findChild<QWidget *>(QStringLiteral("qt_msgbox_buttonbox")))
        buttons->setContentsMargins(0, 10, 0, 0);
}

} // namespace

QMessageBox *MessageBoxAlertPresenter::makeMessageBox(const Alert &alert, QWidget *window)
{
    auto *box = new AlertBox(window ? window->window() : nullptr);
    box->setObjectName(QStringLiteral("alert"));
    box->setWindowTitle(Sheet::kTitle);
    box->setAccessibleName(alert.title);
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
    dressAsSheet(box);
    // Like a sheet: the window dimmed under it, and centred over the window.
    if (window)
        new DialogOverWindow(box);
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
