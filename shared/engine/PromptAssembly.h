#pragma once

#include "platform/locale/TextPicker.h"
#include "shared/engine/PolishOutputValidator.h"
#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/resources/lexicon/LexiconPackStore.h"
#include "shared/settings/AISettings.h"

#include <QList>
#include <QString>

#include <optional>

namespace quill {

// The system prompts of the three text actions. Nearly all wording comes from
// the configuration document (which the account service may replace at any
// time); these functions choose its texts, add the few fixed ones, join them
// and append the language packs' glossary block. Pure apart from the packs'
// store; none of them fails: a missing document member falls back or is
// skipped. Callers pass the current document, read afresh for each request.

// The glossary block always holds at most this many term and phrase lines,
// whatever the document's lexicon limits say.
inline constexpr qsizetype kGlossaryTermLines = 24;
inline constexpr qsizetype kGlossaryPhraseLines = 8;

// The rule added to the convert prompt when the document has no contract of
// its own.
inline const QString kProtectedPlaceholderRule =
    QStringLiteral("Copy every [[QUILLVANE_PROTECTED_*]] token exactly once.");
inline const QString kPolishDisabledPrompt =
    QStringLiteral("Polish is temporarily disabled. Return the input text unchanged.\n");
inline const QString kExplainDisabledPrompt =
    QStringLiteral("Explain is temporarily disabled. Reply with a short apology.\n");

// One convert request (also each piece of the protected-fragment repair):
// the rendered template, the placeholder rule and the glossary block for the
// text that will be sent (`glossaryInput`).
QString convertSystemPrompt(const ConvertConfigDocument &document, const LexiconPackStore &packs,
                            const AISettings &settings, bool hasContext, const QString &glossaryInput);

// The mode of that id, else the first marked default, else the first; none
// for an absent or empty list.
std::optional<ConvertConfigDocument::ActionsConfig::Mode>
selectPolishMode(const std::optional<QList<ConvertConfigDocument::ActionsConfig::Mode>> &modes,
                 const std::optional<QString> &modeId);

QString polishSystemPrompt(const ConvertConfigDocument &document, const LexiconPackStore &packs,
                           const std::optional<QString> &modeId, const QString &glossaryInput);
// The polish prompt followed by the repair section naming `failures`.
QString polishRepairPrompt(const ConvertConfigDocument &document, const LexiconPackStore &packs,
                           const QList<PolishOutputValidator::Failure> &failures,
                           const std::optional<QString> &modeId, const QString &glossaryInput);

// The name of the language an interface-language code ("zh-Hans", "en",
// "zh_Hant", ...) stands for, through the policy's map or the built-in one.
QString languageDisplayName(const QString &code,
                            const std::optional<ConvertConfigDocument::ActionsConfig::OutputLanguagePolicy> &policy);

// The interface language explain answers in, as `explainSystemPrompt` takes it.
inline constexpr BilingualText kExplainInterfaceLanguage{u"zh-Hans", u"en"};

// `interfaceLanguage` is "zh-Hans" or "en" (kExplainInterfaceLanguage).
QString explainSystemPrompt(const ConvertConfigDocument &document, const LexiconPackStore &packs,
                            const QString &interfaceLanguage, const std::optional<QString> &modeId,
                            const QString &glossaryInput);

} // namespace quill
