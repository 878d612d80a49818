/*
 * Keeps a widget's text in a theme colour as its palette changes. setThemeForeground attaches one
 * event filter to the widget, or gives a new colour to the one already there. The filter resolves
 * the colour against the widget's palette, writes it into the text roles, and does so again after
 * the events that can alter that palette.
 */
#include "ThemeForeground.h"

#include <QEvent>

namespace quill {

namespace {

constexpr QPalette::ColorRole kTextRoles[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
// Serves as the lookup key in setThemeForeground, whose cast relies on no other direct child of
// the widget having this name.
const QString kFilterName = QStringLiteral("quill.themeForeground");

class ThemeForegroundFilter final : public QObject {
public:
    // The widget is the filter's parent, so it deletes the filter and m_widget needs no null
    // check.
    ThemeForegroundFilter(QWidget *widget, ThemeColor color) : QObject(widget), m_widget(widget), m_color(color)
    {
        setObjectName(kFilterName);
        widget->installEventFilter(this);
        apply();
    }

    void setColor(const ThemeColor &color)
    {
        m_color = color;
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget) {
            switch (event->type()) {
            case QEvent::PaletteChange:
            // A new parent can bring a different inherited palette, and polishing lets the style
            // change it, so both call for another look.
            case QEvent::ParentChange:
            case QEvent::Polish:
                apply();
                break;
            default:
                break;
            }
        }
        // The event is only observed: returning true would keep it from the widget.
        return false;
    }

private:
    // Setting the roles causes one more palette change, which then finds them right.
    void apply()
    {
        QPalette palette = m_widget->palette();
        const QColor color = BrandPalette::color(m_color, palette);
        bool changed = false;
        for (const QPalette::ColorRole role : kTextRoles) {
            // The disabled group is neither checked nor set, so a disabled widget keeps its
            // palette's own text colours.
            if (palette.color(QPalette::Active, role) != color || palette.color(QPalette::Inactive, role) != color) {
                palette.setColor(QPalette::Active, role, color);
                palette.setColor(QPalette::Inactive, role, color);
                changed = true;
            }
        }
        if (changed)
            m_widget->setPalette(palette);
    }

    QWidget *m_widget;
    ThemeColor m_color;
};

} // namespace

// Repeated calls are fine: the last colour wins and no second filter is added. The search covers
// direct children only, so a filter belonging to a nested widget is not taken for this one's.
void setThemeForeground(QWidget *widget, const ThemeColor &color)
{
    // The filter has no meta-object of its own: it is found by its name.
    if (auto *existing = widget->findChild<QObject *>(kFilterName, Qt::FindDirectChildrenOnly))
        static_cast<ThemeForegroundFilter *>(existing)->setColor(color);
    else
        new ThemeForegroundFilter(widget, color);
}

} // namespace quill
