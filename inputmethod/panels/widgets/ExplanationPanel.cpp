/*
 * Lays out and shows a scrollable text under a title with a closing button beside it. The children
 * have no layout object: resizeEvent places them from the sizes that adjustSize gave them in the
 * constructor. A caller sets the text first, since measureTextHeight measures what the body label
 * holds, then sets the size and shows the panel. Each show goes through FloatingPanel, which calls
 * back applyPalette to recolour the children.
 */
#include "ExplanationPanel.h"

#include "inputmethod/panels/ExplanationPanelLayout.h"
#include "inputmethod/panels/PanelTexts.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace quill {

namespace {

namespace Layout = ExplanationPanelLayout;

// Offsets of the contents from the background's edges.
constexpr int kTitleTop = 14;
constexpr int kSideInset = 16;
constexpr int kButtonTrailing = 12;
constexpr int kBodySpacing = 9;
constexpr int kBodyBottom = 14;

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

ExplanationPanel::ExplanationPanel(std::function<bool()> darkAppearance)
    : FloatingPanel(Layout::kCornerRadius, std::move(darkAppearance), true),
      m_title(new QLabel(PanelTexts::explanationTitle, this)),
      m_done(new QPushButton(PanelTexts::explanationDone, this)),
      m_scroll(new QScrollArea(this)),
      m_body(new QLabel)
{
    setObjectName(QStringLiteral("explanationPanel"));
    m_title->setFont(systemFont(13, QFont::DemiBold));
    // Without a layout nothing else sizes the label, and resizeEvent needs its height.
    m_title->adjustSize();

    m_done->setObjectName(QStringLiteral("explanationDoneButton"));
    m_done->setFont(systemFont(11, QFont::Normal));
    m_done->setFocusPolicy(Qt::NoFocus);
    m_done->setAutoDefault(false);
    m_done->adjustSize();
    QObject::connect(m_done, &QPushButton::clicked, this, [this] {
        // The button does not hide the panel itself; without a handler a click does nothing.
        if (m_closeHandler)
            m_closeHandler();
    });

    // The explanation is a model's answer: shown as text, never as markup.
    m_body->setObjectName(QStringLiteral("explanationBody"));
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_body->setFont(systemFont(13, QFont::Normal));
    m_body->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_body);
    // The text stands on the panel's own background (setWidget turns filling on).
    m_body->setAutoFillBackground(false);
    // The label takes the viewport's width and wraps there, so a long text overflows downwards
    // only and needs no horizontal bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    // The base constructor has picked the palette already, so the children have their colours
    // before the first show.
    applyPalette();
    resize(int(Layout::kContentWidth), int(Layout::kMinContentHeight));
}

void ExplanationPanel::setText(const QString &text)
{
    m_body->setText(text);
    // Otherwise a new text would open at the position the last one was scrolled to.
    m_scroll->verticalScrollBar()->setValue(0);
}

// Uses the body's own font and word wrap; `width` is that of the text, without the panel's insets.
double ExplanationPanel::measureTextHeight(double width, double maxHeight) const
{
    const QFontMetricsF metrics(m_body->font());
    return metrics.boundingRect(QRectF(0, 0, width, maxHeight), Qt::TextWordWrap, m_body->text()).height();
}

QSizeF ExplanationPanel::setContentSize(const QSizeF &size)
{
    // Rounded up so that a fraction does not cut the text: 180.2 becomes 181. The caller gets back
    // the size in whole pixels.
    resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    return QSizeF(this->size());
}

void ExplanationPanel::showAt(const QPointF &topLeft)
{
    showAtPoint(topLeft);
}

void ExplanationPanel::applyPalette()
{
    setPalette(panelPalette().widgetPalette());
}

void ExplanationPanel::resizeEvent(QResizeEvent *event)
{
    FloatingPanel::resizeEvent(event);
    m_title->move(kSideInset, kTitleTop);
    // The button is centred on the title's line: with a title 16 high the centre is 14 + 8 = 22,
    // and a button 24 high starts at 10.
    const int titleCentre = m_title->y() + m_title->height() / 2;
    m_done->move(width() - kButtonTrailing - m_done->width(), titleCentre - m_done->height() / 2);
    const int bodyTop = m_title->y() + m_title->height() + kBodySpacing;
    // With that title the body starts at 14 + 16 + 9 = 39; a panel 100 high leaves it 100 - 39 -
    // 14 = 47, and one 50 high would give -3, hence the floor of 0.
    m_scroll->setGeometry(kSideInset, bodyTop, width() - 2 * kSideInset, std::max(0, height() - bodyTop - kBodyBottom));
}

} // namespace quill
