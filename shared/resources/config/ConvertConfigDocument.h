#pragma once

#include "platform/json/Json.h"
#include "shared/resources/config/ManagedInferenceConfig.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quill {

// The configuration document the account service delivers: markers, default
// languages, the managed catalogue, the language table, prompt sets and
// templates, and the optional per-action settings.
//
// Decoding is strict: one missing or mistyped required member anywhere fails
// the whole document (callers fall back as a whole). Optional members are
// absent when missing or null, never defaulted. Encoding leaves absent
// members out.
struct ConvertConfigDocument {
    using ManagedInferenceConfig = quill::ManagedInferenceConfig;

    struct Markers {
        QString contextOpen;
        QString contextClose;
        QString fuzzyOpen;
        QString fuzzyClose;
        QString targetOpen;
        QString targetClose;
        bool operator==(const Markers &) const = default;
    };

    struct Defaults {
        QString primaryLanguage;
        QStringList enabledLanguages;
        QString japaneseOutputStyle; // "natural" or "kana"
        bool operator==(const Defaults &) const = default;
    };

    // One row of the language table.
    struct Language {
        struct Example {
            QString input;
            QString output;
            bool operator==(const Example &) const = default;
        };

        QString id; // raw value of the input language ("english", "chinese", ...)
        QString group;
        QString tier;
        QString promptName;
        bool defaultOn = false;
        std::optional<QString> promptSet;
        // When present it decides the prompt set and `promptSet` is ignored.
        std::optional<QMap<QString, QString>> promptSetByVariant; // "natural"/"kana" -> prompt-set key
        std::optional<QMap<QString, QString>> displayName;        // "en"/"zh" -> name
        std::optional<Example> example;
        bool operator==(const Language &) const = default;
    };

    // One language module of the convert system prompt.
    struct PromptSet {
        QString id;
        QString language;
        QString rules;
        QString examples;
        bool operator==(const PromptSet &) const = default;
    };

    struct EnglishBase {
        QString id;
        QString rules;
        QString examples;
        bool operator==(const EnglishBase &) const = default;
    };

    // A ready-made convert system prompt used in place of the template when
    // the user's languages match `when`.
    struct CompactProfile {
        struct When {
            QString primary;
            QStringList enabledExactly;
            bool operator==(const When &) const = default;
        };
        When when;
        QString systemWithoutContext;
        QString systemWithContext;
        bool operator==(const CompactProfile &) const = default;
    };

    struct CompactProfiles {
        CompactProfile chineseEnglish;
        bool operator==(const CompactProfiles &) const = default;
    };

    struct ExplainSystem {
        QString zh;
        QString en;
        bool operator==(const ExplainSystem &) const = default;
    };

    // Per-action settings; every member is optional, and an empty block is
    // not the same as a missing one.
    struct ActionsConfig {
        // A member set to true switches that feature off.
        struct KillSwitches {
            std::optional<bool> polish;
            std::optional<bool> explain;
            std::optional<bool> lexiconInjection;
            bool operator==(const KillSwitches &) const = default;
        };

        struct LexiconPolicy {
            std::optional<bool> enabled;
            std::optional<qint64> maxInjectedEntries;
            std::optional<qint64> maxInjectedPhrases;
            std::optional<QString> injectionHeader;
            bool operator==(const LexiconPolicy &) const = default;
        };

        // One polish or explain mode; only `id` is required.
        struct Mode {
            QString id;
            std::optional<bool> isDefault;
            std::optional<QMap<QString, QString>> title; // "zh"/"en" -> title
            std::optional<QString> tone;
            std::optional<QString> lengthPolicy;
            std::optional<QString> domain;
            std::optional<QString> style;
            std::optional<qint64> maxLines;
            std::optional<qint64> maxChars;
            std::optional<bool> answerQuestions;
            std::optional<QString> systemDelta;
            bool operator==(const Mode &) const = default;
        };

        struct PolishAction {
            std::optional<bool> enabled;
            std::optional<QString> systemTemplate;
            std::optional<QString> repairTemplate; // with the placeholder "{{failures}}"
            std::optional<QList<Mode>> modes;
            std::optional<qint64> maxRepairAttempts;
            // validation-failure name -> "fail" or "repair_then_fail"
            std::optional<QMap<QString, QString>> validatorPolicy;
            bool operator==(const PolishAction &) const = default;
        };

        struct OutputLanguagePolicy {
            std::optional<QString> source;
            std::optional<QMap<QString, QString>> map; // locale identifier -> language name
            std::optional<QString> fallback;
            bool operator==(const OutputLanguagePolicy &) const = default;
        };

        struct LegacyExplain {
            std::optional<QString> zh;
            std::optional<QString> en;
            bool operator==(const LegacyExplain &) const = default;
        };

        struct ExplainAction {
            std::optional<bool> enabled;
            std::optional<QString> systemTemplate;
            std::optional<OutputLanguagePolicy> outputLanguagePolicy;
            std::optional<QList<Mode>> modes;
            std::optional<LegacyExplain> legacySystem;
            bool operator==(const ExplainAction &) const = default;
        };

        std::optional<qint64> schemaVersion;
        std::optional<KillSwitches> killSwitches;
        std::optional<LexiconPolicy> lexicon;
        std::optional<PolishAction> polish;
        std::optional<ExplainAction> explain;
        bool operator==(const ActionsConfig &) const = default;
    };

    qint64 schemaVersion = 0;
    qint64 configVersion = 0;
    QString configId;
    qint64 ttlSeconds = 0;
    Markers markers;
    Defaults defaults;
    std::optional<ManagedInferenceConfig> managedInference;
    QList<Language> languages;
    QMap<QString, PromptSet> promptSets; // keyed by prompt-set id
    EnglishBase englishBase;
    QString sharedInvariants;
    QString convertTemplate;
    QString contextContract;
    // Never read from or written to JSON: only a document built in code
    // (the minimal fallback) carries it.
    std::optional<QString> protectedPlaceholderContract;
    CompactProfiles compactProfiles;
    QString polishSystem;
    ExplainSystem explainSystem;
    QString polishRepairPrefix; // with the placeholder "{{failures}}"
    std::optional<ActionsConfig> actions;

    bool operator==(const ConvertConfigDocument &) const = default;

    // ---- JSON ----

    // UTF-8 JSON bytes -> document, or the first failure (naming the key,
    // never quoting the document).
    static json::Decoded<ConvertConfigDocument> decode(const QByteArray &utf8);
    static json::Decoded<ConvertConfigDocument> fromJson(const QJsonObject &object, const QString &path = {});
    // Compact UTF-8 JSON with the same keys; absent members are left out.
    QByteArray encode() const;
    QJsonObject toJson() const;

    // ---- Prompt rendering (pure; the caller passes the current document) ----

    // The user message of a convert request: the bare text, or, with a
    // non-blank context, context and text wrapped in their markers.
    QString userMessage(const QString &text, const std::optional<QString> &context) const;
    // "english" first, then each id blank-trimmed and lower-cased, once each,
    // in order of first appearance; empty ids dropped.
    static QStringList normalizedLanguageIds(const QStringList &ids);
    // The prompt-set key a language uses for the output variant
    // ("natural" or "kana"); none for English or an unknown language.
    std::optional<QString> promptSetId(const QString &languageId, const QString &variant) const;
    // The configuration part of the convert system prompt: the compact
    // profile's text when the languages match it, else the filled template.
    QString renderConvertTemplate(const QStringList &ids, const QString &primary, const QString &variant,
                                  bool hasContext) const;
};

} // namespace quill
