#pragma once

#include "app/shell/model/MacCopy.h"

#include <QString>

#include <optional>

namespace quill {

// What the sidebar's version footer shows and says: the version line, the
// second line and red dot while an update is available, the tooltip and the
// spoken label. A value computed from the program's version and build (each
// "—" when the information file lacks it), the update flag of the client
// policy and the window's text picker.
struct VersionFooter {
    QString versionLine;                   // "1.2 (34)"
    std::optional<QString> updateLine;     // "Update available", only while one is
    QString toolTip;
    QString accessibleName;                // "Version 1.2 (34), update available"

    bool showsUpdateDot() const { return updateLine.has_value(); }

    static VersionFooter make(const QString &version, const QString &build, bool updateAvailable, const MacCopy &copy);

    bool operator==(const VersionFooter &) const = default;
};

} // namespace quill
