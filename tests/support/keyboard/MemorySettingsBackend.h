#pragma once

#include <QtGlobal>

namespace quill::test {

// Keeps every GSettings value of this test process in memory, never in the
// desktop's own settings. Must run before the process makes its first
// GSettings object; CTest also sets it for the tests that need it.
inline void useMemorySettingsBackend()
{
    qputenv("GSETTINGS_BACKEND", "memory");
}

} // namespace quill::test
