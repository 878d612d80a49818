/*
 * Reports, from source text alone, captures, braced temporaries and conditionals that share a
 * statement with a co_await, and co_returns of objects reached through a pointer. The text is
 * first stripped of comments, literals and preprocessor lines without shifting an offset or a
 * line. Scanner then walks it once with a stack of open brackets, gathers co_awaits and hazards
 * per statement, and matches them when the statement ends. The co_return check is a separate
 * regular-expression pass over stripped text.
 */
#include "tests/source/CoAwaitTemporaries.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <string_view>

namespace quill::test {

QString CoAwaitFinding::description() const
{
    switch (kind) {
    case Kind::capturingLambda:
        return QStringLiteral("lambda with captures in the statement of the co_await on line %1").arg(coAwaitLine);
    case Kind::bracedTemporary:
        return QStringLiteral("braced temporary in the statement of the co_await on line %1").arg(coAwaitLine);
    case Kind::conditionalExpression:
        return QStringLiteral("conditional expression in the statement of the co_await on line %1").arg(coAwaitLine);
    case Kind::returnedThroughPointer:
        return QStringLiteral("co_return of an object reached through a pointer (QCoro moves from it; return a copy)");
    }
    return {};
}

namespace {

using Kind = CoAwaitFinding::Kind;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

void blank(QString &code, qsizetype from, qsizetype to)
{
    // Overwrites instead of removing, so offsets and line numbers in the stripped text hold for
    // the source too.
    for (qsizetype k = from; k < to && k < code.size(); ++k) {
        if (code[k] != u'\n')
            code[k] = u' ';
    }
}

// Where a quoted literal that opens at `quote` ends (past its closing quote,
// or at the line's end when it has none).
qsizetype quotedEnd(const QString &code, qsizetype quote)
{
    const QChar mark = code[quote];
    qsizetype k = quote + 1;
    // A backslash takes the next character along, so the inner quote of "a\"b" does not end the
    // literal. The jump may carry k past the end, which the min below corrects.
    while (k < code.size() && code[k] != mark && code[k] != u'\n')
        k += code[k] == u'\\' ? 2 : 1;
    return std::min(k + 1, code.size());
}

// The source with comments, literals and preprocessor lines turned into
// blanks; line breaks stay, so lines still count.
QString codeOnly(const QString &source)
{
    QString code = source;
    const qsizetype n = code.size();
    // Stays true across leading spaces, because an indented `#` opens a directive as well.
    bool lineStart = true;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = code[i];
        const QChar next = i + 1 < n ? code[i + 1] : QChar();
        if (c == u'\n') {
            lineStart = true;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (lineStart && c == u'#') {
            qsizetype end = i;
            // A backslash right before the line break continues the directive, so a macro over
            // several lines is blanked as a whole.
            while (end < n && !(code[end] == u'\n' && code[end - 1] != u'\\'))
                ++end;
            blank(code, i, end);
            i = end;
        } else if (c == u'/' && next == u'/') {
            const qsizetype end = code.indexOf(u'\n', i);
            blank(code, i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == u'/' && next == u'*') {
            const qsizetype close = code.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = close < 0 ? n : close + 2;
            blank(code, i, end);
            i = end;
            lineStart = false;
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(code[i]))
                ++i;
            const QStringView word = QStringView(code).mid(start, i - start);
            // In 1'000 the word stops after the 1. Reading on over the separator keeps the `'`
            // from being taken for the start of a character literal.
            const bool number = word.front().isDigit();
            if (i < n && code[i] == u'"' && (word == u"R" || word == u"u8R" || word == u"uR" || word == u"UR" || word == u"LR")) {
                // R"delimiter( ... )delimiter"
                const qsizetype open = code.indexOf(u'(', i);
                // Only this exact text ends the literal; quotes and backslashes inside mean
                // nothing. For R"x(a)x" it is `)x"`.
                const QString closing = u')' + code.mid(i + 1, open - i - 1) + u'"';
                const qsizetype close = open < 0 ? -1 : code.indexOf(closing, open);
                const qsizetype end = close < 0 ? n : close + closing.size();
                blank(code, i, end);
                i = end;
            } else if (number) {
                // Digit separators and exponents belong to the number.
                while (i < n && (isWordChar(code[i]) || code[i] == u'\'' || code[i] == u'.'))
                    ++i;
            }
            lineStart = false;
        } else if (c == u'"' || c == u'\'') {
            const qsizetype end = quotedEnd(code, i);
            blank(code, i, end);
            i = end;
            lineStart = false;
        } else {
            ++i;
            lineStart = false;
        }
    }
    return code;
}

// Finds the bracket that closes the one at `open` (of any of the three kinds).
qsizetype matching(const QString &code, qsizetype open)
{
    // The three kinds share one count, which relies on balanced code. Without a closing bracket
    // the result is the text's size, not -1.
    int depth = 0;
    for (qsizetype k = open; k < code.size(); ++k) {
        const QChar c = code[k];
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if ((c == u')' || c == u']' || c == u'}') && --depth == 0)
            return k;
    }
    return code.size();
}

qsizetype skipSpace(const QString &code, qsizetype k)
{
    while (k < code.size() && code[k].isSpace())
        ++k;
    return k;
}

QStringView wordAt(const QString &code, qsizetype k)
{
    // The result is empty when no word starts at k. It is a view into `code`, which must outlive
    // it unchanged.
    qsizetype end = k;
    while (end < code.size() && isWordChar(code[end]))
        ++end;
    return QStringView(code).mid(k, end - k);
}

// After a lambda's introducer (ending at `close`): where its body opens, or
// -1 when what follows is no lambda (a subscript, a structured binding).
qsizetype lambdaBody(const QString &code, qsizetype close)
{
    qsizetype k = skipSpace(code, close + 1);
    if (k >= code.size())
        return -1;
    const QStringView word = wordAt(code, k);
    // `auto &[a, b] = pair` gets as far as this check and fails it, since `=` does not follow a
    // lambda's introducer.
    const bool starts = code[k] == u'(' || code[k] == u'{' || code[k] == u'<' || code.mid(k, 2) == u"->" || word == u"mutable"
        || word == u"constexpr" || word == u"consteval" || word == u"noexcept";
    if (!starts)
        return -1;
    for (; k < code.size(); ++k) {
        const QChar c = code[k];
        if (c == u'{')
            return k;
        // Parameter lists are jumped over, so a `{` in a default argument is not taken for the
        // body.
        if (c == u'(' || c == u'[')
            k = matching(code, k);
        else if (c == u';' || c == u')' || c == u']' || c == u'}' || c == u',')
            return -1;
    }
    return -1;
}

// Words after which `[` opens a lambda rather than a subscript.
bool introducesExpression(QStringView word)
{
    static constexpr std::array<std::u16string_view, 8> words{u"return", u"co_return", u"co_await", u"co_yield",
                                                             u"case",   u"throw",     u"else",     u"do"};
    return std::any_of(words.begin(), words.end(), [word](std::u16string_view w) { return word == QStringView(w); });
}

// Walks the stripped code token by token. m_code must not change after construction: m_lastWord is
// a view into it and m_lambdaBodies holds offsets into it.
class Scanner {
public:
    explicit Scanner(const QString &source) : m_code(codeOnly(source)) { m_root = newSegment(); }

    QList<CoAwaitFinding> run();

private:
    // Kept until the statement ends rather than reported at once, because the co_await that makes
    // it a finding may come later.
    struct Hazard {
        Kind kind;
        int line;
        int frame = -1; // a conditional's innermost bracket or block
    };
    struct CoAwait {
        int line;
        QList<int> frames; // the brackets and blocks it stands in
    };
    struct Segment {
        QList<CoAwait> coAwaits;
        QList<Hazard> hazards;
        // Set once the statement is judged or its contents have moved to another one, so that
        // nothing is reported twice.
        bool done = false;
    };
    // A group is a `(` or `[`; a bracedList is a `{` directly inside a group or another such list.
    // A block is any other brace that opens no lambda body.
    enum class FrameKind { group, bracedList, block, lambdaBody };
    struct Frame {
        FrameKind kind;
        int segment = -1;   // statements inside a block or a lambda body
        int enclosing = -1; // the statement a block opened in
        int line = 0;
        int id = 0;
    };

    int newSegment()
    {
        m_segments.append(Segment());
        return int(m_segments.size() - 1);
    }
    // The statement being read: the innermost block's or lambda body's.
    int &current()
    {
        // Groups and braced lists have no statement of their own, so their contents count towards
        // the one around them. The returned reference lets endStatement() put a new segment in
        // place.
        for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
            if (it->kind == FrameKind::block || it->kind == FrameKind::lambdaBody)
                return it->segment;
        }
        return m_root;
    }
    bool inExpression() const
    {
        // Only the innermost frame matters: in a lambda body passed as an argument this is false,
        // so its semicolons end statements again.
        return !m_frames.isEmpty() && (m_frames.last().kind == FrameKind::group || m_frames.last().kind == FrameKind::bracedList);
    }
    void finish(int segment)
    {
        Segment &s = m_segments[segment];
        if (s.done)
            return;
        s.done = true;
        if (s.coAwaits.isEmpty())
            return;
        for (const Hazard &hazard : s.hazards) {
            // A conditional only counts when a co_await is one of its operands.
            const auto inside = std::find_if(s.coAwaits.begin(), s.coAwaits.end(), [&](const CoAwait &await) {
                // With `f(a ? co_await x() : y)` the conditional's frame is the parenthesis, which
                // is among the co_await's frames, so it counts. With `co_await f(a ? b : c)` the
                // co_await stands outside that parenthesis, and it does not.
                return hazard.kind != Kind::conditionalExpression || await.frames.contains(hazard.frame);
            });
            if (inside != s.coAwaits.end())
                m_findings.append({hazard.kind, hazard.line, inside->line});
        }
    }
    void push(FrameKind kind, int segment = -1, int enclosing = -1)
    {
        // Ids are not reused, so hazards and co_awaits can still be compared after their frame has
        // closed.
        m_frames.append({kind, segment, enclosing, m_line, ++m_lastFrameId});
    }
    // The open brackets and blocks, from the file's level (0) in.
    QList<int> openFrames() const
    {
        QList<int> ids{0};
        for (const Frame &frame : m_frames)
            ids.append(frame.id);
        return ids;
    }
    void endStatement()
    {
        // newSegment() grows m_segments and not m_frames, so this reference survives the call.
        int &segment = current();
        finish(segment);
        segment = newSegment();
    }
    void openBracket(qsizetype at);
    void openBrace(qsizetype at);
    void closeBrace(qsizetype at);

    QString m_code;
    QList<Segment> m_segments;
    QList<Frame> m_frames;
    // Offsets of `{` that openBracket() found by looking ahead, for openBrace() to recognise when
    // the walk arrives there.
    QSet<qsizetype> m_lambdaBodies;
    QList<CoAwaitFinding> m_findings;
    int m_root = -1;
    int m_line = 1;
    int m_lastFrameId = 0;
    QStringView m_lastWord; // the previous token when it was a word
    QChar m_lastSymbol;     // the previous token when it was not
};

void Scanner::openBracket(qsizetype at)
{
    // After a name, `)` or `]` it is a subscript, after `[` or before one an attribute.
    const bool lambdaPosition = m_lastWord.isEmpty()
        ? m_lastSymbol != u')' && m_lastSymbol != u']' && m_lastSymbol != u'['
        : introducesExpression(m_lastWord);
    const bool attribute = at + 1 < m_code.size() && m_code[at + 1] == u'[';
    if (lambdaPosition && !attribute) {
        // This only looks ahead. The walk goes on right after the `[`, and the captures are read
        // as an ordinary group.
        const qsizetype close = matching(m_code, at);
        const qsizetype body = lambdaBody(m_code, close);
        if (body >= 0) {
            m_lambdaBodies.insert(body);
            // `[]` captures nothing and is no hazard; `[&]`, `[this]` and `[x]` are.
            if (!m_code.mid(at + 1, close - at - 1).trimmed().isEmpty())
                m_segments[current()].hazards.append({Kind::capturingLambda, m_line});
        }
    }
    push(FrameKind::group);
}

void Scanner::openBrace(qsizetype at)
{
    // Has to be tested first: a lambda passed as an argument opens inside parentheses and would
    // otherwise be recorded as a braced temporary.
    if (m_lambdaBodies.contains(at)) {
        push(FrameKind::lambdaBody, newSegment());
    } else if (inExpression()) {
        m_segments[current()].hazards.append({Kind::bracedTemporary, m_line});
        push(FrameKind::bracedList);
    } else {
        // A block, or a braced initialiser of the statement: told apart at its end.
        const int enclosing = current();
        push(FrameKind::block, newSegment(), enclosing);
    }
}

void Scanner::closeBrace(qsizetype at)
{
    if (m_frames.isEmpty())
        return;
    const Frame frame = m_frames.takeLast();
    if (frame.kind == FrameKind::lambdaBody) {
        // Ends just the body's last statement; the one holding the lambda continues after the
        // brace.
        finish(frame.segment);
        return;
    }
    if (frame.kind != FrameKind::block)
        return;
    // What follows the brace decides: `auto x = T{co_await f()};` has a `;` there and is an
    // initialiser. `struct S { int a; };` takes the same path but gives no finding, as no co_await
    // shares its statement.
    const qsizetype after = skipSpace(m_code, at + 1);
    const QChar next = after < m_code.size() ? m_code[after] : QChar();
    const bool initialiser = next == u';' || next == u',' || next == u')' || next == u'.' || next == u'?';
    if (initialiser) {
        // `Name{...};`: its contents belong to the statement it stands in.
        Segment inner = m_segments[frame.segment];
        // Its contents are judged with the outer statement; left open, it would be reported again
        // by the last loop of run().
        m_segments[frame.segment].done = true;
        Segment &outer = m_segments[frame.enclosing];
        outer.coAwaits += inner.coAwaits;
        outer.hazards += inner.hazards;
        outer.hazards.append({Kind::bracedTemporary, frame.line});
        return;
    }
    // First the block's last statement, then the one the block belongs to. The co_await in `if
    // (co_await f()) { }` must not be paired with hazards after the brace.
    finish(frame.segment);
    endStatement();
}

QList<CoAwaitFinding> Scanner::run()
{
    const qsizetype n = m_code.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = m_code[i];
        if (c == u'\n') {
            ++m_line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (isWordChar(c)) {
            const QStringView word = wordAt(m_code, i);
            // `operator co_await` names a function and awaits nothing.
            if (word == u"co_await" && m_lastWord != u"operator")
                m_segments[current()].coAwaits.append({m_line, openFrames()});
            m_lastWord = word;
            i += word.size();
            continue;
        }
        switch (c.unicode()) {
        case u'[':
            openBracket(i);
            break;
        case u'(':
            push(FrameKind::group);
            break;
        case u')':
        case u']':
            // A closer that meets no group on top is ignored, so it cannot remove a block's frame.
            if (!m_frames.isEmpty() && m_frames.last().kind == FrameKind::group)
                m_frames.removeLast();
            break;
        case u'{':
            openBrace(i);
            break;
        case u'}':
            closeBrace(i);
            break;
        case u';':
            // The semicolons in a `for (a; b; c)` header stand inside a group, so the header
            // remains one statement.
            if (!inExpression())
                endStatement();
            break;
        case u'?':
            m_segments[current()].hazards.append({Kind::conditionalExpression, m_line, m_frames.isEmpty() ? 0 : m_frames.last().id});
            break;
        default:
            break;
        }
        m_lastWord = {};
        m_lastSymbol = c;
        ++i;
    }
    // Judges statements the text ended in without a `;`; those already done return at once.
    for (int segment = 0; segment < m_segments.size(); ++segment)
        finish(segment);
    std::sort(m_findings.begin(), m_findings.end(),
              [](const CoAwaitFinding &a, const CoAwaitFinding &b) { return a.line < b.line; });
    return m_findings;
}

} // namespace

// `co_return a->b;`, `co_return *p;`, `co_return m_member;`: QCoro 0.8 moves
// from an lvalue handed to co_return, so what the pointer reaches is left
// empty.
QList<CoAwaitFinding> coReturnsThroughPointers(const QString &code)
{
    // Braces are excluded, so a returned lambda or braced object does not match.
    static const QRegularExpression statement(QStringLiteral(R"(\bco_return\s+([^;{}]*);)"));
    // Accepts only a plain chain of names, optionally dereferenced: `a->b.c` passes, while
    // `p->get()` fails on its parentheses.
    static const QRegularExpression chain(
        QStringLiteral(R"(^\*?\s*[A-Za-z_]\w*(\s*(->|\.)\s*[A-Za-z_]\w*)*$)"));
    QList<CoAwaitFinding> found;
    for (const QRegularExpressionMatch &match : statement.globalMatch(code)) {
        const QString expression = match.captured(1).trimmed();
        // `co_return a.b;` is a plain chain too but is dropped here. The m_ prefix is taken as the
        // sign of a member, reached through `this`.
        const bool throughPointer =
            expression.startsWith(u'*') || expression.contains(u"->") || expression.startsWith(u"m_");
        if (!throughPointer || !chain.match(expression).hasMatch())
            continue;
        const int line = int(code.left(match.capturedStart()).count(u'\n')) + 1;
        found.append({Kind::returnedThroughPointer, line, line});
    }
    return found;
}

QList<CoAwaitFinding> findCoAwaitTemporaries(const QString &source)
{
    QList<CoAwaitFinding> found = Scanner(source).run();
    // Appended after the sorted scanner findings, so the joined list is not in line order as a
    // whole.
    found.append(coReturnsThroughPointers(codeOnly(source)));
    return found;
}

} // namespace quill::test
