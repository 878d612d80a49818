#pragma once

#include <QObject>

namespace quill {

// Light or dark, as the desktop asks applications to draw.
enum class Appearance { light, dark };

// The desktop's current appearance, and each change of it.
class AppearanceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual Appearance appearance() const = 0;

Q_SIGNALS:
    // Emitted only when the appearance differs from the one before.
    void appearanceChanged(quill::Appearance appearance);
};

} // namespace quill
