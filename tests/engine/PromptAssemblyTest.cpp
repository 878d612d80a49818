/*
 * Compares the assembled system prompts for convert, polish, polish repair and explain with
 * strings built from the document's own templates. Most of the prompts follow one pattern: a base
 * text, then sections set apart by a blank line, then the glossary block if there is one. The
 * fixture supplies a default document, settings and a pack store; a test copies the document
 * before editing it and switches the glossary off where it would get in the way. Mode choice and
 * language names, which feed these prompts, are tested on their own.
 */
#include "shared/engine/PromptAssembly.h"

#include "platform/text/Text.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Actions = ConvertConfigDocument::ActionsConfig;
using Mode = Actions::Mode;
using Failure = PolishOutputValidator::Failure;

// Holds its own separators: the template before it is trimmed of newlines, and these two leave
// exactly one blank line between them.
const QString kRuleLine = QStringLiteral("\n\nCopy every [[QUILLVANE_PROTECTED_*]] token exactly once.\n");
// What the default document adds when no mode id is given. There is no "## Mode:" heading, since
// that comes only with a delta.
const QString kDefaultModeLine =
    QStringLiteral("\n\n## Mode parameters\ntone=neutral; length_policy=keep; domain=general\n");

// Fields other than the id and the default flag stay unset, so a prompt made from such a mode
// shows the fallback values. An unset flag and a false one are kept apart because the tests use
// both.
Mode mode(QString id, std::optional<bool> isDefault = std::nullopt)
{
    Mode m;
    m.id = std::move(id);
    m.isDefault = isDefault;
    return m;
}

// GoogleTest builds a new fixture object for each test, so a glossary switched off or a setting
// changed in one test does not reach the next.
class PromptAssemblyTest : public ::testing::Test {
protected:
    // The brand glossary is the only built-in glossary pack; switching it off
    // leaves no glossary block.
    void disableGlossary()
    {
        suites.sharedSuite()->seed(LexiconPackStore::kDisabledIdsKey,
                                   QStringList{lexicon::kPlatformBrandsPackId});
    }
    QString block(const QString &action, const QString &input)
    {
        // Passes the line limits the expected prompts rely on and asks the same store, so the
        // tests check where the block stands and not its wording.
        return packs.glossaryInjectionBlock(action, input, kGlossaryTermLines, kGlossaryPhraseLines);
    }
    // Document is deduced as const or not, so one helper both reads the fixture's const document
    // and edits a copy. It dereferences actions and polish unchecked: don't call it after
    // actions.reset().
    template<class Document>
    static auto &polish(Document &document)
    {
        return *document.actions->polish;
    }
    template<class Document>
    static auto &explain(Document &document)
    {
        return *document.actions->explain;
    }

    test::FakePreferenceSuites suites;
    test::ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache packCache;
    // Built from the four members above it. Members are constructed in declaration order, so this
    // one must stay below them.
    LexiconPackStore packs{suites, clock, packCache, configCache};
    const ConvertConfigDocument document = ConvertConfigStore::defaultDocument();
    AISettings settings;
};

TEST_F(PromptAssemblyTest, ConvertPromptIsTemplateRuleAndGlossary)
{
    const QString rendered = document.renderConvertTemplate({"english", "chinese"}, "chinese", "natural", true);
    const QString glossary = block("convert", "ChatGPT nihao");
    // With an empty block the comparison below would say nothing about the glossary.
    ASSERT_FALSE(glossary.isEmpty());
    EXPECT_EQ(convertSystemPrompt(document, packs, settings, true, "ChatGPT nihao"),
              text::trimmingNewlines(rendered) + kRuleLine + u'\n' + glossary);

    // The same store has already produced a glossary here, so the changed preference has to take
    // effect on a store in use.
    disableGlossary();
    EXPECT_EQ(convertSystemPrompt(document, packs, settings, true, "ChatGPT nihao"),
              text::trimmingNewlines(rendered) + kRuleLine);
}

TEST_F(PromptAssemblyTest, ConvertPromptRendersNormalisedLanguagesVariantAndContext)
{
    disableGlossary();
    // Japanese is listed twice and before English; the expected render names each language once,
    // English first.
    settings.enabledLanguages = {InputLanguage::japanese, InputLanguage::english, InputLanguage::japanese};
    settings.primaryLanguage = InputLanguage::japanese;
    settings.japaneseOutputStyle = JapaneseOutputStyle::kana;
    // The template itself is rendered differently with and without context, so both flags are
    // compared with their own render.
    for (bool hasContext : {false, true}) {
        const QString rendered =
            document.renderConvertTemplate({"english", "japanese"}, "japanese", "kana", hasContext);
        EXPECT_EQ(convertSystemPrompt(document, packs, settings, hasContext, "x"),
                  text::trimmingNewlines(rendered) + kRuleLine);
    }
}

// The contract loses its outer line breaks, "\r\n" and U+2028 included, and is then set between a
// blank line and one newline. If nothing is left, the rendered template comes back untouched, with
// its own trailing newlines still on it.
TEST_F(PromptAssemblyTest, ContractOfTheDocumentReplacesTheRuleAndABlankOneAddsNothing)
{
    disableGlossary();
    const QString rendered = document.renderConvertTemplate({"english", "chinese"}, "chinese", "natural", false);
    const struct {
        QString contract;
        QString expected;
    } cases[] = {
        {"\nKeep tokens.\r\n", text::trimmingNewlines(rendered) + "\n\nKeep tokens.\n"},
        {"", rendered},
        {"\n\r\n\u2028", rendered},
        // Only line breaks are trimmed: spaces make a rule.
        {"  ", text::trimmingNewlines(rendered) + "\n\n  \n"},
    };
    for (const auto &c : cases) {
        // A new copy for each row keeps one row's contract out of the next.
        ConvertConfigDocument withContract = document;
        withContract.protectedPlaceholderContract = c.contract;
        EXPECT_EQ(convertSystemPrompt(withContract, packs, settings, false, "x"), c.expected)
            << c.contract.toStdString();
    }
}

// The order of choice is an exact id, then the first mode marked default, then the first in the
// list. For "C" in the marked list, "c" does not match, "a" is marked false, so "b" is taken
// although "c" is marked too. Nothing is chosen only when the list is absent or empty.
TEST_F(PromptAssemblyTest, ModeChoice)
{
    using Modes = std::optional<QList<Mode>>;
    const QList<Mode> marked{mode("a", false), mode("b", true), mode("c", true)};
    const QList<Mode> unmarked{mode("a"), mode("b", false)};
    const struct {
        const char *name;
        Modes modes;
        std::optional<QString> id;
        std::optional<QString> expected;
    } cases[] = {
        {"absent list", std::nullopt, "a", std::nullopt},
        {"empty list", QList<Mode>{}, "a", std::nullopt},
        {"id wins over default", marked, "c", "c"},
        {"no id: first default", marked, std::nullopt, "b"},
        {"unknown id: first default", marked, "zz", "b"},
        {"ids are case-sensitive", marked, "C", "b"},
        {"no default: first", unmarked, std::nullopt, "a"},
    };
    for (const auto &c : cases) {
        const std::optional<Mode> chosen = selectPolishMode(c.modes, c.id);
        // Both sides are optionals, so a row that expects no mode fails if one is chosen.
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST_F(PromptAssemblyTest, PolishPromptWithTheDefaultDocument)
{
    disableGlossary();
    // The expected base is trimmed just as the prompt's is; otherwise newlines at the template's
    // end would widen the gap before the mode section.
    const QString base = text::trimmingNewlines(*polish(document).systemTemplate);
    EXPECT_EQ(polishSystemPrompt(document, packs, std::nullopt, "x"), base + kDefaultModeLine);

    // Naming a mode with a delta adds two sections: the heading with the id and the delta, then
    // the parameters of that mode.
    const QString delta = QStringLiteral(
        "Prefer clear bullet-friendly phrasing while preserving line breaks and list markers.");
    EXPECT_EQ(polishSystemPrompt(document, packs, QStringLiteral("meeting_notes"), "x"),
              base + "\n\n## Mode: meeting_notes\n" + delta +
                  "\n\n## Mode parameters\ntone=neutral; length_policy=slightly_tighten; domain=doc\n");
}

TEST_F(PromptAssemblyTest, PolishPromptAppendsTheGlossaryAfterTheMode)
{
    const QString glossary = block("polish", "x");
    // An empty block fails here too, so the check below cannot pass on the mode line alone. That
    // line ends in a newline, and the one added after it makes the blank line before the glossary.
    ASSERT_TRUE(glossary.endsWith(u'\n'));
    const QString prompt = polishSystemPrompt(document, packs, std::nullopt, "x");
    EXPECT_TRUE(prompt.endsWith(kDefaultModeLine + u'\n' + glossary));
}

TEST_F(PromptAssemblyTest, PolishSettingsOfTheDocument)
{
    disableGlossary();
    // Applies one edit to a new copy of the default document and renders it without a mode id, so
    // the expectations below don't build on each other.
    const auto edited = [this](auto edit) {
        ConvertConfigDocument d = document;
        edit(d);
        return polishSystemPrompt(d, packs, std::nullopt, "x");
    };
    const QString disabled = kPolishDisabledPrompt;
    // The comparisons below have the constant on both sides and would accept any wording; this one
    // notices a change in its length.
    EXPECT_EQ(disabled.size(), 65);

    EXPECT_EQ(edited([](ConvertConfigDocument &d) { d.actions->killSwitches->polish = true; }), disabled)
        << "the kill switch wins over an enabled block";
    EXPECT_EQ(edited([](ConvertConfigDocument &d) { polish(d).enabled = false; }), disabled);
    // Another action's switch is on here, while polish has neither a switch value nor an enabled
    // flag. Absent counts as allowed, so only an explicit value turns polish off.
    EXPECT_NE(edited([](ConvertConfigDocument &d) {
                  d.actions->killSwitches = Actions::KillSwitches{std::nullopt, true, std::nullopt};
                  polish(d).enabled = std::nullopt;
              }),
              disabled)
        << "an absent flag never switches polish off";

    // The two trailing newlines become one, so the top-level prompt is trimmed as well. polish(d)
    // would dereference an empty optional after this reset.
    EXPECT_EQ(edited([](ConvertConfigDocument &d) {
                  d.actions.reset();
                  d.polishSystem = "Polish this.\n\n";
              }),
              "Polish this.\n")
        << "without action settings: the top-level prompt and no mode section";

    // Empty and unset differ: the tone set to "" is written as empty, while the unset length
    // policy and domain become "keep" and "general".
    EXPECT_EQ(edited([](ConvertConfigDocument &d) {
                  polish(d).systemTemplate = "T";
                  Mode m = mode("m");
                  m.tone = "";
                  m.systemDelta = "";
                  polish(d).modes = QList<Mode>{m};
              }),
              "T\n\n## Mode parameters\ntone=; length_policy=keep; domain=general\n")
        << "an empty tone is written as it is, an empty delta adds no heading";
}

// The repair prompt is the full polish prompt, trimmed, with a repair section after it. The
// failures are written by their enumerator names, joined with a comma and a space, in the caller's
// order.
TEST_F(PromptAssemblyTest, RepairPromptNamesTheFailuresInTheGivenOrder)
{
    disableGlossary();
    const QList<Failure> failures{Failure::lineBreakMismatch, Failure::protectedTokenMismatch};
    const QString base = polishSystemPrompt(document, packs, std::nullopt, "x");
    EXPECT_EQ(polishRepairPrompt(document, packs, failures, std::nullopt, "x"),
              text::trimmingNewlines(base) +
                  "\n\n## Mandatory repair\nA previous draft failed local validation: lineBreakMismatch, "
                  "protectedTokenMismatch. Polish the original input again. Keep every protected placeholder in "
                  "its original order, line, and whitespace boundary. Preserve Markdown prefixes, numbers, "
                  "versions, clear technical English, and the original language mix. Return the polished text "
                  "only.\n");

    // Without a repair template in the polish block, the top-level repair prefix is used, and both
    // placeholders in it are filled.
    ConvertConfigDocument withoutTemplate = document;
    polish(withoutTemplate).repairTemplate.reset();
    withoutTemplate.polishRepairPrefix = "Fix {{failures}} now; {{failures}}.\n";
    EXPECT_EQ(polishRepairPrompt(withoutTemplate, packs, {Failure::empty}, std::nullopt, "x"),
              text::trimmingNewlines(base) + "\n\n## Mandatory repair\nFix empty now; empty.\n");

    // Switching polish off replaces only the base; the repair section still follows the disabled
    // text.
    ConvertConfigDocument switchedOff = document;
    switchedOff.actions->killSwitches->polish = true;
    EXPECT_TRUE(polishRepairPrompt(switchedOff, packs, failures, std::nullopt, "x")
                    .startsWith(text::trimmingNewlines(kPolishDisabledPrompt) + "\n\n## Mandatory repair\n"));
}

// The full code is looked up first, then the part before the first separator, then the fallback.
// With the document's policy "zh-Hant" has its own entry, but "zh_Hant_TW" has none and goes
// straight to "zh", not by way of "zh-Hant". Without a policy the built-in map and "English"
// serve, also for an empty code or a bare hyphen.
TEST_F(PromptAssemblyTest, LanguageDisplayNames)
{
    const auto policy = explain(document).outputLanguagePolicy;
    // Each of these two policies sets one field only, to show that a missing map and a missing
    // fallback are made up for separately.
    Actions::OutputLanguagePolicy mapOnly;
    mapOnly.map = QMap<QString, QString>{{"fr", "French"}};
    Actions::OutputLanguagePolicy fallbackOnly;
    fallbackOnly.fallback = "Klingon";
    const struct {
        QString code;
        std::optional<Actions::OutputLanguagePolicy> policy;
        QString expected;
    } cases[] = {
        {"zh_Hans", std::nullopt, "Simplified Chinese"},
        {"zh-Hant", std::nullopt, "Simplified Chinese"},
        {"fr", std::nullopt, "English"},
        {"", std::nullopt, "English"},
        {"-", std::nullopt, "English"},
        {"zh-Hant", policy, "Traditional Chinese"},
        {"zh_Hant_TW", policy, "Simplified Chinese"},
        {"ja", policy, "Japanese"},
        {"fr-CA", mapOnly, "French"},
        {"de", mapOnly, "English"},
        // A policy without a map uses the built-in one, and its own fallback.
        {"zh", fallbackOnly, "Simplified Chinese"},
        {"de", fallbackOnly, "Klingon"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(languageDisplayName(c.code, c.policy), c.expected) << c.code.toStdString();
}

// Values come from the chosen mode and, where it leaves them unset, from built-in ones. The line
// count stands in the template twice to show that repeats are filled too.
TEST_F(PromptAssemblyTest, ExplainTemplateIsFilledFromTheChosenMode)
{
    disableGlossary();
    ConvertConfigDocument d = document;
    explain(d).systemTemplate = "In {{output_language}}: {{max_lines}}/{{max_chars}} {{style}} "
                                "{{answer_questions}} {{max_lines}}\n\n";
    EXPECT_EQ(explainSystemPrompt(d, packs, "zh-Hans", std::nullopt, "x"),
              "In Simplified Chinese: 3/120 concise yes 3\n");
    EXPECT_EQ(explainSystemPrompt(d, packs, "en", QStringLiteral("teach"), "x"), "In English: 5/220 pedagogical yes 5\n");

    // An empty mode list still gives 3 lines, 120 characters, "concise" and "yes", here from the
    // built-in values.
    explain(d).modes = QList<Mode>{};
    EXPECT_EQ(explainSystemPrompt(d, packs, "en", std::nullopt, "x"), "In English: 3/120 concise yes 3\n");

    // Only the answer flag is set, so "no" replaces "yes" and the other values stay.
    Mode quiet = mode("quiet");
    quiet.answerQuestions = false;
    explain(d).modes = QList<Mode>{quiet};
    EXPECT_EQ(explainSystemPrompt(d, packs, "en", std::nullopt, "x"), "In English: 3/120 concise no 3\n");
}

// The two sentences come from the default template and show the language name and the mode's
// numbers in place; the block must close the prompt after one blank line.
TEST_F(PromptAssemblyTest, ExplainWithTheDefaultDocumentCarriesTheGlossary)
{
    const QString prompt = explainSystemPrompt(document, packs, "zh-Hans", std::nullopt, "x");
    EXPECT_TRUE(prompt.contains("1. Write the explanation in Simplified Chinese."));
    EXPECT_TRUE(prompt.contains("at most 3 short lines (about 120 characters)"));
    EXPECT_TRUE(prompt.endsWith("\n\n" + block("explain", "x")));
}

// An empty template counts as none. The plain prompt is then returned with both trailing newlines,
// unlike the assembled prompts, which end in one. Its Chinese or English text is picked by the
// language's display name.
TEST_F(PromptAssemblyTest, ExplainFallsBackToThePlainPromptsAsStored)
{
    ConvertConfigDocument d = document;
    explain(d).systemTemplate = "";
    d.explainSystem = {"中文说明\n\n", "English explanation\n\n"};
    EXPECT_EQ(explainSystemPrompt(d, packs, "zh-Hans", std::nullopt, "x"), "中文说明\n\n");
    EXPECT_EQ(explainSystemPrompt(d, packs, "en", std::nullopt, "x"), "English explanation\n\n");
    // The policy's names decide: "Traditional Chinese" is Chinese too.
    EXPECT_EQ(explainSystemPrompt(d, packs, "zh-Hant", std::nullopt, "x"), "中文说明\n\n");

    // Without action settings there is no policy, so the built-in names decide.
    d.actions.reset();
    EXPECT_EQ(explainSystemPrompt(d, packs, "zh_Hans", std::nullopt, "x"), "中文说明\n\n");
    EXPECT_EQ(explainSystemPrompt(d, packs, "ja", std::nullopt, "x"), "English explanation\n\n");
}

TEST_F(PromptAssemblyTest, ExplainSwitchedOff)
{
    const QString disabled = kExplainDisabledPrompt;
    EXPECT_EQ(disabled.size(), 61);
    ConvertConfigDocument killed = document;
    killed.actions->killSwitches->explain = true;
    EXPECT_EQ(explainSystemPrompt(killed, packs, "en", std::nullopt, "x"), disabled);
    ConvertConfigDocument off = document;
    explain(off).enabled = false;
    // With the template empty as well, the plain prompt would be next in line; the disabled text
    // shows that the enabled flag is looked at first.
    explain(off).systemTemplate = "";
    EXPECT_EQ(explainSystemPrompt(off, packs, "en", std::nullopt, "x"), disabled);
}

} // namespace
} // namespace quill
