#pragma once

#include "app/shell/kit/AccessibleFace.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace quill {

class SymbolView;

// A row that folds its content away: the label (title over a subtitle) with
// a chevron; a click on the label, or Space or Return while it has the
// focus, opens or closes it and reports the new state. It takes the focus as
// a whole: the card row holding it draws the ring round it. A screen reader
// reads a button, expanded or collapsed, named by the title and described
// by the subtitle shown, as the desktop's expanders read.
class DisclosureGroup : public QWidget, public AccessibleFace {
public:
    DisclosureGroup(const QString &title, const QString &subtitle, bool expanded, QWidget *parent = nullptr);

    void addContent(QWidget *content);
    // What the subtitle says while the content shows, in place of the one
    // given (which may invite to open it).
    void setExpandedSubtitle(const QString &subtitle);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    std::function<void(bool expanded)> onToggled;

    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::Button; }
    void addAccessibleStates(QAccessible::State &state) const override;
    bool hasAccessiblePress() const override { return true; }
    void accessiblePress() override { toggle(); }

protected:
    void mouseReleaseEvent(class QMouseEvent *event) override;
    void keyPressEvent(class QKeyEvent *event) override;

private:
    void toggle();

    void showSubtitle();

    QWidget *m_label;
    QLabel *m_subtitle;
    QString m_foldedSubtitle;
    QString m_expandedSubtitle;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    SymbolView *m_chevron;
    bool m_expanded = false;
};

} // namespace quill
