/*
 * Brackets one FcInit call: the constructor starts its thread, the destructor joins it.
 */
#include "FontConfigurationWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace quill {

FontConfigurationWarmUp::FontConfigurationWarmUp() : m_loading([] { FcInit(); }) {}

FontConfigurationWarmUp::~FontConfigurationWarmUp()
{
    m_loading.join();
}

} // namespace quill
