#pragma once

#include "app/shell/window/SettingsPageRegistry.h"

namespace quill {

// The pages and the onboarding flow of this build, for the program and the
// gallery. A section whose page is not listed here shows a placeholder.
SettingsPageRegistry settingsPages();

} // namespace quill
