#pragma once

namespace quill {

// Where one step of the setup stands in the overview's progress row.
enum class MacSetupProgressState { done, current, pending };

} // namespace quill
