/*
 * A titled row that shows or hides the content below it. Clicks on the label and the Space, Return
 * and Enter keys go to toggle, which calls setExpanded and then reports through onToggled.
 * setExpanded is the one place where the state, the content's visibility, the chevron and the
 * subtitle change, so they stay in step.
 */
#include "DisclosureGroup.h"

#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quill {

// m_contentLayout is built on m_content, so the class must declare m_content first: members are
// initialised in declaration order. Both subtitles start out equal.
DisclosureGroup::DisclosureGroup(const QString &title, const QString &subtitle, bool expanded, QWidget *parent)
    : QWidget(parent), m_label(new QWidget), m_foldedSubtitle(subtitle), m_expandedSubtitle(subtitle),
      m_content(new QWidget), m_contentLayout(new QVBoxLayout(m_content)),
      m_chevron(new SymbolView(QStringLiteral("chevron.right"), 12, BrandColor::textSecondary))
{
    auto *labelLayout = new QHBoxLayout(m_label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(10);
    QVBoxLayout *texts = makeTitleOverDetail(title, subtitle, 2);
    // Relies on makeTitleOverDetail placing the detail label second; a different order there would
    // make this cast pick the wrong widget.
    m_subtitle = static_cast<QLabel *>(texts->itemAt(1)->widget());
    labelLayout->addLayout(texts, 1);
    labelLayout->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_label->setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    m_contentLayout->setContentsMargins(0, 10, 0, 0);
    m_contentLayout->setSpacing(10);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    layout->addWidget(m_content);
    // Runs after the labels and layouts exist, since it touches them all. onToggled cannot be set
    // yet, so the initial state is not reported.
    setExpanded(expanded);
}

void DisclosureGroup::addContent(QWidget *content)
{
    m_contentLayout->addWidget(content);
}

void DisclosureGroup::setExpandedSubtitle(const QString &subtitle)
{
    m_expandedSubtitle = subtitle;
    // Needed when the group is already open, as the new text would otherwise wait for the next
    // toggle.
    showSubtitle();
}

void DisclosureGroup::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_content->setVisible(expanded);
    m_chevron->setSystemImage(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    showSubtitle();
}

void DisclosureGroup::showSubtitle()
{
    m_subtitle->setText(m_expanded ? m_expandedSubtitle : m_foldedSubtitle);
    // Qt's bridge sends no event for the expanded state; Orca speaks the
    // focused control's new description.
    setAccessibleDescription(m_subtitle->text());
}

void DisclosureGroup::addAccessibleStates(QAccessible::State &state) const
{
    state.expandable = true;
    state.expanded = m_expanded;
    state.collapsed = !m_expanded;
}

void DisclosureGroup::mouseReleaseEvent(QMouseEvent *event)
{
    // A release over the content must not fold the group. The label's geometry and the event
    // position are both in this widget's coordinates, so they compare directly.
    if (!m_label->geometry().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    toggle();
}

void DisclosureGroup::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the main Return key and the keypad's Enter as different keys. Other keys go to
    // the base class, so they can still reach the parent.
    if (event->key() != Qt::Key_Space && event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return QWidget::keyPressEvent(event);
    toggle();
}

void DisclosureGroup::toggle()
{
    // The state changes first, so the callback sees the group as it now is. Direct calls of
    // setExpanded do not reach the callback.
    setExpanded(!m_expanded);
    if (onToggled)
        onToggled(m_expanded);
}

} // namespace quill
