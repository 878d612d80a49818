/*
 * Turns the stored version and completion flag into the guide's state at the next start; a missing
 * version counts as 0.
 */
#include "app/shell/model/MacOnboardingRecord.h"

namespace quill::MacOnboardingRecord {

Guide guideOf(const PreferenceSuite *suite)
{
    if (!suite || suite->integer(kVersionKey).valueOr(0) < kDoneVersion)
        return Guide::opens;
    return suite->boolean(kDidCompleteKey).valueOr(false) ? Guide::completed : Guide::deferred;
}

} // namespace quill::MacOnboardingRecord
