#pragma once

#include <QLabel>

namespace quill {

// A note under a card: 11.5-pixel text in the tertiary text colour, wrapped
// to as many lines as it needs, never cut off.
class BrandFootnote : public QLabel {
public:
    explicit BrandFootnote(const QString &text, QWidget *parent = nullptr);
};

} // namespace quill
