// The replacement diagnostics page, empty and with profiles and history.
#include "app/setup/ReplacementDebugSettingsView.h"
#include "tests/app/gallery/GalleryScenario.h"

namespace quill::gallery {

namespace {

const QSize kPageSize(700, 900);

void seedDiagnostics(PreferenceSuite &shared)
{
    ReplacementDebugHostProfile gedit = ReplacementDebugHostProfile::created(QStringLiteral("org.gnome.gedit"),
                                                                              ReplacementDebugOverride::automatic);
    gedit.lastPath = ReplacementDebugPath::range;
    gedit.lastStatus = ReplacementDebugStatus::verified;
    gedit.lastVerifiedPath = ReplacementDebugPath::range;
    gedit.lastReason = QStringLiteral("read back matched");
    gedit.lastInput = QStringLiteral("ni hao shi jie");
    gedit.lastOutput = QStringLiteral("你好世界");
    gedit.rangeVerifiedCount = 12;
    gedit.failedCount = 2;
    gedit.ambiguousCount = 3;
    const ReplacementDebugHostProfile terminal = ReplacementDebugHostProfile::created(
        QStringLiteral("org.gnome.Terminal"), ReplacementDebugOverride::caretDelete);
    shared.setData(kReplacementDebugProfilesKey, encodeReplacementDebugProfiles({terminal, gedit}));

    ReplacementDebugEvent sent;
    sent.id = QUuid::fromString(QStringLiteral("6F1C2A7E-0B5D-4C1A-9E55-3D2B7A8F9C01"));
    sent.bundleIdentifier = QStringLiteral("org.gnome.Terminal");
    sent.path = ReplacementDebugPath::caretDelete;
    sent.status = ReplacementDebugStatus::sent;
    sent.reason = QStringLiteral("no surrounding text");
    sent.input = QStringLiteral("mei you wen ti, wo men ming tian zai tan zhe ge xiang mu de xi jie ba");
    sent.output = QStringLiteral("没有问题，我们明天再谈这个项目的细节吧");
    sent.createdAt = replacementDebugDate(808'000'000);
    ReplacementDebugEvent empty;
    empty.id = QUuid::fromString(QStringLiteral("0A6E3B1F-7D42-4E8B-A1C3-5F9D2E4B6A70"));
    empty.bundleIdentifier = QStringLiteral("org.gnome.gedit");
    empty.path = ReplacementDebugPath::notWritten;
    empty.status = ReplacementDebugStatus::notWritten;
    empty.reason = QStringLiteral("field changed");
    empty.createdAt = replacementDebugDate(807'990'000);
    shared.setData(kReplacementDebugHistoryKey, encodeReplacementDebugHistory({empty, sent}));
}

GalleryScenario diagnostics(QString name, bool seeded)
{
    return {std::move(name), kPageSize, [seeded](GalleryFixture &fixture) -> QWidget * {
                if (seeded)
                    seedDiagnostics(*fixture.suites().sharedSuite());
                return new ReplacementDebugSettingsView(fixture.copy(), ReplacementDebugStore(fixture.suites()),
                                                        fixture.clock());
            }};
}

} // namespace

QList<GalleryScenario> setupScenarios()
{
    return {
        diagnostics(QStringLiteral("setup.diagnostics.empty"), false),
        diagnostics(QStringLiteral("setup.diagnostics.seeded"), true),
    };
}

} // namespace quill::gallery
