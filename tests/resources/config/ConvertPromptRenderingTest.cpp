/*
 * Checks the exact text a ConvertConfigDocument gives for a user message and for a system prompt,
 * down to single line feeds. Most tests run on a small hand-built document whose values are short
 * markers, so one wrong join or trim shows up in the expected string. The steps that rendering
 * builds on, normalising ids and picking a prompt set, have their own case tables, so a failure
 * there explains a failure in the rendering tests. The last test renders the default document in
 * full. Each test builds its own document, so edits made in one never reach another.
 */
#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/resources/config/ConvertConfigStore.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Doc = ConvertConfigDocument;

// Both optionals matter to the lookup: without a map the plain set id is used, and with neither
// the language has no prompt set at all. An absent map is not the same as an empty one.
Doc::Language row(const QString &id, const QString &promptName, std::optional<QString> promptSet,
                  std::optional<QMap<QString, QString>> byVariant = std::nullopt)
{
    Doc::Language l;
    l.id = id;
    l.promptName = promptName;
    l.promptSet = std::move(promptSet);
    l.promptSetByVariant = std::move(byVariant);
    return l;
}

// A small document whose template shows every placeholder on one line, so a
// whole rendering fits in one expected string.
Doc fixture()
{
    // Starting from the fallback document keeps usable values in the fields that are not
    // overwritten below.
    Doc d = ConvertConfigStore::minimalFallbackDocument();
    d.languages = {
        row("english", "En", std::nullopt),
        row("chinese", "Zh", "zh"),
        row("japanese", "Ja", "ignored", QMap<QString, QString>{{"natural", "ja-n"}, {"kana", "ja-k"}}),
        row("greek", "El", "el-missing"),
    };
    // The keys differ from the ids inside the sets on purpose: languages refer to "zh", while the
    // rendered list prints "zh-set". "ignored" and "el-missing" have no entry here, so a language
    // resolving to either adds no rules or examples.
    d.promptSets = {
        {"zh", {"zh-set", "chinese", "\nZH RULES\n", "Input: a\nOutput: b\n"}},
        {"ja-n", {"ja-natural", "japanese", "JA NATURAL\n", "JA EX N\n"}},
        {"ja-k", {"ja-kana", "japanese", "JA KANA\n", "JA EX K\n"}},
    };
    // The uneven line feeds around these values test trimming: "\nBASE RULES\n\n" has to come out
    // as "BASE RULES".
    d.englishBase = {"english-base", "\nBASE RULES\n\n", "BASE EX\n"};
    d.sharedInvariants = "INV\n";
    d.contextContract = "\nCONTRACT\n";
    // The outer line feeds test the trimming of the finished text, and {{unknown}} tests that a
    // placeholder with no value stays as written.
    d.convertTemplate = "\n[L]{{language_list}}[S]{{prompt_set_list}}[B]{{english_base_rules}}[I]{{shared_invariants}}"
                        "[M]{{modules}}[E]{{examples}}[C]{{context_contract}}[U]{{unknown}}\n\n";
    // The two trailing line feeds show that a compact text skips the trimming done on the template
    // path.
    d.compactProfiles.chineseEnglish = {{"chinese", {"english", "chinese"}}, "COMPACT", "COMPACT CTX\n\n"};
    return d;
}

// A context that is absent, empty or only whitespace leaves the text bare; otherwise both parts
// are wrapped in tags, context first.
TEST(ConvertPromptRendering, UserMessage)
{
    const Doc doc = ConvertConfigStore::defaultDocument();
    struct Case {
        const char *name;
        std::optional<QString> context;
        QString expected;
    };
    // U+2028, the Unicode line separator, counts as whitespace too, so the third context is blank.
    // The blank check must not alter the value: " A " keeps both spaces inside the tags.
    const Case cases[] = {
        {"no context", std::nullopt, "ni hao"},
        {"empty context", QString(), "ni hao"},
        {"blank context", QStringLiteral(" \n\t\u2028 "), "ni hao"},
        {"context kept untrimmed", QStringLiteral(" A "),
         "<quillvane_context>\n A \n</quillvane_context>\n<quillvane_target>\nni hao\n</quillvane_target>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc.userMessage("ni hao", c.context), c.expected);
    }
}

// Ids are trimmed and lower-cased, empty ones and repeats are dropped, and english is put first
// even when it was not given.
TEST(ConvertPromptRendering, NormalizedLanguageIds)
{
    struct Case {
        QStringList given;
        QStringList expected;
    };
    // In the third case "English" moves from second place to the front, the later "japanese" is
    // dropped, and the rest keep the order of their first appearance. The last case shows that
    // lower-casing reaches beyond ASCII.
    const Case cases[] = {
        {{}, {"english"}},
        {{"english", " Chinese\n", "CHINESE", "", "  ", "chinese"}, {"english", "chinese"}},
        {{"japanese", "English", "chinese", "japanese"}, {"english", "japanese", "chinese"}},
        {{"\u00C9LLINIKA"}, {"english", "\u00E9llinika"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.join(u'|').toStdString());
        EXPECT_EQ(Doc::normalizedLanguageIds(c.given), c.expected);
    }
}

// A variant map, once present, decides alone: first the requested variant, then natural, then an
// entry it does have. The plain set id counts only when there is no map.
TEST(ConvertPromptRendering, PromptSetId)
{
    Doc doc = fixture();
    doc.languages.append(row("arabic", "Ar", "ar", QMap<QString, QString>{}));
    // "hi-x" is not a key in promptSets, yet it is returned: the lookup yields an id without
    // checking that the set exists.
    doc.languages.append(row("hindi", "Hi", std::nullopt, QMap<QString, QString>{{"other", "hi-x"}}));
    doc.languages.append(row("chinese", "Second row", "never"));
    struct Case {
        QString language, variant;
        std::optional<QString> expected;
    };
    // Chinese has no map, so asking for kana still gives "zh". Japanese never yields "ignored",
    // because its map takes precedence.
    const Case cases[] = {
        {"english", "natural", std::nullopt},
        {"chinese", "kana", QStringLiteral("zh")}, // the first row with the id
        {"japanese", "natural", QStringLiteral("ja-n")},
        {"japanese", "kana", QStringLiteral("ja-k")},
        {"japanese", "romaji", QStringLiteral("ja-n")}, // falls back to natural
        {"hindi", "kana", QStringLiteral("hi-x")},      // neither: the map's own entry
        {"arabic", "natural", std::nullopt},            // empty map wins over prompt_set
        {"Chinese", "natural", std::nullopt},           // ids compare exactly
        {"korean", "natural", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.language + "/" + c.variant).toStdString());
        EXPECT_EQ(doc.promptSetId(c.language, c.variant), c.expected);
    }
}

TEST(ConvertPromptRendering, TemplateFillsEveryPlaceholder)
{
    const Doc doc = fixture();
    struct Case {
        const char *name;
        QStringList ids;
        QString primary, variant;
        bool hasContext;
        QString expected;
    };
    // In the first case the ids become english, chinese, japanese. English supplies [B] and the
    // first example block but no entry in [M], and blocks are joined by one blank line. Without
    // context the contract still leaves a single line feed after [C]. In the third case korean has
    // no row, so its id is printed in place of a prompt name.
    const Case cases[] = {
        {"three languages, kana, no context",
         {"chinese", "japanese"}, "chinese", "kana", false,
         "[L]- [ENABLED] En\n- [PRIMARY] Zh\n- [ENABLED] Ja[S]- english-base\n- zh-set\n- ja-kana"
         "[B]BASE RULES[I]INV[M]ZH RULES\n\nJA KANA[E]BASE EX\n\nInput: a\nOutput: b\n\nJA EX K[C]\n[U]{{unknown}}\n"},
        {"with context",
         {"chinese", "japanese"}, "japanese", "natural", true,
         "[L]- [ENABLED] En\n- [ENABLED] Zh\n- [PRIMARY] Ja[S]- english-base\n- zh-set\n- ja-natural"
         "[B]BASE RULES[I]INV[M]ZH RULES\n\nJA NATURAL[E]BASE EX\n\nInput: a\nOutput: b\n\nJA EX N"
         "[C]\nCONTRACT\n[U]{{unknown}}\n"},
        {"primary not enabled falls back to English; unknown and set-less ids listed only",
         {"korean", "greek", "chinese"}, "japanese", "natural", false,
         "[L]- [PRIMARY] En\n- [ENABLED] korean\n- [ENABLED] El\n- [ENABLED] Zh[S]- english-base\n- zh-set"
         "[B]BASE RULES[I]INV[M]ZH RULES[E]BASE EX\n\nInput: a\nOutput: b[C]\n[U]{{unknown}}\n"},
        {"primary is not normalised",
         {"chinese", "greek"}, "Chinese", "natural", false,
         "[L]- [PRIMARY] En\n- [ENABLED] Zh\n- [ENABLED] El[S]- english-base\n- zh-set"
         "[B]BASE RULES[I]INV[M]ZH RULES[E]BASE EX\n\nInput: a\nOutput: b[C]\n[U]{{unknown}}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc.renderConvertTemplate(c.ids, c.primary, c.variant, c.hasContext), c.expected);
    }
}

// The profile is matched on the normalised ids and the primary language; when both fit, its text
// replaces the whole template.
TEST(ConvertPromptRendering, CompactProfileReturnsItsTextUnchanged)
{
    Doc doc = fixture();
    // "chinese" alone normalises to english + chinese.
    EXPECT_EQ(doc.renderConvertTemplate({"chinese"}, "chinese", "natural", false), "COMPACT");
    EXPECT_EQ(doc.renderConvertTemplate({" English", "chinese"}, "chinese", "natural", true), "COMPACT CTX\n\n");
    // One id more, or another primary: the template path.
    EXPECT_NE(doc.renderConvertTemplate({"chinese", "japanese"}, "chinese", "natural", false), "COMPACT");
    // The ids still normalise to english and chinese, so only the primary rules the profile out.
    EXPECT_NE(doc.renderConvertTemplate({"chinese"}, "english", "natural", false), "COMPACT");

    // Order and repeats in enabled_exactly do not matter, only count and presence.
    doc.compactProfiles.chineseEnglish.when.enabledExactly = {"english", "english"};
    // Two entries match the count of two enabled ids, and english is present both times, so the
    // profile applies although chinese is not named.
    EXPECT_EQ(doc.renderConvertTemplate({"chinese"}, "chinese", "natural", false), "COMPACT");
    doc.compactProfiles.chineseEnglish.when.enabledExactly = {"chinese", "english"};
    EXPECT_EQ(doc.renderConvertTemplate({"chinese"}, "chinese", "natural", false), "COMPACT");
}

// A placeholder text inside a substituted value is copied as written, and a
// template without placeholders comes back newline-trimmed with one line feed.
TEST(ConvertPromptRendering, SubstitutedValuesAreNotScannedAgain)
{
    Doc doc = fixture();
    doc.promptSets["zh"].rules = "uses {{examples}} and {{modules}}";
    // Greek is there to avoid the compact profile: chinese alone would normalise to the matching
    // pair. It adds no rules, so [E] directly follows the Chinese text.
    const QString rendered = doc.renderConvertTemplate({"chinese", "greek"}, "chinese", "natural", false);
    EXPECT_TRUE(rendered.contains("[M]uses {{examples}} and {{modules}}[E]")) << rendered.toStdString();

    const Doc fallback = ConvertConfigStore::minimalFallbackDocument();
    // Context is requested in each pass, yet no contract is added, since it enters only through
    // its placeholder.
    for (const QStringList &ids : {QStringList{}, QStringList{"chinese"}, QStringList{"japanese", "german"}})
        EXPECT_EQ(fallback.renderConvertTemplate(ids, "chinese", "natural", true), "Return converted text only.\n");
}

// The worked example: the default copy with four languages and no context.
TEST(ConvertPromptRendering, DefaultCopyWorkedExample)
{
    const Doc doc = ConvertConfigStore::defaultDocument();
    // The long literals below belong to this version of the default copy, so the test stops here
    // on any other instead of printing a huge mismatch.
    ASSERT_EQ(doc.configVersion, 10);
    const auto set = [&](const char *id) { return doc.promptSets.value(id); };
    // Strips line feeds only; QString::trimmed() would also remove spaces and tabs at the ends and
    // could hide a difference. The argument is a copy, so the document stays as it is.
    const auto trimmed = [](QString s) {
        while (s.startsWith(u'\n'))
            s.remove(0, 1);
        while (s.endsWith(u'\n'))
            s.chop(1);
        return s;
    };

    // Rules and examples of the three language sets are read from the document, so rewording them
    // does not break the test, while changes to the template, invariants or English base do. The
    // three line feeds before "## Output" include the one left by the unused contract.
    const QString expected =
        QStringLiteral("# Configured multilingual IME\n\n## Role\nConvert Latin-keyboard input only within the enabled "
                       "language set below. Return the converted text only. Never explain, translate, or add "
                       "information.\n\n## Enabled languages\n")
        + "- [ENABLED] English (preserve)\n- [PRIMARY] Chinese (Pinyin → Simplified Chinese)\n"
          "- [ENABLED] Japanese (Romaji → Japanese script)\n- [ENABLED] Spanish (restore accents and punctuation)"
        + "\n\nDo not interpret input as a language that is not listed. If evidence within the enabled set is "
          "insufficient, preserve the original text.\n\n## Loaded prompt sets\n"
        + "- english-base\n- chinese-pinyin\n- japanese-romaji-natural\n- spanish-accent-repair"
        + "\n\nOnly the prompt sets listed above are active. Do not apply spelling,\ntransliteration, punctuation, or "
          "examples from any unlisted language.\n\n## English base\n"
        + "English is preservation infrastructure, not a conversion target. Preserve\nclear English grammar and "
          "intentional English tokens exactly. An enabled\ntarget-language rule may change only the spans it "
          "identifies as that language."
        + "\n\n## Shared invariants\n"
        + "1. Preserve clear English grammar, proper nouns, product names, code, URLs, email addresses, and "
          "abbreviations in Latin letters.\n2. The primary language resolves genuinely ambiguous fragments only "
          "after full-sentence grammar is considered.\n3. Preserve the number and position of line breaks. Do not "
          "merge or split lines.\n4. Preserve Markdown markers and hierarchy: headings, lists, quotes, task boxes, "
          "code fences, tables, links, and images.\n5. Preserve leading language labels and bracketed "
          "descriptions; convert only the natural-language content after the label.\n6. Make only the smallest "
          "spelling, punctuation, spacing, accent, or script correction required by an enabled language.\n7. Never "
          "append alternative readings. When uncertain, keep the source fragment unchanged.\n8. Preserve clear "
          "embedded Latin words exactly, including their spelling and capitalization. Do not translate commands "
          "such as finish, merge, debug, login, review, or meeting.\n9. In the writable target, copy every "
          "[[QUILLVANE_*]] placeholder exactly once and in the same position."
        + "\n\n## Enabled language rules\n"
        + trimmed(set("chinese-pinyin").rules) + "\n\n" + trimmed(set("japanese-romaji-natural").rules) + "\n\n"
        + trimmed(set("spanish-accent-repair").rules)
        + "\n\n## Relevant examples\n"
        + "Input: This README is already correct.\nOutput: This README is already correct.\n\n"
        + trimmed(set("chinese-pinyin").examples) + "\n\n" + trimmed(set("japanese-romaji-natural").examples)
        + "\n\n" + trimmed(set("spanish-accent-repair").examples)
        + "\n\n\n## Output\nOutput the converted text only, with the original document structure intact.\n";

    // Four enabled languages keep the compact profile out, and "natural" selects the
    // japanese-romaji-natural set.
    EXPECT_EQ(doc.renderConvertTemplate({"english", "chinese", "japanese", "spanish"}, "chinese", "natural", false),
              expected);

    // With context, the contract sits between the examples and the output
    // section, set off by one line feed on each side.
    const QString withContext =
        doc.renderConvertTemplate({"english", "chinese", "japanese", "spanish"}, "chinese", "natural", true);
    // The fragment runs from the last example to the next heading, so it fixes the joins on both
    // sides of the contract.
    EXPECT_TRUE(withContext.contains(
        trimmed(set("spanish-accent-repair").examples)
        + "\n\n## Context envelope\nThe user message contains a read-only <quillvane_context> section and a "
          "writable\n<quillvane_target> section. Use the context only to resolve the target. Convert\nthe target "
          "only. Output only the converted target, without either section,\nwithout XML markers, and without "
          "copying or rewriting the context.\nContext may resolve ambiguous pronunciation, spelling, script, or "
          "accents.\nLet the configured model interpret that evidence directly. Do not output placeholders "
          "found\ninside the read-only context; preserve only placeholders found inside the\nwritable target.\n\n"
          "## Output\n"));

    // With just English and Chinese, the default copy must return its own compact texts, compared
    // here against the document's fields.
    const auto &compact = doc.compactProfiles.chineseEnglish;
    EXPECT_EQ(doc.renderConvertTemplate({"english", "chinese"}, "chinese", "natural", false),
              compact.systemWithoutContext);
    EXPECT_EQ(doc.renderConvertTemplate({"english", "chinese"}, "chinese", "natural", true), compact.systemWithContext);
}

} // namespace
} // namespace quill
