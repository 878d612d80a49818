#pragma once

#include <QWidget>

namespace quill {

// One numbered instruction: the number in a round badge of the window's
// tint, then the title over the wrapping detail.
class SetupStepRow : public QWidget {
public:
    SetupStepRow(qint64 number, const QString &title, const QString &detail, QWidget *parent = nullptr);

    // The badge's text: the plain decimal number.
    static QString badgeText(qint64 number);
};

} // namespace quill
