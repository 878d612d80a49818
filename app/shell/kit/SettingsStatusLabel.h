#pragma once

#include "app/shell/kit/BrandPalette.h"

#include <QWidget>

class QLabel;

namespace quill {

class SymbolView;

// One line that says whether something is in order: a check mark and the
// text in green, or an exclamation mark and the text in orange.
class SettingsStatusLabel : public QWidget {
public:
    SettingsStatusLabel(const QString &text, bool isOK, QWidget *parent = nullptr);

    static QString symbolFor(bool isOK);
    static SystemColor colorFor(bool isOK);

    QLabel *textLabel() const { return m_text; }
    SymbolView *symbol() const { return m_symbol; }

private:
    SymbolView *m_symbol;
    QLabel *m_text;
};

} // namespace quill
