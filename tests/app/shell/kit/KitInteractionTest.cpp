#include "app/shell/kit/AlertPresenter.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/FieldBindings.h"
#include "app/shell/kit/FormSection.h"
#include "app/shell/kit/PlainButton.h"
#include "app/shell/kit/RowFactory.h"
#include "app/shell/kit/Sheet.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace quill {
namespace {

struct Triggers {
    bool capsLockConversionEnabled = true;
    int termLimit = 24;
    QString style = u"natural"_qs;
    bool operator==(const Triggers &) const = default;
};

// A row's control writes through the binding; a change made elsewhere shows
// in the control without being written back.
TEST(KitInteractionTest, BoundRowsWriteThroughAndFollowTheBinding)
{
    test::widgetApplication();
    SettingsBinding<Triggers> binding;
    int changes = 0;
    QObject observer;
    binding.observe(&observer, [&changes](const Triggers &, const Triggers &) { ++changes; });

    FormSection section(u"Trigger keys"_qs);
    const auto toggle = RowFactory::toggle(u"capsLockConversionSwitch"_qs, u"Convert with Caps Lock"_qs);
    const auto number = RowFactory::number(u"termLimitField"_qs, u"Terms per request"_qs, 1, 24);
    const auto choice = RowFactory::choice(u"styleChoice"_qs, u"Japanese output"_qs,
                                           {{u"Natural"_qs, u"natural"_qs}, {u"Kana"_qs, u"kana"_qs}});
    section.addRow(toggle.row);
    section.addRow(number.row);
    section.addRow(choice.row);
    EXPECT_EQ(section.rowCount(), 3);
    EXPECT_EQ(section.findChild<ToggleSwitch *>(u"capsLockConversionSwitch"_qs), toggle.control);

    bindToggle(toggle.control, binding, &Triggers::capsLockConversionEnabled);
    bindNumber(number.control, binding, &Triggers::termLimit);
    bindChoice(choice.control, binding, &Triggers::style);
    EXPECT_TRUE(toggle.control->isChecked());
    EXPECT_EQ(number.control->value(), 24);
    EXPECT_EQ(choice.control->currentIndex(), 0);

    toggle.control->click();
    EXPECT_FALSE(binding.value().capsLockConversionEnabled);
    number.control->setValue(8);
    EXPECT_EQ(binding.value().termLimit, 8);
    choice.control->setCurrentIndex(1);
    emit choice.control->activated(1);
    EXPECT_EQ(binding.value().style, u"kana");
    EXPECT_EQ(changes, 3);

    binding.set(Triggers{true, 12, u"natural"_qs});
    EXPECT_EQ(changes, 4); // the controls' updates were not written back
    EXPECT_TRUE(toggle.control->isChecked());
    EXPECT_EQ(number.control->value(), 12);
    EXPECT_EQ(choice.control->currentIndex(), 0);
}

// A sheet sits centred over its window and moves with it; one without a
// title bar gives the window manager nothing to put a close button on.
TEST(KitInteractionTest, ASheetSitsOverItsWindowAndMovesWithIt)
{
    test::widgetApplication();
    QWidget window;
    window.setGeometry(40, 30, 700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (const Sheet::TitleBar titleBar : {Sheet::TitleBar::shown, Sheet::TitleBar::none}) {
        QPointer<Sheet> sheet = Sheet::present(&window, new QLabel(u"Providers"_qs), u"Providers"_qs, {400, 300}, titleBar);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_EQ(sheet->frameGeometry().center(), window.frameGeometry().center());
        window.move(120, 60);
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet->frameGeometry().center(), window.frameGeometry().center()) << "after the window moved";
        EXPECT_EQ(sheet->windowFlags().testFlag(Qt::FramelessWindowHint), titleBar == Sheet::TitleBar::none);
        sheet->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.move(40, 30);
    }
}

// A sheet is a dialog of its window for the window manager: transient for
// it, window-modal, of one size (nothing to maximise or resize), and the
// window under it is dimmed while it is shown.
TEST(KitInteractionTest, ASheetIsADialogOfItsWindowAndDimsIt)
{
    test::widgetApplication();
    QWidget window;
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Sheet::TitleBar titleBar : {Sheet::TitleBar::shown, Sheet::TitleBar::none}) {
        QPointer<Sheet> sheet = Sheet::present(&window, new QLabel(u"Models"_qs), u"Models"_qs, {400, 300}, titleBar);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_EQ(sheet->windowType(), Qt::Dialog);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->windowHandle()->transientParent(), window.windowHandle());
        EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
        EXPECT_FALSE(sheet->windowFlags() & Qt::WindowMaximizeButtonHint);
        ASSERT_NE(sheet->scrim(), nullptr);
        EXPECT_TRUE(sheet->scrim()->isVisible());
        EXPECT_EQ(sheet->scrim()->geometry(), window.rect());
        const QImage dimmed = window.grab().toImage();
        const QColor under = dimmed.pixelColor(10, 10);
        EXPECT_LT(under.lightness(), window.palette().color(QPalette::Window).lightness());
        QPointer<QWidget> scrim = sheet->scrim();
        sheet->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(scrim.isNull()) << "the dimming goes with the sheet";
    }
}

// An alert is presented as a sheet is: the window dimmed under it while it is
// shown, the box centred over the window, its message at a sheet's measure
// rather than squeezed to the title's width, its texts no stops of the
// keyboard.
TEST(KitInteractionTest, AnAlertDimsItsWindowAsASheetDoes)
{
    test::widgetApplication();
    QWidget window;
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const Alert alert{u"Uninstall Quillvane?"_qs,
                      u"This removes the Quillvane input method from this computer. You can reinstall it later."_qs,
                      {{u"Cancel"_qs, AlertButtonRole::cancel}, {u"Uninstall"_qs, AlertButtonRole::destructive}}};
    MessageBoxAlertPresenter presenter(&window);
    QList<qsizetype> answers;
    presenter.present(alert, [&answers](qsizetype index) { answers.append(index); });
    QPointer<QMessageBox> box = window.findChild<QMessageBox *>(u"alert"_qs);
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(box->windowHandle()->transientParent(), window.windowHandle());
    QPointer<QWidget> scrim = window.findChild<QWidget *>(u"sheetScrim"_qs);
    ASSERT_TRUE(scrim);
    EXPECT_TRUE(scrim->isVisible());
    EXPECT_EQ(scrim->geometry(), window.rect());
    EXPECT_LT(window.grab().toImage().pixelColor(10, 10).lightness(), window.palette().color(QPalette::Window).lightness());
    EXPECT_LE(std::abs(box->frameGeometry().center().x() - window.frameGeometry().center().x()), 1);
    EXPECT_GE(box->findChild<QLabel *>(u"qt_msgbox_informativelabel"_qs)->width(), 360);
    for (const QLabel *label : box->findChildren<QLabel *>())
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << label->text().toStdString();

    box->reject();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answers, QList<qsizetype>{0});
    EXPECT_TRUE(scrim.isNull()) << "the dimming goes with the alert";
}

// Return presses the focused kit button as Space does: on a page, where no
// default button takes it, and in a sheet, whose default it would reach.
TEST(KitInteractionTest, ReturnPressesTheFocusedButton)
{
    test::widgetApplication();
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->addWidget(new BrandButton(u"Open"_qs, BrandButtonStyle::bordered));
    layout->addWidget(new LinkButton(u"Terms of Use"_qs));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (QAbstractButton *button : page.findChildren<QAbstractButton *>()) {
        SCOPED_TRACE(button->text().toStdString());
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicks.count(), 2);
    }

    auto *content = new QWidget;
    auto *buttons = new QHBoxLayout(content);
    auto *back = new BrandButton(u"Back"_qs, BrandButtonStyle::bordered);
    auto *next = new BrandButton(u"Continue"_qs, BrandButtonStyle::prominent);
    back->setAutoDefault(false);
    next->setAutoDefault(false);
    next->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(next);
    QPointer<Sheet> sheet = Sheet::present(&page, content, u"Sheet"_qs, {300, 80});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QSignalSpy backs(back, &QAbstractButton::clicked);
    QSignalSpy nexts(next, &QAbstractButton::clicked);
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Return);
    EXPECT_EQ(backs.count(), 1);
    EXPECT_EQ(nexts.count(), 0);
    sheet->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A button out of use takes no press, by key, pointer or a screen reader's
// action (click), yet keeps the keyboard it has, where Qt would hand it on to
// the next control at once; it is disabled once the keyboard leaves it. A
// busy one stays enabled, so a page drawn anew can give it the keyboard.
TEST(KitInteractionTest, AButtonOutOfUseKeepsTheKeyboardAndTakesNoPress)
{
    test::widgetApplication();
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *check = new BrandButton(u"Check Connection"_qs, BrandButtonStyle::bordered);
    auto *next = new BrandButton(u"Next"_qs, BrandButtonStyle::bordered);
    layout->addWidget(check);
    layout->addWidget(next);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::setActiveWindow(&page);
    QSignalSpy presses(check, &QAbstractButton::clicked);
    check->setFocus();
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy);
        check->setBusy(busy);
        check->setInUse(false);
        EXPECT_EQ(page.focusWidget(), check);
        EXPECT_TRUE(check->isEnabled());
        QTest::keyClick(check, Qt::Key_Space);
        QTest::keyClick(check, Qt::Key_Return);
        QTest::mouseClick(check, Qt::LeftButton);
        check->click();
        EXPECT_EQ(presses.count(), 0);
        EXPECT_EQ(check->drawsOutOfUse(), !busy);
    }
    next->setFocus();
    EXPECT_FALSE(check->isEnabled()) << "out of use once the keyboard left it";
    check->setBusy(true);
    EXPECT_TRUE(check->isEnabled()) << "busy";
    check->setBusy(false);
    check->setInUse(true);
    check->click();
    EXPECT_EQ(presses.count(), 1);
}

// Sheets and alerts open without waiting: no nested event loop runs.
TEST(KitInteractionTest, SheetsAndAlertsOpenWithoutWaiting)
{
    test::widgetApplication();
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();

    auto *content = new QLabel(u"Pack details"_qs);
    QPointer<Sheet> sheet = Sheet::present(&window, content, u"Sheet"_qs, {480, 360});
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->content(), content);
    sheet->accept();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());

    const Alert alert{u"Uninstall Quillvane?"_qs,
                      u"The input method is removed."_qs,
                      {{u"Uninstall"_qs, AlertButtonRole::destructive}, {u"Cancel"_qs, AlertButtonRole::cancel}}};
    MessageBoxAlertPresenter presenter(&window);
    QList<qsizetype> answers;
    presenter.present(alert, [&answers](qsizetype index) { answers.append(index); });
    auto *box = window.findChild<QMessageBox *>(u"alert"_qs);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(answers.isEmpty());
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == u"Uninstall")
            button->click();
    }
    EXPECT_EQ(answers, QList<qsizetype>{0});

    // Escape answers the cancel button.
    presenter.present(alert, [&answers](qsizetype index) { answers.append(index); });
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    box = window.findChild<QMessageBox *>(u"alert"_qs);
    ASSERT_NE(box, nullptr);
    box->reject();
    EXPECT_EQ(answers, (QList<qsizetype>{0, 1}));
    EXPECT_EQ(AlertPresenter::dismissalAnswer({u"Done"_qs, {}, {{u"OK"_qs, AlertButtonRole::accept}}}), 0);
}

// Return never answers a destructive button: a confirmation that offers one
// defaults to Cancel; other alerts default to their accept button.
TEST(KitInteractionTest, ReturnPressesTheSafeButtonOfAnAlert)
{
    test::widgetApplication();
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    MessageBoxAlertPresenter presenter(&window);
    const struct {
        Alert alert;
        qsizetype answer;
    } cases[] = {
        {{u"Uninstall?"_qs, {}, {{u"Uninstall"_qs, AlertButtonRole::destructive}, {u"Cancel"_qs, AlertButtonRole::cancel}}}, 1},
        {{u"Allow?"_qs, {}, {{u"Not Now"_qs, AlertButtonRole::cancel}, {u"Allow and Turn On"_qs, AlertButtonRole::accept}}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alert.title.toStdString());
        QList<qsizetype> answers;
        presenter.present(c.alert, [&answers](qsizetype index) { answers.append(index); });
        auto *box = window.findChild<QMessageBox *>(u"alert"_qs);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), u"Quillvane");
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(answers, QList<qsizetype>{c.answer});
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace quill
