/*
 * Builds system prompts by choosing texts from the configuration document and joining them as
 * sections, trimming line feeds before each join so that one blank line separates them. Convert
 * renders a template, then adds the placeholder rule and the glossary. Polish checks its switches,
 * picks a template and a mode, and adds the mode sections and the glossary; its repair prompt puts
 * one more section after that whole result. Explain checks its switches, names the answer
 * language, and either returns a stored plain prompt or fills a template.
 */
#include "PromptAssembly.h"

#include "platform/text/Text.h"

#include <QMap>

namespace quill {

namespace {

using Actions = ConvertConfigDocument::ActionsConfig;
using Mode = Actions::Mode;

const QString kConvertAction = QStringLiteral("convert");
const QString kPolishAction = QStringLiteral("polish");
const QString kExplainAction = QStringLiteral("explain");

// `text` with a blank line and the glossary block for `action` appended, or
// unchanged when the packs supply no block. The block ends with its own line
// feed.
QString withGlossary(const QString &text, const LexiconPackStore &packs, const QString &action,
                     const QString &glossaryInput)
{
    const QString block = packs.glossaryInjectionBlock(action, glossaryInput, kGlossaryTermLines,
                                                       kGlossaryPhraseLines);
    if (block.isEmpty())
        return text;
    return text::trimmingNewlines(text) + QStringLiteral("\n\n") + block;
}

// The pointer reaches into `document`, so it holds only while the document lives unchanged; it is
// null when either level is absent.
const Actions::PolishAction *polishBlock(const ConvertConfigDocument &document)
{
    return document.actions && document.actions->polish ? &*document.actions->polish : nullptr;
}

const Actions::ExplainAction *explainBlock(const ConvertConfigDocument &document)
{
    return document.actions && document.actions->explain ? &*document.actions->explain : nullptr;
}

// Only a flag that is present and true switches an action off.
bool killed(const ConvertConfigDocument &document, std::optional<bool> Actions::KillSwitches::*flag)
{
    const auto &actions = document.actions;
    return actions && actions->killSwitches && ((*actions->killSwitches).*flag).value_or(false);
}

bool isPolishSwitchedOff(const ConvertConfigDocument &document)
{
    const Actions::PolishAction *polish = polishBlock(document);
    // Either switch is enough; a document without a polish block leaves polish on unless the kill
    // switch is set.
    return killed(document, &Actions::KillSwitches::polish) || (polish && polish->enabled == false);
}

bool isExplainSwitchedOff(const ConvertConfigDocument &document)
{
    const Actions::ExplainAction *explain = explainBlock(document);
    return killed(document, &Actions::KillSwitches::explain) || (explain && explain->enabled == false);
}

// The mode's own instructions and its parameter line; only an absent
// parameter takes its default, an empty one is written as it is.
QString withPolishMode(QString prompt, const Mode &mode)
{
    // An absent or empty delta drops the heading too, while the parameter line below is written
    // for every mode. With all three parameters absent it reads "tone=neutral; length_policy=keep;
    // domain=general".
    if (mode.systemDelta && !mode.systemDelta->isEmpty()) {
        prompt = text::trimmingNewlines(prompt) + QStringLiteral("\n\n## Mode: ") + mode.id + u'\n' +
                 *mode.systemDelta;
    }
    return text::trimmingNewlines(prompt) + QStringLiteral("\n\n## Mode parameters\ntone=") +
           mode.tone.value_or(QStringLiteral("neutral")) + QStringLiteral("; length_policy=") +
           mode.lengthPolicy.value_or(QStringLiteral("keep")) + QStringLiteral("; domain=") +
           mode.domain.value_or(QStringLiteral("general")) + u'\n';
}

QString fillExplainTemplate(QString prompt, const std::optional<Mode> &mode, const QString &language)
{
    // Without a mode, or with one that leaves a limit out, the limits are 3 lines and 120
    // characters.
    const QString maxLines = QString::number(mode && mode->maxLines ? *mode->maxLines : 3);
    const QString maxChars = QString::number(mode && mode->maxChars ? *mode->maxChars : 120);
    const QString style = mode && mode->style ? *mode->style : QStringLiteral("concise");
    const QString answerQuestions =
        mode && mode->answerQuestions == false ? QStringLiteral("no") : QStringLiteral("yes");
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("{{output_language}}"), language}, {QStringLiteral("{{max_lines}}"), maxLines},
        {QStringLiteral("{{max_chars}}"), maxChars},       {QStringLiteral("{{style}}"), style},
        {QStringLiteral("{{answer_questions}}"), answerQuestions},
    };
    // Replacements run in table order over the whole prompt, so a placeholder inside an inserted
    // value is filled if its turn comes later. A placeholder that is not in the table stays in the
    // text.
    for (const auto &[placeholder, value] : values)
        prompt.replace(placeholder, value);
    return prompt;
}

} // namespace

QString convertSystemPrompt(const ConvertConfigDocument &document, const LexiconPackStore &packs,
                            const AISettings &settings, bool hasContext, const QString &glossaryInput)
{
    // The Japanese variant's raw values are the renderer's words, "natural" and "kana".
    const QString rendered = document.renderConvertTemplate(enabledLanguageIds(settings.enabledLanguages),
                                                            rawValue(settings.primaryLanguage),
                                                            rawValue(settings.japaneseOutputStyle), hasContext);

    // An absent contract takes the built-in rule, but a stored empty one, or one of line feeds
    // alone, leaves the rule empty and adds no section.
    const QString rule =
        text::trimmingNewlines(document.protectedPlaceholderContract.value_or(kProtectedPlaceholderRule));
    const QString prompt =
        rule.isEmpty() ? rendered : text::trimmingNewlines(rendered) + QStringLiteral("\n\n") + rule + u'\n';
    return withGlossary(prompt, packs, kConvertAction, glossaryInput);
}

std::optional<Mode> selectPolishMode(const std::optional<QList<Mode>> &modes, const std::optional<QString> &modeId)
{
    if (!modes || modes->isEmpty())
        return std::nullopt;
    // An id that matches no mode falls through to the default search, as an absent id does. For
    // modes "a" and "b" with "b" marked default, the id "x" gives "b".
    if (modeId) {
        for (const Mode &mode : *modes) {
            if (mode.id == *modeId)
                return mode;
        }
    }
    for (const Mode &mode : *modes) {
        if (mode.isDefault.value_or(false))
            return mode;
    }
    return modes->first();
}

QString polishSystemPrompt(const ConvertConfigDocument &document, const LexiconPackStore &packs,
                           const std::optional<QString> &modeId, const QString &glossaryInput)
{
    if (isPolishSwitchedOff(document))
        return kPolishDisabledPrompt;
    const Actions::PolishAction *polish = polishBlock(document);
    // A stored template counts even when it is empty, unlike in explain, where an empty one is
    // treated as absent.
    QString prompt = polish && polish->systemTemplate ? *polish->systemTemplate : document.polishSystem;
    if (const std::optional<Mode> mode = selectPolishMode(polish ? polish->modes : std::nullopt, modeId))
        prompt = withPolishMode(prompt, *mode);
    prompt = withGlossary(prompt, packs, kPolishAction, glossaryInput);
    // Trimmed again because a glossary block brings its own line feed; the prompt ends in exactly
    // one with or without it.
    return text::trimmingNewlines(prompt) + u'\n';
}

QString polishRepairPrompt(const ConvertConfigDocument &document, const LexiconPackStore &packs,
                           const QList<PolishOutputValidator::Failure> &failures,
                           const std::optional<QString> &modeId, const QString &glossaryInput)
{
    const QString base = polishSystemPrompt(document, packs, modeId, glossaryInput);
    QStringList names;
    for (PolishOutputValidator::Failure failure : failures)
        names.append(rawValue(failure));

    const Actions::PolishAction *polish = polishBlock(document);
    QString repair = polish && polish->repairTemplate
                         ? *polish->repairTemplate
                         : QStringLiteral("## Mandatory repair\n") + document.polishRepairPrefix;
    // Applies to the document's template and the built-in form alike; two failures read
    // "informationAnchorMismatch, lineBreakMismatch". A text without the placeholder names none.
    repair.replace(QStringLiteral("{{failures}}"), names.join(QStringLiteral(", ")));
    return text::trimmingNewlines(base) + QStringLiteral("\n\n") + text::trimmingNewlines(repair) + u'\n';
}

QString languageDisplayName(const QString &code, const std::optional<Actions::OutputLanguagePolicy> &policy)
{
    static const QMap<QString, QString> builtInMap{
        {QStringLiteral("zh"), QStringLiteral("Simplified Chinese")},
        {QStringLiteral("zh-Hans"), QStringLiteral("Simplified Chinese")},
        {QStringLiteral("en"), QStringLiteral("English")},
    };
    const QString tag = QString(code).replace(u'_', u'-');
    // A policy map replaces the built-in one whole; the two are not merged.
    const QMap<QString, QString> &map = policy && policy->map ? *policy->map : builtInMap;
    if (const auto whole = map.constFind(tag); whole != map.constEnd())
        return *whole;

    // The first non-empty piece stands for the language: "zh-Hant" misses the built-in map, then
    // "zh" gives "Simplified Chinese". A code with no such piece, such as "" or "_", is looked up
    // as "en".
    QString prefix = QStringLiteral("en");
    for (const QString &piece : tag.split(u'-')) {
        if (!piece.isEmpty()) {
            prefix = piece;
            break;
        }
    }
    if (const auto byPrefix = map.constFind(prefix); byPrefix != map.constEnd())
        return *byPrefix;
    return policy && policy->fallback ? *policy->fallback : QStringLiteral("English");
}

QString explainSystemPrompt(const ConvertConfigDocument &document, const LexiconPackStore &packs,
                            const QString &interfaceLanguage, const std::optional<QString> &modeId,
                            const QString &glossaryInput)
{
    if (isExplainSwitchedOff(document))
        return kExplainDisabledPrompt;
    const Actions::ExplainAction *explain = explainBlock(document);
    const auto policy = explain ? explain->outputLanguagePolicy : std::nullopt;
    const QString language = languageDisplayName(interfaceLanguage, policy);

    // An empty template counts as absent. The plain prompts get no mode values and no glossary
    // block.
    if (!explain || !explain->systemTemplate || explain->systemTemplate->isEmpty()) {
        // The document's plain prompts are used exactly as stored.
        return language.contains(QStringLiteral("chinese"), Qt::CaseInsensitive) ? document.explainSystem.zh
                                                                                  : document.explainSystem.en;
    }
    // Explain shares polish's mode choice; with no mode list the template is still filled, from
    // the defaults.
    QString prompt = fillExplainTemplate(*explain->systemTemplate, selectPolishMode(explain->modes, modeId), language);
    prompt = withGlossary(prompt, packs, kExplainAction, glossaryInput);
    return text::trimmingNewlines(prompt) + u'\n';
}

} // namespace quill
