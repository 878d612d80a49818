#pragma once

#include "shared/resources/lexicon/LexiconSyncPack.h"

namespace quill::test {

// A glossary pack of one term, as the loopback control plane offers it for sale.
inline LexiconSyncPack legalPack()
{
    LexiconSyncPack pack;
    pack.packId = QStringLiteral("pack_legal_zh");
    pack.slug = QStringLiteral("legal-zh");
    pack.kind = QStringLiteral("glossary");
    pack.title = {{QStringLiteral("en"), QStringLiteral("Legal")}, {QStringLiteral("zh"), QStringLiteral("法律")}};
    pack.visibility = QStringLiteral("public");
    pack.ownerType = QStringLiteral("platform");
    pack.actions = {QStringLiteral("convert")};
    pack.localeScope = {QStringLiteral("zh-Hans")};
    pack.capabilities = {QStringLiteral("prompt_glossary")};
    pack.defaultEnabled = true;
    pack.priority = 50;
    pack.version = 2;
    pack.contentHash = QStringLiteral("sha-legal-2");
    LexiconSyncPack::Entry entry;
    entry.id = QStringLiteral("e1");
    entry.surface = {QStringLiteral("hetong")};
    entry.preferred = QStringLiteral("合同");
    pack.payload.entries = {entry};
    return pack;
}

// The same pack under another identifier, free for everyone.
inline LexiconSyncPack makeFree(LexiconSyncPack pack, const QString &packId)
{
    pack.packId = packId;
    pack.slug = packId;
    return pack;
}

} // namespace quill::test
