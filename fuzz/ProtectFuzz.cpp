// The protection pipeline on any text: protect (with a second text of the
// same prompt when the input holds a zero byte), cut, join, restore and check
// the request text against itself. The oracle is the round-trip property; a
// text whose detection runs out of its limits is refused, never sent.
#include "fuzz/support/FuzzInput.h"
#include "shared/engine/ConversionOutputValidator.h"
#include "shared/engine/PolishOutputValidator.h"
#include "shared/engine/ProtectedConversionText.h"
#include "tests/support/engine/ProtectionOracle.h"

#include <cstdint>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [text, other] = fuzz::twoTexts(data, size);
    if (const auto fault = test::protectionFault(text, other))
        fuzz::fail(QStringLiteral("protect"), *fault);

    // The second text as a model's answer: the checks and restore must
    // simply cope with whatever comes back.
    if (const auto protectedText = ProtectedConversionText::make(text)) {
        (void)ConversionOutputValidator::validate(protectedText->requestText, other, {InputLanguage::chinese}, {});
        (void)PolishOutputValidator::validate(protectedText->requestText, other);
        (void)protectedText->restore(other);
        (void)protectedText->reassemble(other.split(u'\n'));
    }
    return 0;
}
