#include "app/shell/model/MacOnboardingRecord.h"
#include "platform/bundle/BundleInfo.h"
#include "shared/services/ProgramServices.h"
#include "shared/settings/ServiceOrigins.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// The settings application's identity and the information file built beside
// it: the bundle identifier names its own suite, and every origin read from
// the file is one the programs accept (the built-in .invalid hosts).
TEST(AppInformationFileTest, TheFileNamesTheAppAndValidOrigins)
{
    const BundleInfo info = BundleInfo::fromFile(QStringLiteral(QUILL_APP_INFO_FILE));
    EXPECT_EQ(info.string(u"CFBundleIdentifier"_qs), ProgramIdentity::settingsApp().defaultBundleIdentifier);
    EXPECT_EQ(ProgramIdentity::settingsApp().defaultBundleIdentifier, u"com.halvoric.quillvane.mac");
    // The installer's command finds the guide's record in that suite.
    EXPECT_EQ(MacOnboardingRecord::kSuiteName, ProgramIdentity::settingsApp().defaultBundleIdentifier);
    EXPECT_EQ(info.string(u"CFBundleShortVersionString"_qs), QStringLiteral(QUILL_PROJECT_VERSION));
    EXPECT_TRUE(info.string(u"CFBundleVersion"_qs).has_value());

    for (const QString &key : {ServiceOrigins::kControlPlaneOriginKey, ServiceOrigins::kManagedGatewayOriginKey,
                               ServiceOrigins::kWebsiteOriginKey}) {
        SCOPED_TRACE(key.toStdString());
        const std::optional<QString> origin = info.string(key);
        ASSERT_TRUE(origin.has_value());
        EXPECT_EQ(ServiceOrigins::normalizedOrigin(*origin), origin);
    }
    EXPECT_EQ(ServiceOrigins::fromBundle(info), ServiceOrigins{});
}

} // namespace
} // namespace quill
