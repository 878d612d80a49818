#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace quill::test {

// Runs what the event loop has queued, deferred deletions included: pages
// redraw themselves on the next turn and drop their old drawing.
inline void settleWidgets()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The child of `parent` that carries `name`; the test fails when none does.
template<class W>
W *findWidget(QWidget *parent, const QString &name)
{
    W *widget = parent->findChild<W *>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

} // namespace quill::test
