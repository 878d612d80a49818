/*
 * Judges secrecy from the declared purpose alone, keeping "undeclared" apart from "not secret".
 */
#include "InputPurpose.h"

namespace quill {

std::optional<bool> isSecurePurpose(std::optional<InputPurpose> purpose)
{
    if (!purpose)
        return std::nullopt;
    return *purpose == InputPurpose::password || *purpose == InputPurpose::pin;
}

} // namespace quill
