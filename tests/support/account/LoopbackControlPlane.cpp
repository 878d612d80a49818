/*
 * Answers HTTP requests as an account service would, from state held in memory. The constructor
 * hands the server a handler, and each request then runs through `handle`, which first looks for a
 * queued one-shot answer, then resolves the bearer token and picks a route by method and target.
 * The test thread sets up and inspects the same state from outside, so its methods and `handle`
 * share one mutex. The route functions and their helpers run with that mutex already held and must
 * not lock it again, because std::mutex is not recursive.
 */
#include "LoopbackControlPlane.h"

#include <QJsonDocument>

namespace quill::test {

namespace {

// Converting to UTC first makes Qt::ISODate end the text in "Z", without fractions of a second:
// the default refresh time becomes "2026-03-01T08:45:00Z".
QString dateText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ScriptedAnswer ok(const QJsonObject &body)
{
    return ScriptedAnswer::json(200, compact(body));
}

// The `message` key is left out altogether when there is no text, so clients also meet refusals
// that carry a code alone.
ScriptedAnswer refused(int status, const QString &code, const QString &message = {})
{
    QJsonObject body{{QStringLiteral("code"), code}};
    if (!message.isEmpty())
        body.insert(QStringLiteral("message"), message);
    return ScriptedAnswer::json(status, compact(body));
}

// Serves both for a token that is not accepted and for an accepted one whose account cannot be
// found.
ScriptedAnswer unauthorized()
{
    return refused(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again."));
}

// The device token route reports errors under `error`, with status 400 throughout, where the other
// routes use `code`.
ScriptedAnswer oauthError(const char *error)
{
    return ScriptedAnswer::json(400, compact(QJsonObject{{QStringLiteral("error"), QLatin1String(error)}}));
}

// Zero is a state of its own: 1 gives "available", 0 "empty", -1 "overdrawn".
QString walletStatus(qint64 balance)
{
    if (balance > 0)
        return QStringLiteral("available");
    return balance == 0 ? QStringLiteral("empty") : QStringLiteral("overdrawn");
}

// A body that is not a JSON object, a missing key and a value that is not a string all end as an
// empty string, which the callers answer with 400.
QString deviceIDOf(const ReceivedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object().value(QStringLiteral("device_id")).toString();
}

// Its length is also used to cut the pack ID out of a target, so matching and cutting stay in step
// when the path changes.
const QString kPackPrefix = QStringLiteral("/v1/language-packs/");

} // namespace

// The default times are fixed instants in UTC, not offsets from the current time, so answers are
// the same on every run. A test that needs other times sets them before the credential or token is
// issued.
LoopbackControlPlane::LoopbackControlPlane(LoopbackHttpServer::Scheme scheme)
    : m_server(scheme),
      m_refreshAfter(QDateTime(QDate(2026, 3, 1), QTime(8, 45), Qt::UTC)),
      m_expiresAt(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)),
      m_refreshTokenExpiresAt(QDateTime(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC))
{
    // The handler keeps `this`, so the object has to stay at its address; the mutex member already
    // rules out copying and moving it.
    m_server.setHandler([this](const ReceivedRequest &request) { return handle(request); });
}

// ---- set-up and inspection (test thread) ----

void LoopbackControlPlane::addAccount(Account account)
{
    // Order matters: the first account added approves device sign-ins whose plan names no user.
    std::lock_guard lock(m_mutex);
    m_accounts.append(std::move(account));
}

// Returns a copy made under the lock, so it is a snapshot: a later purchase does not show in it,
// and changing it changes nothing here.
std::optional<LoopbackControlPlane::Account> LoopbackControlPlane::account(const QString &userID) const
{
    std::lock_guard lock(m_mutex);
    for (const Account &account : m_accounts) {
        if (account.userID == userID)
            return account;
    }
    return std::nullopt;
}

// An unknown user is ignored. The ledger revision stays as it is; only `purchase` raises it.
void LoopbackControlPlane::setBalance(const QString &userID, qint64 credits)
{
    std::lock_guard lock(m_mutex);
    for (Account &account : m_accounts) {
        if (account.userID == userID)
            account.balanceCredits = credits;
    }
}

// The user ID is not checked against the accounts. A session for an unknown user is accepted as a
// bearer, but the session and wallet routes then answer 401, which lets a test play an account
// that has gone.
QString LoopbackControlPlane::startSession(const QString &userID)
{
    std::lock_guard lock(m_mutex);
    const QString token = newToken(QStringLiteral("session-"));
    m_sessions.insert(token, userID);
    return token;
}

// Turns false once the token is revoked or its account deleted through the service's own routes.
bool LoopbackControlPlane::isSessionValid(const QString &token) const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.contains(token);
}

void LoopbackControlPlane::setPolicyStatus(const QString &status)
{
    std::lock_guard lock(m_mutex);
    m_policyStatus = status;
}

void LoopbackControlPlane::setSyncPacks(const QJsonArray &packs)
{
    std::lock_guard lock(m_mutex);
    m_syncPacks = packs;
}

// Applies to device codes requested from now on; a flow already started keeps the copy of the plan
// it began with.
void LoopbackControlPlane::setDeviceCodePlan(DeviceCodePlan plan)
{
    std::lock_guard lock(m_mutex);
    m_plan = std::move(plan);
}

QString LoopbackControlPlane::lastUserCode() const
{
    std::lock_guard lock(m_mutex);
    return m_lastUserCode;
}

// Both times are read when a credential is issued, so this has no effect on answers already sent.
void LoopbackControlPlane::setCredentialTimes(const QDateTime &refreshAfter, const QDateTime &expiresAt)
{
    std::lock_guard lock(m_mutex);
    m_refreshAfter = refreshAfter;
    m_expiresAt = expiresAt;
}

void LoopbackControlPlane::setCredentialBaseURL(const QString &baseURL)
{
    std::lock_guard lock(m_mutex);
    m_credentialBaseURL = baseURL;
}

// Each grant stores the expiry in force when it was made; earlier grants keep theirs.
void LoopbackControlPlane::setRefreshTokenExpiry(const QDateTime &expiresAt)
{
    std::lock_guard lock(m_mutex);
    m_refreshTokenExpiresAt = expiresAt;
}

void LoopbackControlPlane::setRenewRefreshTokenOnIssue(bool renew)
{
    std::lock_guard lock(m_mutex);
    m_renewRefreshTokenOnIssue = renew;
}

// Leaves the same state as the HTTP route in `issueRefreshToken`, including the entry in the list
// of granted tokens, so tests that compare that list must count these too.
QString LoopbackControlPlane::grantRefreshToken(const QString &userID, const QString &deviceID)
{
    std::lock_guard lock(m_mutex);
    const QString token = newToken(QStringLiteral("refresh-"));
    m_refreshTokens.insert(token, RefreshGrant{userID, deviceID, m_refreshTokenExpiresAt});
    m_grantedRefreshTokens.append(token);
    return token;
}

// The token is no longer accepted but stays in the list of granted tokens, which is a history and
// not the set of live ones.
void LoopbackControlPlane::revokeRefreshToken(const QString &token)
{
    std::lock_guard lock(m_mutex);
    m_refreshTokens.remove(token);
}

QList<LoopbackControlPlane::IssuedCredential> LoopbackControlPlane::issuedCredentials() const
{
    std::lock_guard lock(m_mutex);
    return m_issued;
}

QStringList LoopbackControlPlane::grantedRefreshTokens() const
{
    std::lock_guard lock(m_mutex);
    return m_grantedRefreshTokens;
}

void LoopbackControlPlane::addPack(PackListing listing)
{
    std::lock_guard lock(m_mutex);
    m_packs.append(std::move(listing));
}

// True for bought packs only. A free pack gives false here although the service treats it as
// unlocked, because buying it is answered "already_unlocked" and records nothing.
bool LoopbackControlPlane::hasUnlocked(const QString &userID, const QString &packId) const
{
    std::lock_guard lock(m_mutex);
    return m_unlocked.value(userID).contains(packId);
}

// Answers queue up per route and are used in the order given, so two calls fail the next two
// requests. The key is the method, a space and the whole target, for example "GET /v1/wallet", and
// must match exactly.
void LoopbackControlPlane::failNext(const QByteArray &method, const QByteArray &target, ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_oneShots[method + ' ' + target].append(std::move(answer));
}

// Needs no lock on `m_mutex`, as it reads only the server's record of requests and none of the
// state kept here.
int LoopbackControlPlane::requestCount(const QByteArray &method, const QByteArray &target) const
{
    int count = 0;
    for (const ReceivedRequest &request : m_server.received())
        count += request.method == method && request.target == target;
    return count;
}

// ---- the service (server thread) ----

QString LoopbackControlPlane::newToken(const QString &prefix)
{
    // One counter serves all prefixes, so no number is used twice across kinds: "device-1" may be
    // followed by "session-2". The increment is not atomic, so the caller must hold the mutex.
    return prefix + QString::number(++m_counter);
}

// The result has three forms that callers must keep apart: nullopt when no bearer was sent, a
// Bearer with an empty user ID when the token is unknown, and a filled one when it is accepted.
// Routes open to signed-out clients let the first pass and refuse the second.
std::optional<LoopbackControlPlane::Bearer> LoopbackControlPlane::bearerOf(const ReceivedRequest &request) const
{
    const std::optional<QByteArray> field = request.headers.value("Authorization");
    if (!field || !field->startsWith("Bearer "))
        return std::nullopt;
    // 7 is the length of "Bearer " with its space.
    const QString token = QString::fromUtf8(field->mid(7));
    if (const auto session = m_sessions.constFind(token); session != m_sessions.constEnd())
        return Bearer{QStringLiteral("session"), *session};
    if (const auto grant = m_refreshTokens.constFind(token); grant != m_refreshTokens.constEnd())
        return Bearer{QStringLiteral("refresh"), grant->userID};
    return Bearer{}; // presented, but not accepted
}

std::optional<ScriptedAnswer> LoopbackControlPlane::handle(const ReceivedRequest &request)
{
    // Held until the answer is built, so a request sees and changes the state as a whole, and the
    // test thread cannot read it halfway.
    std::lock_guard lock(m_mutex);
    // Comes before the bearer check and the routes, so a one-shot answer changes no other state: a
    // purchase failed this way takes no credits. A used-up list stays in the map, and takeFirst()
    // must not be called on an empty one, hence the second test.
    if (auto shots = m_oneShots.find(request.method + ' ' + request.target); shots != m_oneShots.end() && !shots->isEmpty())
        return shots->takeFirst();
    const QString target = QString::fromUtf8(request.target);
    const QByteArray &method = request.method;
    const std::optional<Bearer> bearer = bearerOf(request);
    const bool session = bearer && bearer->kind == u"session";

    // The routes from here down to telemetry never look at the bearer; even an unknown token gets
    // the normal answer.
    if (method == "GET" && target == u"/v1/client-policy") {
        return ok({{QStringLiteral("status"), m_policyStatus},
                   {QStringLiteral("minimum_build"), 1},
                   {QStringLiteral("latest_build"), 42},
                   {QStringLiteral("minimum_api_version"), 2},
                   {QStringLiteral("policy_version"), QStringLiteral("loopback-1")},
                   {QStringLiteral("update_url"), QStringLiteral("https://quillvane.example.test/download")}});
    }
    // 304 means "not modified", so no configuration is sent and the client goes on with what it
    // has.
    if (method == "GET" && target == u"/v1/convert-config")
        return ScriptedAnswer::json(304, {});
    if (method == "GET" && target == u"/v1/lexicon/sync")
        return ok({{QStringLiteral("packs"), m_syncPacks}});
    if (method == "POST" && target == u"/api/auth/device/code")
        return deviceCode();
    if (method == "POST" && target == u"/api/auth/device/token")
        return deviceToken(request);
    if (method == "POST" && target == u"/v1/telemetry/network")
        return ok({});

    // Everything below needs an accepted bearer, some of them a session.
    if (target == u"/v1/language-packs/catalog" && method == "GET")
        return bearer && bearer->userID.isEmpty() ? unauthorized() : catalog(bearer);
    // No bearer is fine here, since free packs can be had signed out; a token that is not accepted
    // is refused instead of being treated as signed out.
    if (target.startsWith(kPackPrefix) && target.endsWith(u"/download") && method == "GET") {
        if (bearer && bearer->userID.isEmpty())
            return unauthorized();
        // From "/v1/language-packs/abc/download" the first step leaves "abc/download" and the
        // second "abc".
        const QString packId = target.mid(kPackPrefix.size()).chopped(QStringLiteral("/download").size());
        return download(bearer, packId);
    }
    // The one route below the public ones that needs a bearer and takes either kind, so a client
    // can renew its credential with the refresh token alone.
    if (method == "POST" && target == u"/v1/inference-credentials")
        return bearer && !bearer->userID.isEmpty() ? issueCredential(*bearer, request) : unauthorized();
    // Below this line `bearer` is known to hold a value and may be dereferenced. A refresh token
    // is refused from here on, and so is an unknown target without a session, which gets 401 and
    // not the nullopt at the end.
    if (!session)
        return unauthorized();
    if (method == "GET" && target == u"/api/auth/get-session")
        return currentSession(*bearer);
    if (method == "GET" && target == u"/v1/wallet")
        return wallet(*bearer);
    if (method == "POST" && target == u"/v1/credential-refresh-token")
        return issueRefreshToken(*bearer, request);
    if (method == "POST" && target.startsWith(kPackPrefix) && target.endsWith(u"/purchase"))
        return purchase(*bearer, target.mid(kPackPrefix.size()).chopped(QStringLiteral("/purchase").size()));
    if (method == "POST" && target == u"/v1/session/revoke") {
        // The header can be read without a check because an accepted session was found through it.
        // Only this one session ends; the user's other sessions and refresh tokens remain.
        m_sessions.remove(QString::fromUtf8(request.headers.value("Authorization")->mid(7)));
        return ok({});
    }
    if (method == "POST" && target == u"/api/auth/delete-user") {
        // The account goes together with all its sessions and refresh tokens, the one used for
        // this request among them, so a second request with the same token gets 401.
        const QString userID = bearer->userID;
        m_accounts.removeIf([&](const Account &account) { return account.userID == userID; });
        m_sessions.removeIf([&](const auto &entry) { return entry.value() == userID; });
        m_refreshTokens.removeIf([&](const auto &entry) { return entry.value().userID == userID; });
        return ok({{QStringLiteral("success"), true}});
    }
    // Signed in, but no route matches: the handler has no answer of its own and leaves the request
    // to the server.
    return std::nullopt;
}

ScriptedAnswer LoopbackControlPlane::deviceCode()
{
    const QString deviceCode = newToken(QStringLiteral("device-"));
    // Relies on `newToken` having just run: "device-7" goes with "LOOP-0007". Four digits are a
    // minimum, so 10000 is written in full.
    const QString userCode = QStringLiteral("LOOP-%1").arg(m_counter, 4, 10, QLatin1Char('0'));
    // The plan is copied, so each flow runs its own script and keeps its own count of polls.
    m_deviceFlows.insert(deviceCode, DeviceFlow{m_plan, userCode, 0, false});
    m_lastUserCode = userCode;
    const QString uri = m_plan.verificationUri.value_or(m_server.baseUrl().toString() + QStringLiteral("/device"));
    QJsonObject body{{QStringLiteral("device_code"), deviceCode},
                     {QStringLiteral("user_code"), userCode},
                     {QStringLiteral("verification_uri"), uri},
                     {QStringLiteral("expires_in"), m_plan.expiresIn},
                     {QStringLiteral("interval"), m_plan.interval}};
    if (m_plan.sendCompleteUri)
        body.insert(QStringLiteral("verification_uri_complete"), uri + QStringLiteral("?user_code=") + userCode);
    return ok(body);
}

ScriptedAnswer LoopbackControlPlane::deviceToken(const ReceivedRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (body.value(QStringLiteral("grant_type")) != QStringLiteral("urn:ietf:params:oauth:grant-type:device_code"))
        return oauthError("unsupported_grant_type");
    const auto flow = m_deviceFlows.find(body.value(QStringLiteral("device_code")).toString());
    // Unknown codes and codes already exchanged for a session get the same error.
    if (flow == m_deviceFlows.end() || flow->consumed)
        return oauthError("invalid_grant");
    // Counts from zero, the slow-down answers first. With slowDownPolls 1 and pendingPolls 2, poll
    // 0 gets "slow_down", polls 1 and 2 "authorization_pending", and poll 3 the outcome. With the
    // defaults the second request is approved.
    const int poll = flow->polls++;
    if (poll < flow->plan.slowDownPolls)
        return oauthError("slow_down");
    if (poll < flow->plan.slowDownPolls + flow->plan.pendingPolls)
        return oauthError("authorization_pending");
    // Denied and expired flows are not marked consumed, so polling on repeats the same error
    // instead of turning into "invalid_grant".
    switch (flow->plan.outcome) {
    case DeviceOutcome::deny:
        return oauthError("access_denied");
    case DeviceOutcome::expire:
        return oauthError("expired_token");
    case DeviceOutcome::approve:
        break;
    }
    // A device code yields one session only; the next poll with it is refused above.
    flow->consumed = true;
    QString userID = flow->plan.approvingUserID;
    // The default user is looked up at approval and not when the code is handed out, so an account
    // added in between can still be the one that approves.
    if (userID.isEmpty() && !m_accounts.isEmpty())
        userID = m_accounts.first().userID;
    const QString token = newToken(QStringLiteral("session-"));
    m_sessions.insert(token, userID);
    return ok({{QStringLiteral("access_token"), token}, {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
}

ScriptedAnswer LoopbackControlPlane::currentSession(const Bearer &bearer) const
{
    for (const Account &account : m_accounts) {
        if (account.userID == bearer.userID) {
            return ok({{QStringLiteral("session"), QJsonObject{{QStringLiteral("userId"), account.userID}}},
                       {QStringLiteral("user"),
                        QJsonObject{{QStringLiteral("id"), account.userID}, {QStringLiteral("email"), account.email}}}});
        }
    }
    return unauthorized();
}

ScriptedAnswer LoopbackControlPlane::wallet(const Bearer &bearer) const
{
    for (const Account &account : m_accounts) {
        if (account.userID == bearer.userID) {
            // A wallet without purchases is at revision 1; the first purchase makes it 2.
            return ok({{QStringLiteral("ledger_revision"), m_ledgerRevisions.value(account.userID, 1)},
                       {QStringLiteral("balance_credits"), account.balanceCredits},
                       {QStringLiteral("wallet_status"), walletStatus(account.balanceCredits)}});
        }
    }
    return unauthorized();
}

ScriptedAnswer LoopbackControlPlane::issueCredential(const Bearer &bearer, const ReceivedRequest &request)
{
    const QString deviceID = deviceIDOf(request);
    if (deviceID.isEmpty())
        return refused(400, QStringLiteral("device_id_required"));
    // Must come before the body is built, as `credential_id` reuses the counter: "gateway-key-9"
    // belongs to "credential-9". The renewal below draws another number, so it has to follow.
    const QString apiKey = newToken(QStringLiteral("gateway-key-"));
    m_issued.append(IssuedCredential{bearer.kind, deviceID, apiKey});
    QJsonObject body{{QStringLiteral("base_url"), m_credentialBaseURL},
                     {QStringLiteral("api_key"), apiKey},
                     {QStringLiteral("model"), QStringLiteral("quill-standard")},
                     {QStringLiteral("credential_id"), QStringLiteral("credential-") + QString::number(m_counter)},
                     {QStringLiteral("expires_at"), dateText(m_expiresAt)},
                     {QStringLiteral("refresh_after"), dateText(m_refreshAfter)}};
    // Only a refresh-token bearer gets a renewal, never a session. The token it presented is not
    // removed and stays accepted until `revokeRefreshToken` is called, so a test can choose when
    // the old one stops working.
    if (bearer.kind == u"refresh" && m_renewRefreshTokenOnIssue) {
        const QString renewed = newToken(QStringLiteral("refresh-"));
        m_refreshTokens.insert(renewed, RefreshGrant{bearer.userID, deviceID, m_refreshTokenExpiresAt});
        m_grantedRefreshTokens.append(renewed);
        body.insert(QStringLiteral("refresh_token"), renewed);
        body.insert(QStringLiteral("refresh_token_expires_at"), dateText(m_refreshTokenExpiresAt));
    }
    return ok(body);
}

// `handle` calls this only behind the session check, so a refresh token cannot be used to obtain
// another one here.
ScriptedAnswer LoopbackControlPlane::issueRefreshToken(const Bearer &bearer, const ReceivedRequest &request)
{
    const QString deviceID = deviceIDOf(request);
    if (deviceID.isEmpty())
        return refused(400, QStringLiteral("device_id_required"));
    const QString token = newToken(QStringLiteral("refresh-"));
    m_refreshTokens.insert(token, RefreshGrant{bearer.userID, deviceID, m_refreshTokenExpiresAt});
    m_grantedRefreshTokens.append(token);
    return ok({{QStringLiteral("refresh_token"), token},
               {QStringLiteral("refresh_token_expires_at"), dateText(m_refreshTokenExpiresAt)}});
}

// The price is tested first, so a free pack needs no user at all; a priced one needs a user who
// has bought it.
bool LoopbackControlPlane::isUnlocked(const PackListing &listing, const std::optional<QString> &userID) const
{
    const QString packId = listing.pack.value(QStringLiteral("pack_id")).toString();
    return listing.priceCredits == 0 || (userID && m_unlocked.value(*userID).contains(packId));
}

QJsonObject LoopbackControlPlane::catalogRow(const PackListing &listing, const std::optional<QString> &userID) const
{
    QJsonObject row = listing.pack;
    // The catalogue shows the size of a pack but not its content. The count below therefore reads
    // the payload from the listing, as the row no longer has it; 3 entries and 2 phrases give 5,
    // and a missing array counts as 0.
    row.remove(QStringLiteral("payload"));
    const QJsonObject payload = listing.pack.value(QStringLiteral("payload")).toObject();
    row.insert(QStringLiteral("entry_count"), payload.value(QStringLiteral("entries")).toArray().size()
                                                  + payload.value(QStringLiteral("phrases")).toArray().size());
    row.insert(QStringLiteral("price_credits"), listing.priceCredits);
    const bool unlocked = isUnlocked(listing, userID);
    row.insert(QStringLiteral("unlocked"), unlocked);
    row.insert(QStringLiteral("locked_reason"), unlocked ? QStringLiteral("none") : QStringLiteral("purchase_required"));
    return row;
}

ScriptedAnswer LoopbackControlPlane::catalog(const std::optional<Bearer> &bearer) const
{
    QJsonArray rows;
    // No user means a signed-out client, who sees the same rows with every priced pack locked.
    // `handle` has already refused tokens that are not accepted.
    const std::optional<QString> userID = bearer ? std::optional<QString>(bearer->userID) : std::nullopt;
    for (const PackListing &listing : m_packs)
        rows.append(catalogRow(listing, userID));
    return ok({{QStringLiteral("packs"), rows}});
}

ScriptedAnswer LoopbackControlPlane::purchase(const Bearer &bearer, const QString &packId)
{
    for (const PackListing &listing : m_packs) {
        if (listing.pack.value(QStringLiteral("pack_id")).toString() != packId)
            continue;
        // Checked before any credits move, so buying a pack twice, or a free one, costs nothing
        // and leaves the ledger revision alone.
        if (isUnlocked(listing, bearer.userID))
            return ok({{QStringLiteral("status"), QStringLiteral("already_unlocked")}});
        for (Account &account : m_accounts) {
            if (account.userID != bearer.userID)
                continue;
            // A balance equal to the price is enough: 500 credits buy a pack for 500 and leave 0,
            // which the wallet reports as "empty".
            if (account.balanceCredits < listing.priceCredits)
                return refused(402, QStringLiteral("insufficient_credits"), QStringLiteral("Not enough credits."));
            account.balanceCredits -= listing.priceCredits;
            // The right-hand side is evaluated first, so value() still finds no entry on a first
            // purchase and gives 1, the number the wallet route shows until then. operator[] alone
            // would start from 0.
            m_ledgerRevisions[account.userID] = m_ledgerRevisions.value(account.userID, 1) + 1;
            m_unlocked[account.userID].insert(packId);
            return ok({{QStringLiteral("status"), QStringLiteral("purchased")}});
        }
        // The pack exists but the session's account does not.
        return unauthorized();
    }
    return refused(404, QStringLiteral("pack_not_found"));
}

ScriptedAnswer LoopbackControlPlane::download(const std::optional<Bearer> &bearer, const QString &packId) const
{
    const std::optional<QString> userID = bearer ? std::optional<QString>(bearer->userID) : std::nullopt;
    for (const PackListing &listing : m_packs) {
        if (listing.pack.value(QStringLiteral("pack_id")).toString() != packId)
            continue;
        // A pack that is not on offer gets 404 and a locked one 403, so a client can tell "gone"
        // from "not bought". Signed-out clients get past this for free packs only.
        if (!isUnlocked(listing, userID))
            return refused(403, QStringLiteral("pack_locked"), QStringLiteral("Buy this pack first."));
        return ok({{QStringLiteral("pack"), listing.pack}});
    }
    return refused(404, QStringLiteral("pack_not_found"));
}

} // namespace quill::test
