#include "SetupStepRow.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quill {

namespace {

// The number on a 22-pixel disc of the accent. The number takes the colour
// made for text on the accent (onInk), not white: the dark appearance's
// accent is near-white.
class NumberBadge final : public QWidget {
public:
    explicit NumberBadge(QString text) : m_text(std::move(text))
    {
        setFixedSize(22, 22);
        setFont(TextStyles::font(TextStyle::caption, QFont::Bold));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(BrandPalette::color(SystemColor::accent, palette()));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(BrandPalette::color(BrandColor::onInk, palette()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

SetupStepRow::SetupStepRow(qint64 number, const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *texts = makeTitleOverDetail(title, detail, 3);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(12);
    layout->addWidget(new NumberBadge(badgeText(number)), 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString SetupStepRow::badgeText(qint64 number)
{
    return QString::number(number);
}

} // namespace quill
