#pragma once

namespace quill {

// The account store's operation in progress; never stored or sent.
enum class QuillvaneAccountOperation {
    bootstrapping,
    requestingCode,
    signingIn,
    refreshingBalance,
    refreshingAccess,
    signingOut,
    deletingAccount,
};

} // namespace quill
