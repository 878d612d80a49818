#include "platform/prefs/PreferenceSuite.h"

#include <atomic>

namespace quill {

PreferenceType preferenceTypeOf(const PreferenceValue &value)
{
    // The variant's alternatives are listed in the enumeration's order.
    return static_cast<PreferenceType>(value.index());
}

quint64 PreferenceSuite::newChangeStamp()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace quill
