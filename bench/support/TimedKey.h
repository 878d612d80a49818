#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/support/ime/ibus/IbusTestClient.h"

#include <chrono>
#include <optional>

namespace quill::bench {

// One pass-through key event, the letter a (a press for an even `index`, a
// release for an odd one), as one blocking call: its round trip in
// microseconds; nothing when the engine did not answer or took the key.
inline std::optional<double> timedPassThroughKey(quill::test::IbusTestClient &client, int index)
{
    const guint state = index % 2 == 0 ? 0 : IBUS_RELEASE_MASK;
    const auto start = std::chrono::steady_clock::now();
    const std::optional<bool> handled = client.processKeySync(IBUS_KEY_a, 30, state);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!handled || *handled)
        return std::nullopt;
    return std::chrono::duration<double, std::micro>(elapsed).count();
}

} // namespace quill::bench
