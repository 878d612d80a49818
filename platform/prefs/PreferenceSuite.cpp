#include "platform/prefs/PreferenceSuite.h"

namespace quill {

PreferenceType preferenceTypeOf(const PreferenceValue &value)
{
    // The variant's alternatives are listed in the enumeration's order.
    return static_cast<PreferenceType>(value.index());
}

} // namespace quill
