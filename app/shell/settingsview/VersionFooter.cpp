/*
 * Builds the footer's texts in one place, so that the drawn lines, the tooltip and the spoken
 * label agree on whether an update is available.
 */
#include "VersionFooter.h"

#include "app/shell/settingsview/SettingsWindowTexts.h"

namespace quill {

VersionFooter VersionFooter::make(const QString &version, const QString &build, bool updateAvailable,
                                  const MacCopy &copy)
{
    namespace Texts = SettingsWindowTexts;
    VersionFooter footer;
    footer.versionLine = version + QStringLiteral(" (") + build + u')';
    footer.accessibleName = copy.text(Texts::versionAccessibleName).arg(version, build);
    // Without an update updateLine stays unset, which is what showsUpdateDot() tests, so the dot
    // follows the second line.
    if (updateAvailable) {
        footer.updateLine = copy.text(Texts::updateAvailable);
        footer.toolTip = copy.text(Texts::openOverviewToUpdateTooltip);
        footer.accessibleName += copy.text(Texts::updateAvailableAccessibleSuffix);
    } else {
        footer.toolTip = copy.text(Texts::currentVersionTooltip);
    }
    return footer;
}

} // namespace quill
