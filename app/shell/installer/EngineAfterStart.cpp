#include "app/shell/installer/EngineAfterStart.h"

namespace quill {

EngineAfterStart::Step EngineAfterStart::listed(const std::optional<QString> &engine)
{
    // Nothing runs yet: ours goes first, and the panel's switch comes after.
    if (!engine || engine->isEmpty())
        return Step::select;
    return told(engine);
}

EngineAfterStart::Step EngineAfterStart::told(const std::optional<QString> &engine)
{
    if (!engine)
        return m_heardEngine ? Step::stop : Step::none;
    if (engine->isEmpty())
        return Step::none;
    m_heardEngine = true;
    if (*engine == m_engine) {
        if (m_ownSelections > 0)
            --m_ownSelections;
        else
            m_panelSwitched = true; // the panel's switch went to ours
        return Step::none;
    }
    // A selection still pending was overtaken by this switch.
    m_ownSelections = 0;
    if (m_panelSwitched)
        return Step::stop;
    m_panelSwitched = true;
    return Step::select;
}

} // namespace quill
