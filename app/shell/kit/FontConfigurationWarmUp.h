#pragma once

#include <thread>

namespace quill {

// Loads the desktop's font configuration (fontconfig's files and caches) on a
// worker thread from the moment it is made. The theme's first font lookup
// would otherwise load it on the main thread, 10-15 ms on this machine's
// kind; made first thing in `main`, it loads while the application object
// connects to the display. The configuration is process-wide and fontconfig
// loads it safely from any thread: a lookup that comes first loads it
// itself, as without this. Waits for the load when it goes.
class FontConfigurationWarmUp {
public:
    FontConfigurationWarmUp();
    ~FontConfigurationWarmUp();
    FontConfigurationWarmUp(const FontConfigurationWarmUp &) = delete;
    FontConfigurationWarmUp &operator=(const FontConfigurationWarmUp &) = delete;

private:
    std::thread m_loading;
};

} // namespace quill
