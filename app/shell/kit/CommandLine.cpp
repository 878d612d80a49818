/*
 * Puts a command and its copy button side by side in an outlined box, and can stack that box under
 * an introducing line. The command string feeds the label, the button's description and the
 * clipboard alike.
 */
#include "app/shell/kit/CommandLine.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quill {

CommandLine::CommandLine(const QString &command, const QString &copyTitle, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 4, 4);
    layout->setSpacing(10);
    QLabel *text = makeLabel(command, TextStyles::monospacedDigits(TextStyles::font(TextStyle::body)),
                             BrandColor::textPrimary);
    text->setObjectName(QStringLiteral("commandText"));
    makeSelectable(text);
    layout->addWidget(text, 1);
    auto *copy = new BrandButton(copyTitle, BrandButtonStyle::bordered);
    copy->setObjectName(QStringLiteral("copyCommandButton"));
    // The button's title does not say which command it copies; the description tells a screen
    // reader.
    copy->setAccessibleDescription(command);
    // The lambda keeps its own copy of the string, so the clipboard gets the whole command
    // whatever part of the label is selected.
    connect(copy, &QPushButton::clicked, this, [command] { QGuiApplication::clipboard()->setText(command); });
    layout->addWidget(copy);
    // The size hint is the upper limit of the width, so the box does not stretch across a wide
    // page.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The block is returned without a parent, so the caller has to give it one, usually by adding it
// to a layout. The label and the box become children of the block through its own layout.
QWidget *CommandLine::withIntroduction(const QString &introduction, const QString &command, const QString &copyTitle)
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeLabel(introduction, TextStyles::font(TextStyle::callout), BrandColor::textSecondary, TextWrap::wrap));
    // The alignment puts the box at the leading edge, which is the right one in a right-to-left
    // layout.
    layout->addWidget(new CommandLine(command, copyTitle), 0, Qt::AlignLeading);
    return block;
}

void CommandLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOutlinedRoundedRect(painter, rect(), 6, BrandPalette::color(SystemColor::quaternaryFill, palette()),
                             BrandPalette::color(BrandColor::controlEdge, palette()));
}

} // namespace quill
