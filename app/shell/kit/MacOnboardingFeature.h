#pragma once

#include <QWidget>

namespace quill {

// One of the product's actions on the welcome page: the symbol, the name
// and one sentence. Tiles side by side share the row's width and grow in
// height for a longer sentence.
class MacOnboardingFeature : public QWidget {
public:
    MacOnboardingFeature(const QString &systemImage, const QString &title, const QString &detail,
                         QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quill
