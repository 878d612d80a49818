/*
 * Feeds SecureFieldEvidence sequences of accessibility focuses and active-window changes, then
 * asks it two things: whether the field is secure and which object may be read. The first answer
 * has three values, where no value means the evidence does not decide. Evidence builds up inside
 * one object, so the order of steps is part of each case. The last test adds the client's own
 * reports and declared purpose to the same verdict.
 */
#include "platform/ime/SecureField.h"

#include <gtest/gtest.h>

#include <vector>

namespace quill {
namespace {

// Only the difference between the two ids matters: in the table, kField is the process whose field
// is judged.
constexpr qint64 kField = 4242;
constexpr qint64 kOther = 99;

// The bus name follows from the process, so 99 gives ":1.99" and two focuses of one process share
// it; the path alone then tells its objects apart.
AccessibleFocus focusOf(AccessibleRole role, std::optional<bool> editable, qint64 processId, const char *path)
{
    AccessibleFocus focus;
    focus.role = role;
    focus.editable = editable;
    focus.processId = processId;
    focus.busName = QStringLiteral(":1.%1").arg(processId);
    focus.objectPath = QString::fromLatin1(path);
    return focus;
}
AccessibleFocus password(qint64 processId) { return focusOf(AccessibleRole::passwordText, true, processId, "/password"); }
AccessibleFocus field(qint64 processId) { return focusOf(AccessibleRole::other, true, processId, "/field"); }
AccessibleFocus frame(qint64 processId) { return focusOf(AccessibleRole::other, false, processId, "/frame"); }
// No value for editable means the object gave no answer, unlike the frame's plain false. After a
// field, a frame leaves the verdict at false, but this focus takes it back to undecided.
AccessibleFocus cannotTell(qint64 processId) { return focusOf(AccessibleRole::unknown, std::nullopt, processId, "/slow"); }

// A focus and the active window's process then (X11: the field's own, kField;
// Wayland: none), or, without a focus, a new look at the active window.
struct Step {
    std::optional<AccessibleFocus> focus;
    std::optional<qint64> activeWindow;
};

TEST(SecureFieldEvidenceTest, APasswordFocusStaysUntilItsApplicationMovesToAnotherTextObject)
{
    // One process more than the evidence remembers: with a limit of 3, processes 1 to 4 would each
    // report a password. The verdict must stay true even after all of them move on, since a
    // forgotten password must not count as a cleared one.
    std::vector<Step> manyPasswordsMovingOn;
    for (qint64 process = 1; process <= qint64(SecureFieldEvidence::kMaxPasswordProcesses) + 1; ++process)
        manyPasswordsMovingOn.push_back({password(process), std::nullopt});
    // Runs only after all the passwords are in. Alternating password and field would let each
    // process clear its own entry, and the limit would never be reached.
    for (qint64 process = 1; process <= qint64(SecureFieldEvidence::kMaxPasswordProcesses) + 1; ++process)
        manyPasswordsMovingOn.push_back({field(process), std::nullopt});
    // The two expectations are separate: with no active window known, a field that follows its own
    // process's password leaves the verdict open, yet may be read. Where the verdict is true,
    // nothing may be read.
    const struct {
        const char *name;
        std::vector<Step> steps;
        std::optional<bool> secure;
        // The object a reading may go to.
        std::optional<QString> readable;
    } cases[] = {
        {"a password focus in the active window's process", {{password(kField), kField}}, true, std::nullopt},
        {"a password focus with no active window's process known", {{password(kField), std::nullopt}}, true, std::nullopt},
        {"another process's password focus", {{password(kOther), kField}}, std::nullopt, std::nullopt},
        {"a password focus whose window becomes the active one later",
         {{password(kField), kOther}, {std::nullopt, kOther}, {std::nullopt, kField}}, true, std::nullopt},
        {"a password focus, then its frame", {{password(kField), kField}, {frame(kField), kField}}, true, std::nullopt},
        {"a password focus, then another process's field",
         {{password(kField), std::nullopt}, {field(kOther), std::nullopt}}, true, std::nullopt},
        {"a password focus, then one that could not say what it is",
         {{password(kField), kField}, {cannotTell(kField), kField}}, true, std::nullopt},
        {"a password focus, then its window no longer the active one",
         {{password(kField), kField}, {std::nullopt, kOther}}, true, std::nullopt},
        {"a password focus, then another field of its own", {{password(kField), kField}, {field(kField), kField}}, false,
         QStringLiteral("/field")},
        {"the same with no active window's process known",
         {{password(kField), std::nullopt}, {field(kField), std::nullopt}}, std::nullopt, QStringLiteral("/field")},
        {"a field, then its frame", {{field(kField), kField}, {frame(kField), kField}}, false, QStringLiteral("/field")},
        {"a field, then one that could not say what it is", {{field(kField), kField}, {cannotTell(kField), kField}},
         std::nullopt, QStringLiteral("/slow")},
        {"a field, then another process's field", {{field(kField), kField}, {field(kOther), kField}}, std::nullopt,
         std::nullopt},
        {"more processes saying password than are remembered, each moving on", manyPasswordsMovingOn, true,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SecureFieldEvidence evidence;
        for (const Step &step : c.steps) {
            if (step.focus)
                evidence.accessibleFocusChanged(*step.focus, step.activeWindow);
            else
                evidence.activeWindowChanged(step.activeWindow);
        }
        EXPECT_EQ(evidence.isSecure(), c.secure) << c.name;
        const std::optional<AccessibleFocus> readable = evidence.readableFocus();
        // The path is enough to identify the object, because each helper above uses its own.
        EXPECT_EQ(readable ? std::optional(readable->objectPath) : std::nullopt, c.readable) << c.name;
    }
}

TEST(SecureFieldEvidenceTest, TheClientsOwnWordCountsBesideTheAccessibilityBus)
{
    SecureFieldEvidence evidence;
    evidence.reported(QStringLiteral("\u25CF\u2022"));
    EXPECT_EQ(evidence.isSecure(), true) << "bullets";
    // One ordinary letter among the bullets ends the bullet evidence, but does not prove the field
    // harmless, so the verdict becomes undecided and not false.
    evidence.reported(QStringLiteral("\u25CF a"));
    EXPECT_EQ(evidence.isSecure(), std::nullopt);
    evidence.purpose = InputPurpose::email;
    EXPECT_EQ(evidence.isSecure(), false);
    // A password focus says more than a purpose the toolkit may declare for
    // every field alike.
    evidence.accessibleFocusChanged(password(kField), kField);
    // The email purpose is still set here, so the password focus has to outweigh it.
    EXPECT_EQ(evidence.isSecure(), true);
}

} // namespace
} // namespace quill
