#pragma once

#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace quill::lexicon {

inline const QString kPlatformBrandsPackId = QStringLiteral("pack_platform_brands");
inline const QString kChineseBaseShortsPackId = QStringLiteral("pack_chinese_base_shorts");
inline const QString kPromptGlossaryCapability = QStringLiteral("prompt_glossary");
inline const QString kLocalExactCapability = QStringLiteral("local_exact");
inline const QString kChineseLanguageId = QStringLiteral("chinese");

// One row of the built-in brand glossary.
struct BrandTerm {
    QString name;
    QStringList forms; // written forms that identify the term, name first
    bool operator==(const BrandTerm &) const = default;
};

// Constant tables, built once per process.
const QStringList &retiredPackIds();
const QMap<QString, QString> &chineseBaseShortsTable();
const QList<BrandTerm> &platformBrandTerms();
// The brand pack, then the shortcut pack (a fresh list each call).
QList<LexiconSyncPack> builtInPacks();

} // namespace quill::lexicon
