#pragma once

#include "platform/prefs/PreferenceSuite.h"
#include "shared/engine/ChatCompatibilityRules.h"

#include <QString>

#include <memory>
#include <optional>

namespace quill {

// Remembers, per own-key service and model, which token-limit member the
// service accepted. The entries live in the suite both programs share, so a
// member learned by one program serves the other's next request. Entries are
// only ever overwritten, never deleted. A cheap value: copies share the suite.
class ChatCompatibilityProfileStore {
public:
    static inline const QString kKeyPrefix = QStringLiteral("chatCompatibility.v1.tokenLimit.");

    // `defaults` may be null (no suite could be opened): nothing is then
    // remembered.
    explicit ChatCompatibilityProfileStore(std::shared_ptr<PreferenceSuite> defaults);
    // The shared suite, else the program's standard one.
    static ChatCompatibilityProfileStore forSharedSuite(PreferenceSuites &suites);

    // The stored member; none when nothing or anything but a member name is stored.
    std::optional<TokenLimitParameter> tokenLimitParameter(const QString &baseURL, const QString &model) const;
    void setTokenLimitParameter(TokenLimitParameter parameter, const QString &baseURL, const QString &model) const;

    // The stored key of a base URL and model: the prefix and the Base64 of
    // "<base>\n<model>", with both trimmed and the base stripped of leading
    // and trailing "/" (letter case kept).
    static QString storageKey(const QString &baseURL, const QString &model);

private:
    std::shared_ptr<PreferenceSuite> m_defaults;
};

} // namespace quill
