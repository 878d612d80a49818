/*
 * Tells whether two settings values share a connection, and puts the accepted connection into
 * edited settings so that the other edits can be stored alone.
 */
#include "ConnectionFields.h"

namespace quill::ConnectionFields {

bool equal(const AISettings &a, const AISettings &b)
{
    return a.baseURL == b.baseURL && a.model == b.model && a.apiKey == b.apiKey && a.byokProviderID == b.byokProviderID
        && a.byokProfiles == b.byokProfiles && a.byokAPIKeys == b.byokAPIKeys
        && a.unreadableKeyProviders == b.unreadableKeyProviders;
}

AISettings withConnectionOf(AISettings value, const AISettings &accepted)
{
    // The same seven fields as in `equal`: one left out of either would let an unaccepted edit be
    // stored.
    value.baseURL = accepted.baseURL;
    value.model = accepted.model;
    value.apiKey = accepted.apiKey;
    value.byokProviderID = accepted.byokProviderID;
    value.byokProfiles = accepted.byokProfiles;
    value.byokAPIKeys = accepted.byokAPIKeys;
    value.unreadableKeyProviders = accepted.unreadableKeyProviders;
    return value;
}

} // namespace quill::ConnectionFields
