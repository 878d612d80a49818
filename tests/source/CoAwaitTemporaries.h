#pragma once

#include <QList>
#include <QString>

namespace quill::test {

// One place where a statement that awaits also builds what g++ 12 destroys
// twice, or awaits inside a conditional expression, or where a coroutine
// returns an object it reaches through a pointer, which QCoro moves from (see
// docs/ARCHITECTURE.md, "Threads, time and cancellation").
struct CoAwaitFinding {
    enum class Kind { capturingLambda, bracedTemporary, conditionalExpression, returnedThroughPointer };
    Kind kind;
    int line = 0;        // of the lambda, the brace, the "?" or the co_return
    int coAwaitLine = 0; // of the statement's first co_await (the co_return's own)

    QString description() const;
    bool operator==(const CoAwaitFinding &) const = default;
};

// Scans C++ source text statement by statement (comments, literals and
// preprocessor lines aside). A statement that holds a co_await is reported
// when it also holds a lambda with captures, a braced temporary (`Name{...}`,
// a braced argument) or a conditional expression. Lambda bodies are
// statements of their own; captureless lambdas and blocks are fine. A
// `co_return` of a plain member chain that goes through `->`, starts with `*`
// or names a member (`m_`) is reported too.
QList<CoAwaitFinding> findCoAwaitTemporaries(const QString &source);

} // namespace quill::test
