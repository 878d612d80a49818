#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/locale/TextPicker.h"
#include "shared/engine/OpenAIClientError.h"

#include <QString>

namespace quill {

// The user-facing form of a failed conversion or own-key connection check:
// a sentence for a panel or page and a short label for the badge at the
// caret, both in the interface language, the English technical detail, and
// what the user has to look at.
struct ErrorPresentation {
    enum class FailureKind {
        setup,     // sign in, add or replace a key, fix the base URL, give consent
        network,   // the request did not get through
        aiService, // the service or the model failed, or anything else
    };

    QString message;
    QString keyboardMessage;
    QString detail;
    FailureKind failureKind = FailureKind::aiService;

    // `texts` picks the language at this moment.
    static ErrorPresentation of(const AIClientFailure &failure, const TextPicker &texts);

    bool operator==(const ErrorPresentation &) const = default;
};

inline constexpr EnumTable<ErrorPresentation::FailureKind, 3> kFailureKindCases{{
    {ErrorPresentation::FailureKind::setup, u"setup"},
    {ErrorPresentation::FailureKind::network, u"network"},
    {ErrorPresentation::FailureKind::aiService, u"aiService"},
}};
constexpr const auto &enumCases(ErrorPresentation::FailureKind) { return kFailureKindCases; }

} // namespace quill
