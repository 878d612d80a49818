/*
 * Checks ConvertConfigDocument in both directions, first on a small hand-built JSON object and
 * then on the default copy compiled into the program. The hand-built tests take the base object,
 * change one or two members by a dotted path, serialise the result and pass the bytes to the real
 * decoder, so a failure can be traced to the changed place. The encoding tests go the other way
 * and check that absent, empty and memory-only members keep their meaning through a round trip.
 * The DefaultCopy tests pin the shipped content itself, so an edit to that content usually needs a
 * matching edit here.
 */
#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/resources/config/ConvertConfigStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace quill {
namespace {

using Doc = ConvertConfigDocument;

// The smallest document that decodes, with one of each nested record so a
// mutation can reach every level.
QJsonObject minimalJson()
{
    const QJsonObject markers{{"context_open", "<c>"}, {"context_close", "</c>"}, {"fuzzy_open", "<f>"},
                              {"fuzzy_close", "</f>"}, {"target_open", "<t>"},    {"target_close", "</t>"}};
    const QJsonObject defaults{{"primary_language", "chinese"},
                               {"enabled_languages", QJsonArray{"english", "chinese"}},
                               {"japanese_output_style", "natural"}};
    const QJsonObject language{{"id", "chinese"},      {"group", "script"},          {"tier", "primary"},
                               {"prompt_name", "Zh"},  {"default_on", true},         {"prompt_set", "zh"}};
    const QJsonObject promptSet{{"id", "zh"}, {"language", "chinese"}, {"rules", "R\n"}, {"examples", "E\n"}};
    const QJsonObject profile{
        {"when", QJsonObject{{"primary", "chinese"}, {"enabled_exactly", QJsonArray{"english", "chinese"}}}},
        {"system_without_context", "A"},
        {"system_with_context", "B"}};
    return QJsonObject{
        {"schema_version", 1},
        {"config_version", 7},
        {"config_id", "test"},
        {"ttl_seconds", 60},
        {"markers", markers},
        {"defaults", defaults},
        {"languages", QJsonArray{language}},
        {"prompt_sets", QJsonObject{{"zh", promptSet}}},
        {"english_base", QJsonObject{{"id", "english-base"}, {"rules", "r"}, {"examples", "e"}}},
        {"shared_invariants", "inv"},
        {"convert_template", "tmpl"},
        {"context_contract", "ctx"},
        {"compact_profiles", QJsonObject{{"chinese_english", profile}}},
        {"polish_system", "polish"},
        {"explain_system", QJsonObject{{"zh", "解释"}, {"en", "explain"}}},
        {"polish_repair_prefix", "repair {{failures}}"},
    };
}

// An optional block, kept out of minimalJson() so that the base can also show its absence. A test
// adds it under "managed_inference" with with(). The default ids name the single node and the
// single model, and the one route joins the two.
QJsonObject managedJson()
{
    return QJsonObject{
        {"default_node_id", "n"},
        {"default_model_id", "m"},
        {"nodes", QJsonArray{QJsonObject{{"id", "n"}, {"display_name", QJsonObject{{"en", "N"}}}}}},
        {"models", QJsonArray{QJsonObject{{"id", "m"}, {"display_name", QJsonObject{{"en", "M"}, {"zh", "M"}}}}}},
        {"routes", QJsonArray{QJsonObject{{"node_id", "n"}, {"model_id", "m"}, {"gateway_alias", "a"}}}},
    };
}

// Sets (or with an undefined value removes) the member at a dotted path;
// "[i]" steps into an array.
void setPath(QJsonValueRef ref, QStringList path, const QJsonValue &value)
{
    // The path must not be empty here, since takeFirst() needs an element. The list is passed by
    // value, so the recursion consumes its own copy and the caller's list stays whole.
    const QString head = path.takeFirst();
    if (head.startsWith(u'[')) {
        // Qt's JSON containers are values, so this is a copy of the array and changes to it do not
        // reach the document until it is assigned back to ref below.
        QJsonArray array = ref.toArray();
        // Strips the two brackets: "[0]" has size 3, so mid(1, 1) gives "0" and the index is 0.
        // The element must already exist, because the array is not grown.
        const int index = head.mid(1, head.size() - 2).toInt();
        if (path.isEmpty())
            array[index] = value;
        else
            setPath(array[index], path, value);
        // Writes the changed copy back. As the recursion unwinds, each level does this for its
        // parent, and that carries a change at the deepest level up to the root; without it the
        // edit would be lost.
        ref = array;
        return;
    }
    // A value that is not an object converts to an empty object, so a path through a missing
    // member creates the objects on the way instead of failing.
    QJsonObject object = ref.toObject();
    if (path.isEmpty()) {
        if (value.isUndefined())
            object.remove(head);
        else
            object.insert(head, value);
    } else {
        // The non-const operator[] inserts a null for a missing key and returns a reference to it,
        // which gives the next level something to assign to.
        setPath(object[head], path, value);
    }
    ref = object;
}

// Returns a changed copy and leaves the argument alone, as the object is taken by value. Calls can
// therefore be nested, or made many times from one shared base, without one case leaking into the
// next.
QJsonObject with(QJsonObject object, const QString &dottedPath, const QJsonValue &value)
{
    // setPath() needs a QJsonValueRef, which exists only for an element inside an array or object,
    // so the root object is wrapped in a one-element array.
    QJsonArray holder{object};
    QStringList path = dottedPath.split(u'.');
    // Splits an index from its name: "languages[0].default_on" first becomes "languages[0]",
    // "default_on" and then "languages", "[0]", "default_on". One index per name is supported,
    // because everything from the first bracket on is moved as a single segment.
    for (qsizetype i = 0; i < path.size(); ++i) {
        // The test is for greater than 0, not for found: the "[0]" segment just inserted is
        // visited next with its bracket at position 0 and must be left as it is.
        if (const qsizetype bracket = path[i].indexOf(u'['); bracket > 0) {
            const QString index = path[i].mid(bracket);
            path[i] = path[i].left(bracket);
            path.insert(i + 1, index);
        }
    }
    setPath(holder[0], path, value);
    return holder[0].toObject();
}

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Goes through serialised text rather than handing over the object, so the parser and the decoder
// are both exercised, as with a received document.
json::Decoded<Doc> decodeObject(const QJsonObject &object)
{
    return Doc::decode(bytes(object));
}

TEST(ConvertConfigDocument, MinimalDocumentDecodesWithOptionalMembersAbsent)
{
    const auto doc = decodeObject(minimalJson());
    // A fatal assertion, because the lines below dereference the result. The message of the decode
    // error tells which member was refused.
    ASSERT_TRUE(doc.has_value()) << doc.error().message().toStdString();
    EXPECT_EQ(doc->configVersion, 7);
    EXPECT_EQ(doc->markers.targetClose, "</t>");
    EXPECT_EQ(doc->defaults.enabledLanguages, QStringList({"english", "chinese"}));
    ASSERT_EQ(doc->languages.size(), 1);
    EXPECT_EQ(doc->languages[0].promptSet, "zh");
    // Members missing from the JSON must come out as empty optionals, not as an empty map or an
    // empty string. Other tests here rely on that difference.
    EXPECT_FALSE(doc->languages[0].promptSetByVariant);
    EXPECT_FALSE(doc->languages[0].displayName);
    EXPECT_FALSE(doc->languages[0].example);
    EXPECT_EQ(doc->promptSets.value("zh").rules, "R\n");
    EXPECT_EQ(doc->compactProfiles.chineseEnglish.when.enabledExactly, QStringList({"english", "chinese"}));
    EXPECT_FALSE(doc->managedInference);
    EXPECT_FALSE(doc->actions);
    EXPECT_FALSE(doc->protectedPlaceholderContract);
}

// One bad member anywhere fails the whole document; the error names where,
// never what.
TEST(ConvertConfigDocument, OneBadMemberFailsTheWholeDocument)
{
    // Put in place of a valid value in several cases below. If an error message quoted the
    // offending value, this text would show up in it and the check at the end of the loop would
    // fail.
    const QString secret = QStringLiteral("sk-secret-value-1234");
    struct Case {
        const char *name;
        QJsonObject json;
        QString expectedPathPrefix;
    };
    const QJsonObject base = minimalJson();
    // The managed cases need a block that minimalJson() lacks, so it is added once here and then
    // damaged in the cases that use it.
    const QJsonObject withManaged = with(base, "managed_inference", managedJson());
    // The expected prefix is the name of the top-level member, even where the damage lies deeper,
    // so the test does not pin how precisely the decoder reports nested places. The fractional
    // case uses 10.5, which must be refused and not rounded to 10 or 11. The path "languages[0]"
    // ends in an index and so replaces the whole row.
    const Case cases[] = {
        {"missing config_id", with(base, "config_id", QJsonValue::Undefined), "config_id"},
        {"null required integer", with(base, "schema_version", QJsonValue::Null), "schema_version"},
        {"fractional integer", with(base, "config_version", 10.5), "config_version"},
        {"integer as text", with(base, "ttl_seconds", secret), "ttl_seconds"},
        {"nested marker missing", with(base, "markers.target_close", QJsonValue::Undefined), "markers"},
        {"language flag as text", with(base, "languages[0].default_on", secret), "languages"},
        {"language prompt set of wrong type", with(base, "languages[0].prompt_set", 3), "languages"},
        {"language row not an object", with(base, "languages[0]", secret), "languages"},
        {"prompt set without rules", with(base, "prompt_sets.zh.rules", QJsonValue::Undefined), "prompt_sets"},
        {"enabled_exactly with a number",
         with(base, "compact_profiles.chinese_english.when.enabled_exactly", QJsonArray{"english", 1}),
         "compact_profiles"},
        {"explain zh missing", with(base, "explain_system.zh", QJsonValue::Undefined), "explain_system"},
        {"managed block without routes", with(withManaged, "managed_inference.routes", QJsonValue::Undefined),
         "managed_inference"},
        {"display name not text", with(withManaged, "managed_inference.models[0].display_name.en", 5),
         "managed_inference"},
        {"mode without id",
         with(base, "actions", QJsonObject{{"polish", QJsonObject{{"modes", QJsonArray{QJsonObject{{"tone", secret}}}}}}}),
         "actions"},
        {"kill switch as text", with(base, "actions", QJsonObject{{"kill_switches", QJsonObject{{"polish", "false"}}}}),
         "actions"},
        {"validator policy value not text",
         with(base, "actions", QJsonObject{{"polish", QJsonObject{{"validator_policy", QJsonObject{{"empty", 1}}}}}}),
         "actions"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = decodeObject(c.json);
        // Must come before error() is used, which is meaningful only after a failure. It is fatal
        // and ends the whole test, so cases after a wrongly accepted one are not run.
        ASSERT_FALSE(doc.has_value());
        const QString message = doc.error().message();
        EXPECT_TRUE(doc.error().path.startsWith(c.expectedPathPrefix)) << message.toStdString();
        // Has force only in the cases that put the secret into the document; where a member is
        // missing, null or a number, there is nothing to leak.
        EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
}

TEST(ConvertConfigDocument, TextThatIsNotOneJsonObjectFails)
{
    // Three different ways to fail: an object cut off before its end, valid JSON whose root is an
    // array, and no text at all.
    for (const QByteArray &text : {QByteArray("{\"schema_version\": 1,"), QByteArray("[]"), QByteArray("")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(Doc::decode(text).has_value());
    }
}

TEST(ConvertConfigDocument, OptionalMembersDecodeAsAbsentPresentOrEmpty)
{
    const QJsonObject base = minimalJson();

    // For an optional member null means the same as absent. A required one differs: null for
    // schema_version is among the failing cases above.
    const auto nullPromptSet = decodeObject(with(base, "languages[0].prompt_set", QJsonValue::Null));
    ASSERT_TRUE(nullPromptSet);
    EXPECT_FALSE(nullPromptSet->languages[0].promptSet);

    const auto nullActions = decodeObject(with(base, "actions", QJsonValue::Null));
    ASSERT_TRUE(nullActions);
    EXPECT_FALSE(nullActions->actions);

    // An empty object is present, not absent. The comparison is against a default ActionsConfig,
    // and an empty optional would not be equal to it.
    const auto emptyActions = decodeObject(with(base, "actions", QJsonObject{}));
    ASSERT_TRUE(emptyActions);
    EXPECT_EQ(emptyActions->actions, Doc::ActionsConfig{});

    // A switch that is given as false must stay distinguishable from one that is not mentioned:
    // the first comes out as false, the other two as nullopt.
    const auto kill = decodeObject(with(base, "actions", QJsonObject{{"kill_switches", QJsonObject{{"polish", false}}}}));
    ASSERT_TRUE(kill);
    EXPECT_EQ(kill->actions->killSwitches, (Doc::ActionsConfig::KillSwitches{false, std::nullopt, std::nullopt}));

    const auto idOnlyMode = decodeObject(
        with(base, "actions", QJsonObject{{"explain", QJsonObject{{"modes", QJsonArray{QJsonObject{{"id", "q"}}}}}}}));
    ASSERT_TRUE(idOnlyMode);
    // Only the id is set, so the comparison also shows that the remaining members of a decoded
    // mode keep their default state. The id itself is required, as the "mode without id" case
    // shows.
    Doc::ActionsConfig::Mode expectedMode;
    expectedMode.id = "q";
    EXPECT_EQ(idOnlyMode->actions->explain->modes, QList<Doc::ActionsConfig::Mode>{expectedMode});

    // Present but empty again: the result must be an empty map and not nullopt.
    const auto emptyVariants = decodeObject(with(base, "languages[0].prompt_set_by_variant", QJsonObject{}));
    ASSERT_TRUE(emptyVariants);
    EXPECT_EQ(emptyVariants->languages[0].promptSetByVariant, (QMap<QString, QString>{}));

    // The decoder ignores this key even when it holds valid text, so the member stays empty. A
    // value for it exists only in memory, where code sets it directly.
    const auto contract = decodeObject(with(base, "protected_placeholder_contract", "copy tokens"));
    ASSERT_TRUE(contract);
    EXPECT_FALSE(contract->protectedPlaceholderContract);

    // Both tables are required members of the base, but they may be empty. The inner with() runs
    // first and the outer one works on its result.
    const auto emptyTables = decodeObject(with(with(base, "languages", QJsonArray{}), "prompt_sets", QJsonObject{}));
    ASSERT_TRUE(emptyTables);
    EXPECT_TRUE(emptyTables->languages.isEmpty());
    EXPECT_TRUE(emptyTables->promptSets.isEmpty());

    const auto unknownKeys = decodeObject(with(with(base, "future_block", QJsonObject{{"x", 1}}), "languages[0].min_config_note", "n"));
    ASSERT_TRUE(unknownKeys);
    // Unknown keys at the top level and inside a language row are skipped without a trace: the
    // result equals the base document decoded without them.
    EXPECT_EQ(*unknownKeys, *decodeObject(base));
}

TEST(ConvertConfigDocument, EncodingLeavesAbsentMembersOutAndRoundTrips)
{
    Doc doc = *decodeObject(minimalJson());
    // From here the document differs from what was decoded in two ways: one optional member is
    // cleared, and one that encoding leaves out is given a value. The checks below look for
    // neither in the output.
    doc.languages[0].promptSet.reset();
    doc.protectedPlaceholderContract = QStringLiteral("never written");

    const QByteArray encoded = doc.encode();
    // A search of the raw text is enough, because no string in this document contains the word. It
    // shows that an absent member is left out rather than written as null.
    EXPECT_FALSE(encoded.contains("null"));
    const QJsonObject object = QJsonDocument::fromJson(encoded).object();
    EXPECT_FALSE(object.contains("actions"));
    EXPECT_FALSE(object.contains("managed_inference"));
    EXPECT_FALSE(object.contains("protected_placeholder_contract"));
    EXPECT_FALSE(object["languages"].toArray()[0].toObject().contains("prompt_set"));

    const auto decoded = Doc::decode(encoded);
    ASSERT_TRUE(decoded);
    // The contract text is the one thing lost between encode() and decode(), so clearing it in a
    // copy gives exactly the document to expect.
    Doc expected = doc;
    expected.protectedPlaceholderContract.reset();
    EXPECT_EQ(*decoded, expected);

    // The shipped copy carries every optional block; it survives the round trip.
    const Doc shipped = ConvertConfigStore::defaultDocument();
    // Compares the whole decode result with a document, so a decode failure counts as a difference
    // and needs no separate check.
    EXPECT_EQ(Doc::decode(shipped.encode()), shipped);
}

TEST(ConvertConfigDocument, EmptyActionBlocksStayPresentThroughEncoding)
{
    Doc doc = *decodeObject(minimalJson());
    // Both blocks are present with nothing in them. Were the encoder to drop a block for being
    // empty, decoding would give an absent optional and the last comparison would fail.
    doc.actions = Doc::ActionsConfig{};
    doc.actions->killSwitches = Doc::ActionsConfig::KillSwitches{};
    const auto decoded = Doc::decode(doc.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->actions, doc.actions);
}

// ---- the default copy built into the programs ----

TEST(DefaultCopy, DecodesStrictlyWithTheShippedVersionAndTopLevelValues)
{
    // Decodes the raw text here instead of calling defaultDocument(), so a broken default copy is
    // reported with the decoder's own error message.
    const QByteArray text = ConvertConfigStore::defaultCopyText();
    ASSERT_FALSE(text.isEmpty()) << "the default copy is not compiled into the program";
    const auto doc = Doc::decode(text);
    ASSERT_TRUE(doc.has_value()) << doc.error().message().toStdString();

    EXPECT_EQ(doc->schemaVersion, 1);
    // The version and id of the shipped copy are also written out in the store tests, where 10 and
    // this id stand for "the default copy is being served". Raising the version means changing
    // both places.
    EXPECT_EQ(doc->configVersion, 10);
    EXPECT_EQ(doc->configId, "convert-config-v1");
    EXPECT_EQ(doc->ttlSeconds, 3600);
    // The values are matched by field order: the opening and closing marker of the context, then
    // of the fuzzy candidates, then of the target.
    EXPECT_EQ(doc->markers,
              (Doc::Markers{"<quillvane_context>", "</quillvane_context>", "<quillvane_fuzzy_candidates>",
                            "</quillvane_fuzzy_candidates>", "<quillvane_target>", "</quillvane_target>"}));
    EXPECT_EQ(doc->defaults,
              (Doc::Defaults{"chinese", {"english", "chinese", "japanese", "spanish"}, "natural"}));
    EXPECT_EQ(doc->englishBase.id, "english-base");
    EXPECT_EQ(doc->englishBase.examples, "Input: This README is already correct.\nOutput: This README is already correct.\n");
    EXPECT_EQ(doc->compactProfiles.chineseEnglish.when,
              (Doc::CompactProfile::When{"chinese", {"english", "chinese"}}));
    // Pins only the beginning of the long prompt, so rules further down can change without
    // touching this test.
    EXPECT_TRUE(doc->compactProfiles.chineseEnglish.systemWithoutContext.startsWith(
        "Prompt sets loaded: english-base, chinese-pinyin.\nYou are a Chinese-primary IME for Mandarin Pinyin mixed "
        "with English.\nReturn converted text only. Never explain, translate clear English, add facts,\nor emit "
        "alternative readings.\n\nRules:\n"));
    // The prompt with context must be the prompt without context plus exactly this ending. A
    // change to the shared part has to be made in both texts of the default copy.
    EXPECT_EQ(doc->compactProfiles.chineseEnglish.systemWithContext,
              doc->compactProfiles.chineseEnglish.systemWithoutContext
                  + "The user message has read-only <quillvane_context> and writable\n<quillvane_target> sections. "
                    "Use context only to disambiguate the target. Output the converted target\nonly; never copy "
                    "markers, context text, or context placeholders. Preserve each\nplaceholder in the writable "
                    "target exactly once.\n");
    // The {{failures}} placeholder belongs to the stored text and must still be unfilled after
    // decoding.
    EXPECT_EQ(doc->polishRepairPrefix,
              "A previous draft failed local validation: {{failures}}. Polish the original input again. Keep every "
              "protected placeholder in its original order, line, and whitespace boundary. Preserve Markdown "
              "prefixes, numbers, versions, clear technical English, and the original language mix. Return the "
              "polished text only.\n");
    // The default copy does contain this key, which the store tests assert on the raw JSON. The
    // member is empty because decoding skips it.
    EXPECT_FALSE(doc->protectedPlaceholderContract);
}

TEST(DefaultCopy, ManagedBlockMatchesTheBuiltInCatalogueWithChineseNames)
{
    const Doc doc = ConvertConfigStore::defaultDocument();
    ASSERT_TRUE(doc.managedInference);
    // Starts from the catalogue in code and gives each model a "zh" name equal to its "en" name,
    // which is the one difference allowed. Nodes, routes and default ids are compared as they are,
    // so a change to the catalogue must also be made in the default copy.
    ManagedInferenceConfig expected = ManagedInferenceConfig::builtIn();
    for (ManagedInferenceConfig::Option &model : expected.models)
        model.displayName.insert("zh", model.displayName.value("en"));
    EXPECT_EQ(*doc.managedInference, expected);
}

TEST(DefaultCopy, LanguageTable)
{
    // An empty promptSet stands for "no single prompt set", and an empty input for "no example".
    // The loop below turns both into checks for an absent optional.
    struct Row {
        QString id, group, tier, promptName;
        bool defaultOn;
        QString promptSet, en, zh, input, output;
    };
    // The order is part of the expectation, because rows are compared with the document by index.
    // A language inserted in the middle of the default copy must be inserted at the same place
    // here.
    const Row rows[] = {
        {"english", "base", "always", "English (preserve)", true, {}, "English", "English", {}, {}},
        {"chinese", "script", "primary", "Chinese (Pinyin → Simplified Chinese)", true, "chinese-pinyin",
         "Chinese (Pinyin)", "中文（拼音）", "nihao", "你好"},
        {"japanese", "script", "primary", "Japanese (Romaji → Japanese script)", true, {}, "Japanese (Romaji)",
         "日本語（Romaji）", "arigatou", "ありがとう"},
        {"hindi", "script", "primary", "Hindi (Latin transliteration → Devanagari)", false, "hindi-transliteration",
         "Hindi (Latin)", "印地语", "namaste", "नमस्ते"},
        {"arabic", "script", "primary", "Arabic (Arabizi → Arabic script)", false, "arabic-arabizi",
         "Arabic (Arabizi)", "阿拉伯语", "marhaba", "مرحبا"},
        {"russian", "script", "primary", "Russian (Latin transliteration → Cyrillic)", false,
         "russian-transliteration", "Русский (Translit)", "俄语", "privet", "привет"},
        {"greek", "script", "more", "Greek (Greeklish → Greek script)", false, "greek-greeklish",
         "Ελληνικά (Greeklish)", "希腊语", "kalimera", "καλημέρα"},
        {"vietnamese", "tone", "primary", "Vietnamese (restore diacritics and tones)", false,
         "vietnamese-tone-restoration", "Tiếng Việt", "越南语", "khong dau", "không dấu"},
        {"spanish", "accent", "primary", "Spanish (restore accents and punctuation)", true, "spanish-accent-repair",
         "Español", "西班牙语", "como estas", "¿cómo estás?"},
        {"french", "accent", "primary", "French (restore accents)", false, "french-accent-repair", "Français",
         "法语", "deja", "déjà"},
        {"portuguese", "accent", "primary", "Portuguese (restore accents and punctuation)", false,
         "portuguese-accent-repair", "Português", "葡萄牙语", "obrigado", "obrigado"},
        {"german", "accent", "primary", "German (restore umlauts and ß)", false, "german-orthography-repair",
         "Deutsch", "德语", "grusse", "Grüße"},
        {"italian", "accent", "more", "Italian (restore accents and apostrophes)", false, "italian-accent-repair",
         "Italiano", "意大利语", "perche", "perché"},
    };
    const Doc doc = ConvertConfigStore::defaultDocument();
    // Fatal, since the loop runs over the document's languages and would read past the end of rows
    // if the document had more.
    ASSERT_EQ(doc.languages.size(), std::size(rows));
    for (qsizetype i = 0; i < doc.languages.size(); ++i) {
        const Row &want = rows[i];
        const Doc::Language &got = doc.languages[i];
        SCOPED_TRACE(want.id.toStdString());
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.group, want.group);
        EXPECT_EQ(got.tier, want.tier);
        EXPECT_EQ(got.promptName, want.promptName);
        EXPECT_EQ(got.defaultOn, want.defaultOn);
        // The whole map is compared, so a missing name and an extra interface language both fail.
        EXPECT_EQ(got.displayName, (QMap<QString, QString>{{"en", want.en}, {"zh", want.zh}}));
        // Japanese picks its prompt set by output style and therefore has the variant map in place
        // of the single id. The key "natural" is also the japanese_output_style in the document's
        // defaults.
        if (want.id == "japanese") {
            EXPECT_FALSE(got.promptSet);
            EXPECT_EQ(got.promptSetByVariant, (QMap<QString, QString>{{"natural", "japanese-romaji-natural"},
                                                                       {"kana", "japanese-romaji-kana"}}));
        } else {
            // With Japanese handled above, English is the one row left with an empty promptSet, so
            // it alone must decode to nullopt here.
            EXPECT_EQ(got.promptSet, want.promptSet.isEmpty() ? std::nullopt : std::optional<QString>(want.promptSet));
            EXPECT_FALSE(got.promptSetByVariant);
        }
        if (want.input.isEmpty())
            EXPECT_FALSE(got.example);
        else
            EXPECT_EQ(got.example, (Doc::Language::Example{want.input, want.output}));
    }
}

TEST(DefaultCopy, PromptSetsFollowTheirStructure)
{
    struct Set {
        QString id, language, heading;
        int pairs;
        QString firstInput, firstOutput;
    };
    const Set sets[] = {
        {"chinese-pinyin", "chinese", "Chinese (Pinyin)", 7, "jintian yao finish README", "今天要 finish README"},
        {"japanese-romaji-natural", "japanese", "Japanese (Romaji)", 6, "kyou wa Tokyo de meeting ga arimasu",
         "今日は Tokyo で meeting があります"},
        {"japanese-romaji-kana", "japanese", "Japanese (Romaji)", 8, "kyou wa Tokyo de meeting ga arimasu",
         "きょうは Tokyo で meeting があります"},
        {"french-accent-repair", "french", "French", 4, "On se voit au cafe pres de l'universite?",
         "On se voit au café près de l'université ?"},
        {"spanish-accent-repair", "spanish", "Spanish", 7, "Hola! Como estas?", "¡Hola! ¿Cómo estás?"},
        {"german-orthography-repair", "german", "German", 9, "Ich muss spaeter fuer die Pruefung lernen.",
         "Ich muss später für die Prüfung lernen."},
        {"italian-accent-repair", "italian", "Italian", 3, "L'universita' e' vicina.", "L'università è vicina."},
        {"vietnamese-tone-restoration", "vietnamese", "Vietnamese", 9, "Chao ca nha!", "Chào cả nhà!"},
        {"russian-transliteration", "russian", "Russian", 5, "Privet vsem!", "Привет всем!"},
        {"greek-greeklish", "greek", "Greek", 6, "Kalimera se olous!", "Καλημέρα σε όλους!"},
        {"hindi-transliteration", "hindi", "Hindi", 3, "namaste doston", "नमस्ते दोस्तों"},
        {"arabic-arabizi", "arabic", "Arabic", 3, "marhaba ya sadiq", "مرحبا يا صديق"},
        {"portuguese-accent-repair", "portuguese", "Portuguese", 3, "Obrigado pela reuniao", "Obrigado pela reunião"},
    };
    const Doc doc = ConvertConfigStore::defaultDocument();
    // Together with the lookup of each id below, the equal count rules out extra sets. The 13 come
    // from the language table: English has none, Japanese has two, and the other 11 languages have
    // one each.
    ASSERT_EQ(doc.promptSets.size(), std::size(sets));
    for (const Set &want : sets) {
        SCOPED_TRACE(want.id.toStdString());
        ASSERT_TRUE(doc.promptSets.contains(want.id));
        const Doc::PromptSet &got = doc.promptSets[want.id];
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.language, want.language);
        // Adding the newline to the heading makes the match cover the whole first line, so a
        // longer heading that merely begins with the same words fails.
        EXPECT_TRUE(got.rules.startsWith("### " + want.heading + "\n"));
        EXPECT_TRUE(got.rules.endsWith("\n"));
        EXPECT_GT(got.rules.count(u'\n'), 3); // real rules, not a heading alone

        // Fatal because the next line cuts off one character without looking at it; without a
        // final newline that would be part of the last example.
        ASSERT_TRUE(got.examples.endsWith("\n"));
        // Examples are two-line pairs parted by one blank line. For "Input: a\nOutput: b\n\nInput:
        // c\nOutput: d\n" the last newline is cut and the split gives two pairs. If the newline
        // stayed, the last pair would split into three lines and fail below.
        const QStringList pairs = got.examples.chopped(1).split("\n\n");
        EXPECT_EQ(pairs.size(), want.pairs);
        for (const QString &pair : pairs) {
            const QStringList lines = pair.split(u'\n');
            // Guards the access to lines[1] that follows. It also catches an extra blank line
            // between pairs, which would leave an empty line at the start of the next pair.
            ASSERT_EQ(lines.size(), 2) << pair.toStdString();
            EXPECT_TRUE(lines[0].startsWith("Input: ") && lines[1].startsWith("Output: ")) << pair.toStdString();
        }
        // value(0) gives an empty string for an empty list, so this line reports a mismatch
        // instead of indexing out of range.
        EXPECT_EQ(pairs.value(0), "Input: " + want.firstInput + "\nOutput: " + want.firstOutput);
    }
}

TEST(DefaultCopy, ActionsBlock)
{
    const Doc doc = ConvertConfigStore::defaultDocument();
    ASSERT_TRUE(doc.actions);
    const Doc::ActionsConfig &a = *doc.actions;
    EXPECT_EQ(a.schemaVersion, 1);
    // The shipped switches are written out as false. Absent switches would compare as nullopt and
    // fail.
    EXPECT_EQ(a.killSwitches, (Doc::ActionsConfig::KillSwitches{false, false, false}));
    EXPECT_EQ(a.lexicon, (Doc::ActionsConfig::LexiconPolicy{
                             true, 24, 8,
                             "## Authorized glossaries and phrase banks\nPrefer these terms and phrases when they match "
                             "the input. Do not invent glossary entries."}));

    ASSERT_TRUE(a.polish);
    EXPECT_EQ(a.polish->enabled, true);
    // The same text is stored twice in the default copy, at the top level and inside the actions
    // block. This check and the next keep the two from drifting apart; the repair template adds a
    // heading line in front of the shared text.
    EXPECT_EQ(a.polish->systemTemplate, doc.polishSystem);
    EXPECT_EQ(a.polish->repairTemplate, "## Mandatory repair\n" + doc.polishRepairPrefix);
    EXPECT_EQ(a.polish->maxRepairAttempts, 1);
    ASSERT_TRUE(a.polish->modes);
    using Mode = Doc::ActionsConfig::Mode;
    const QList<Mode> polishModes = *a.polish->modes;
    ASSERT_EQ(polishModes.size(), 3);
    // Members not assigned here stay at their defaults, so the comparison also shows that this
    // mode sets nothing else, such as the line and character limits used by the explain modes.
    Mode formal;
    formal.id = "email_formal";
    formal.isDefault = false;
    formal.title = QMap<QString, QString>{{"zh", "正式邮件"}, {"en", "Formal email"}};
    formal.tone = "formal";
    formal.lengthPolicy = "keep";
    formal.domain = "email";
    formal.systemDelta = "Prefer complete, professional email sentences. Keep the original language mix. Do not add "
                         "a new greeting or signature unless the source already has one.";
    EXPECT_EQ(polishModes[1], formal);
    EXPECT_EQ(polishModes[0].id, "default");
    EXPECT_EQ(polishModes[0].isDefault, true);
    EXPECT_EQ(polishModes[0].systemDelta, "");
    EXPECT_EQ(polishModes[2].id, "meeting_notes");
    EXPECT_EQ(polishModes[2].lengthPolicy, "slightly_tighten");

    // Five check names appear in the policy in both camel case and snake case with the same
    // action. With "empty" that makes 11 entries, and the whole map is compared, so adding a check
    // under one spelling alone would fail.
    QMap<QString, QString> policy{{"empty", "fail"}};
    for (const char *name : {"metaExplanation", "lineBreakMismatch", "markdownPrefixMismatch",
                             "protectedTokenMismatch", "informationAnchorMismatch", "meta_explanation",
                             "line_break_mismatch", "markdown_prefix_mismatch", "protected_token_mismatch",
                             "information_anchor_mismatch"})
        policy.insert(name, "repair_then_fail");
    EXPECT_EQ(a.polish->validatorPolicy, policy);

    ASSERT_TRUE(a.explain);
    EXPECT_EQ(a.explain->enabled, true);
    // Repeats the two top-level explain prompts in the same way as the polish texts, so an edit to
    // one copy must be made to the other.
    EXPECT_EQ(a.explain->legacySystem, (Doc::ActionsConfig::LegacyExplain{doc.explainSystem.zh, doc.explainSystem.en}));
    EXPECT_EQ(a.explain->outputLanguagePolicy,
              (Doc::ActionsConfig::OutputLanguagePolicy{
                  "follow_ui",
                  QMap<QString, QString>{{"zh", "Simplified Chinese"}, {"zh-Hans", "Simplified Chinese"},
                                         {"zh-Hant", "Traditional Chinese"}, {"en", "English"}, {"ja", "Japanese"}},
                  "English"}));
    // Built like the formal polish mode, but with the members that matter to explaining. Polish
    // and explain modes share one type, and whatever is unassigned must be unassigned in the
    // default copy too.
    Mode teach;
    teach.id = "teach";
    teach.isDefault = false;
    teach.title = QMap<QString, QString>{{"zh", "讲解"}, {"en", "Teach"}};
    teach.style = "pedagogical";
    teach.maxLines = 5;
    teach.maxChars = 220;
    teach.answerQuestions = true;
    ASSERT_TRUE(a.explain->modes);
    ASSERT_EQ(a.explain->modes->size(), 2);
    EXPECT_EQ(a.explain->modes->at(0).id, "quick");
    EXPECT_EQ(a.explain->modes->at(0).maxChars, 120);
    EXPECT_EQ(a.explain->modes->at(1), teach);
    // The placeholder has to survive decoding unfilled; a template that lost it would have no
    // place for the output language.
    EXPECT_TRUE(a.explain->systemTemplate->contains("{{output_language}}"));
}

} // namespace
} // namespace quill
