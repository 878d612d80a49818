/*
 * Decides from a request and the text of its URL whether it may be sent, and answers with the
 * first rule it breaks. The URL rules run before the syntax checks on method and fields, so a
 * request that breaks both is reported for its URL. Hosts are judged by spelling alone, with no
 * name lookup. The check on a bare QUrl and the one on a full request share isLoopbackHost, so a
 * change there moves both.
 */
#include "HttpRequestPolicy.h"

namespace quill {

namespace {

// Checked on every request, so it reads the text in place.
bool isDottedQuadLoopback(QStringView host)
{
    int parts = 0;
    for (QStringView part : host.tokenize(u'.')) {
        // Three digits at most keep `value` at 999 or less, so it cannot overflow before the check
        // against 255.
        if (++parts > 4 || part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255 || (parts == 1 && value != 127))
            return false;
    }
    return parts == 4;
}

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

} // namespace

bool isHttpFieldValue(const QByteArray &value)
{
    for (char c : value) {
        // Where plain char is signed, bytes from 0x80 up would be negative and fail the test
        // against 0x20; as unsigned they pass, so UTF-8 text is accepted.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

bool isLoopbackHost(const QString &rawHost)
{
    QStringView host(rawHost);
    if (host.size() >= 2 && host.startsWith(u'[') && host.endsWith(u']'))
        host = host.sliced(1, host.size() - 2);
    return host.compare(u"localhost", Qt::CaseInsensitive) == 0 || host == u"::1" || isDottedQuadLoopback(host);
}

bool mayCarryCredential(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()));
}

bool carriesCredential(const HttpRequest &request, const HttpTarget &target)
{
    return target.hasUserInfo || request.headers.contains("Authorization");
}

std::optional<HttpError> checkRequestPolicy(const HttpRequest &request, const HttpTarget &target)
{
    const QString scheme = target.scheme.toLower();
    if (scheme != u"http" && scheme != u"https")
        return HttpError{HttpErrorKind::refusedByPolicy, QStringLiteral("only http and https are allowed")};
    if (target.host.isEmpty())
        return HttpError{HttpErrorKind::invalidRequest, QStringLiteral("the URL has no host")};
    // Plain http without a credential may go to any host; only the two together are refused.
    if (scheme == u"http" && carriesCredential(request, target) && !isLoopbackHost(target.host))
        return HttpError{HttpErrorKind::refusedByPolicy,
                         QStringLiteral("a credential goes over https or to a loopback host only")};
    if (!isToken(request.method))
        return HttpError{HttpErrorKind::invalidRequest, QStringLiteral("the method is not a token")};
    for (const HttpHeader &field : request.headers) {
        if (!isToken(field.name))
            return HttpError{HttpErrorKind::invalidRequest, QStringLiteral("a header name is not a token")};
        if (!isHttpFieldValue(field.value))
            return HttpError{HttpErrorKind::invalidRequest, QStringLiteral("a header value holds a control character")};
    }
    return std::nullopt;
}

} // namespace quill
