// The table of options that move the Caps key, checked against the XKB
// rules installed here: every option the rules list is compiled into a
// keymap, and it moves the Caps key when the <CAPS> key or its modifier map
// differs from the keymap without it. A new keyboard-config release that
// adds such an option fails here instead of outranking our "caps:none".

#include "platform/keyboard/CapsLockOptions.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <thread>

namespace quill {
namespace {

// Every option name of the installed rules, as `xkbcli list` gives them.
QStringList listedOptions()
{
    QProcess xkbcli;
    xkbcli.start(QStringLiteral("xkbcli"), {QStringLiteral("list")});
    if (!xkbcli.waitForFinished(30000) || xkbcli.exitCode() != 0)
        return {};
    const QString listing = QString::fromUtf8(xkbcli.readAllStandardOutput());
    const qsizetype groups = listing.indexOf(QStringLiteral("\noption_groups:"));
    if (groups < 0)
        return {};
    QStringList options;
    static const QRegularExpression option(QStringLiteral(R"(^  - name: '([^']+)'$)"), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : option.globalMatch(listing, groups))
        options.append(match.captured(1));
    return options;
}

// The <CAPS> key's block and the modifier maps naming it, of the default
// keymap with `option` added.
std::string capsKeySection(xkb_context *context, const QString &option)
{
    const QByteArray options = option.toUtf8();
    const xkb_rule_names names{"evdev", "pc105", "us", "", options.isEmpty() ? nullptr : options.constData()};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return "(no keymap)";
    char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::string_view keymapText(text);
    std::string section;
    if (const std::size_t key = keymapText.find("key <CAPS>"); key != std::string_view::npos)
        section = keymapText.substr(key, keymapText.find("};", key) - key);
    for (std::size_t map = keymapText.find("modifier_map"); map != std::string_view::npos;
         map = keymapText.find("modifier_map", map + 1)) {
        const std::string_view line = keymapText.substr(map, keymapText.find('\n', map) - map);
        if (line.find("<CAPS>") != std::string_view::npos)
            section.append("\n").append(line);
    }
    std::free(text);
    xkb_keymap_unref(keymap);
    return section;
}

// The options among `candidates` that change the Caps key (compiled on every
// core, each thread with its own context).
QSet<QString> optionsMovingCapsKey(const QStringList &candidates)
{
    const auto compile = [&candidates](qsizetype first, qsizetype step) {
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
        const std::string plain = capsKeySection(context, QString());
        QSet<QString> moving;
        for (qsizetype i = first; i < candidates.size(); i += step) {
            if (capsKeySection(context, candidates[i]) != plain)
                moving.insert(candidates[i]);
        }
        xkb_context_unref(context);
        return moving;
    };
    const int workerCount = std::clamp(int(std::thread::hardware_concurrency()), 2, 8);
    std::vector<std::future<QSet<QString>>> workers;
    for (int worker = 0; worker < workerCount; ++worker)
        workers.push_back(std::async(std::launch::async, compile, worker, workerCount));
    QSet<QString> moving;
    for (auto &worker : workers)
        moving.unite(worker.get());
    return moving;
}

TEST(CapsMovingOptionsTest, TheTableHoldsEveryOptionOfTheInstalledRulesThatMovesTheCapsKey)
{
    const QStringList listed = listedOptions();
    ASSERT_GT(listed.size(), 100) << "xkbcli list gave no option list";
    const QSet<QString> moving = optionsMovingCapsKey(listed);

    QSet<QString> table;
    for (std::u16string_view option : kCapsMovingOptions)
        table.insert(QString::fromUtf16(option.data(), qsizetype(option.size())));
    EXPECT_TRUE(moving.contains(kCapsTriggerOption)) << "the comparison sees our own option";
    for (const QString &option : moving) {
        if (option != kCapsTriggerOption) {
            EXPECT_TRUE(table.contains(option)) << option.toStdString() << " moves the Caps key but is not in the table";
        }
    }
    // ctrl:ac_ctrl moves it only where the keycodes alias <AC00> to <CAPS>
    // (SGI keyboards), never on the evdev keycodes compiled here.
    for (const QString &option : table) {
        if (listed.contains(option) && option != u"ctrl:ac_ctrl") {
            EXPECT_TRUE(moving.contains(option)) << option.toStdString() << " no longer moves the Caps key";
        }
    }
}

} // namespace
} // namespace quill
