#pragma once

#include "app/account/model/MacBYOKPickers.h"

#include <QSize>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace quill {

class PlainButton;

// The provider sheet's content (540 by 340): title and Cancel over
// one row per provider, the active one checked and on the quiet fill. The
// keyboard starts on the active row and moves with Up and Down; Space or
// Return chooses the row.
class MacBYOKProviderPickerView final : public QWidget {
public:
    static constexpr QSize kSize{540, 340};

    MacBYOKProviderPickerView(SettingsBinding<AISettings> &settings, MacCopy copy, std::function<void()> dismiss,
                              QWidget *parent = nullptr);
    MacBYOKProviderPicker &picker() { return m_picker; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    MacBYOKProviderPicker m_picker;
    QWidget *m_currentRow = nullptr;
};

// The model sheet's content (620 by 460): the provider's name and Done (the
// sheet's default button) over a search field and the model rows (Ark's
// presets, the provider's list, the id typed where the provider takes it).
// The keyboard starts in the search field: Return there chooses the match
// (`MacBYOKModelPicker::returnChoice`), keeps the sheet where nothing
// matches, and closes it while the search is empty; Down goes on into the
// list, where Up and Down move and Return on a row chooses that row's model.
class MacBYOKModelPickerView final : public QWidget {
public:
    static constexpr QSize kSize{620, 460};

    MacBYOKModelPickerView(SettingsBinding<AISettings> &settings, BYOKProvider provider, QStringList models,
                           QList<ModelPreset> verifiedModels, MacCopy copy, std::function<void()> dismiss,
                           QWidget *parent = nullptr);
    MacBYOKModelPicker &picker() { return m_picker; }
    QLineEdit *searchField() const { return m_search; }

protected:
    void showEvent(QShowEvent *event) override;
    // Return and Down in the search field.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshRows();

    MacBYOKModelPicker m_picker;
    MacCopy m_copy;
    QLineEdit *m_search;
    QWidget *m_rows = nullptr;
    QList<PlainButton *> m_rowButtons;
    QVBoxLayout *m_rowsLayout;
};

} // namespace quill
