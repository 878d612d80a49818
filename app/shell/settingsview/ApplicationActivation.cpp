/*
 * Signals only a switch from inactive to active, with the new state already stored.
 */
#include "ApplicationActivation.h"

namespace quill {

void ApplicationActivation::setActive(bool active)
{
    const bool became = active && !m_active;
    m_active = active;
    if (became)
        Q_EMIT becameActive();
}

} // namespace quill
