#pragma once

#include "tests/app/gallery/GalleryFixture.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace quill::gallery {

// One thing to look at: a page, a sheet or a component, rendered at `size`
// in both interface languages and both appearances.
struct GalleryScenario {
    QString name; // "kit.brandCard": section, then what it shows
    QSize size;
    std::function<QWidget *(GalleryFixture &fixture)> build;
};

// Every scenario, in the order the gallery renders them. Each part of the
// application registers its own list here.
QList<GalleryScenario> allScenarios();
QList<GalleryScenario> kitScenarios();
QList<GalleryScenario> packScenarios();
QList<GalleryScenario> onboardingScenarios();
QList<GalleryScenario> windowScenarios();
QList<GalleryScenario> setupScenarios();
QList<GalleryScenario> accountScenarios();

// One render: the scenario built from a fresh fixture and grabbed at its
// size, in `chinese` or English and `appearance`.
QImage render(const GalleryScenario &scenario, bool chinese, Appearance appearance);

// "<name>.<zh|en>.<light|dark>.png"
QString fileName(const GalleryScenario &scenario, bool chinese, Appearance appearance);

// Prepares the process for deterministic renders (offscreen platform, scale
// factor 1, fixed locale, no animations); call before the application.
void prepareEnvironment();
// Settles the application after it exists (style, effects off).
void prepareApplication();

} // namespace quill::gallery
