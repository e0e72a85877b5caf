// Reaching lobbies: creating one with the game's options and attributes,
// searching, joining by id, by an invitation with an answer either way, and
// from the overlay (a friend's "join game", and its "leave lobby").
#include "state.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Attributes given as three arrays: keys and values (bytes), kinds (Int).

struct GameAttribute {
    char *key;
    char *value;
    int kind;
};

// Tolerates a null array; entries that were never filled are null from calloc, so freeing all
// `count` entries frees only what was copied.
static void free_attributes(GameAttribute *attributes, int count)
{
    for (int i = 0; attributes && i < count; ++i) {
        std::free(attributes[i].key);
        std::free(attributes[i].value);
    }
    std::free(attributes);
}

// Returns null for null text and also when malloc fails; copy_attributes treats a null copy of an
// accepted attribute as EOS_UnexpectedError.
static char *copy_string(const vbyte *text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(reinterpret_cast<const char *>(text));
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Checks and copies the game's attributes (none when all three arrays are
// null). `kind_mask` keeps the bits of a kind attribute_from_game reads; the
// rest (a search's comparison) stays in the copy. EOS_InvalidParameters for
// arrays of different sizes or element types, more than `limit`, or an
// attribute attribute_from_game refuses.
static EOS_EResult copy_attributes(varray *keys, varray *values, varray *kinds, int kind_mask, int limit,
                                   GameAttribute **out, int *count)
{
    *out = nullptr;
    *count = 0;
    // No arrays at all means no attributes: success with a null list and a count of zero.
    if (!keys && !values && !kinds)
        return EOS_EResult::EOS_Success;
    // Giving only some of the three arrays, or arrays of different lengths, is refused rather than
    // read up to the shortest.
    if (!keys || !values || !kinds || keys->size != values->size || keys->size != kinds->size || keys->size > limit)
        return EOS_EResult::EOS_InvalidParameters;
    int n = keys->size;
    // Empty arrays also succeed with a null list, so callers must not index the result when the
    // count is zero.
    if (n == 0)
        return EOS_EResult::EOS_Success;
    // The element types are checked on the arrays themselves, so one check covers every element
    // read below.
    if (!keys->at || keys->at->kind != HBYTES || !values->at || values->at->kind != HBYTES || !kinds->at ||
        kinds->at->kind != HI32)
        return EOS_EResult::EOS_InvalidParameters;
    // calloc zeroes the entries, which lets free_attributes clean up a partly filled array after a
    // failure midway.
    GameAttribute *copy = static_cast<GameAttribute *>(std::calloc(static_cast<size_t>(n), sizeof(GameAttribute)));
    if (!copy)
        return EOS_EResult::EOS_UnexpectedError;
    for (int i = 0; i < n; ++i) {
        vbyte *key = hl_aptr(keys, vbyte *)[i];
        vbyte *value = hl_aptr(values, vbyte *)[i];
        int kind = hl_aptr(kinds, int)[i];
        EOS_Lobby_AttributeData data;
        EOS_ELobbyAttributeVisibility visibility;
        // Only the masked bits reach attribute_from_game, so a search kind such as 33 is checked
        // as type 1 (33 & 3) while the copy keeps 33 for its comparison.
        EOS_EResult result = attribute_from_game(key, kind & kind_mask, value, &data, &visibility);
        if (result == EOS_EResult::EOS_Success) {
            copy[i].key = copy_string(key);
            copy[i].value = copy_string(value);
            // The full, unmasked kind is stored; callers read the extra bits from the copy.
            copy[i].kind = kind;
            if (!copy[i].key || !copy[i].value)
                result = EOS_EResult::EOS_UnexpectedError;
        }
        // The first failure frees everything copied so far and leaves `*out` null and `*count`
        // zero.
        if (result != EOS_EResult::EOS_Success) {
            free_attributes(copy, n);
            return result;
        }
    }
    *out = copy;
    *count = n;
    return EOS_EResult::EOS_Success;
}

// ---------------------------------------------------------------------------
// Creating a lobby with options.

struct CreateLobbyWithRequest {
    // Owned by the request from the moment it is filled in; release_create_request frees the
    // attributes together with the request.
    request_head head;
    GameAttribute *attributes;
    int count;
    // Filled only once creation succeeds; the lobby id is kept here so it outlives the callback
    // info for the update and the answer.
    char lobby_id[LOBBY_ID_SIZE];
};

static void release_create_request(request_head *request)
{
    CreateLobbyWithRequest *create = reinterpret_cast<CreateLobbyWithRequest *>(request);
    free_attributes(create->attributes, create->count);
    std::free(create);
}

// Bits of the game's `flags` argument; for example flags 5 turns on presence and join by id and
// leaves the others off.
enum {
    LOBBY_PRESENCE = 1,
    LOBBY_ALLOW_INVITES = 2,
    LOBBY_JOIN_BY_ID = 4,
    LOBBY_NO_HOST_MIGRATION = 8,
    LOBBY_REJOIN_NEEDS_INVITE = 16,
};

static void EOS_CALL on_lobby_created_with(const EOS_Lobby_CreateLobbyCallbackInfo *info);
static void EOS_CALL on_lobby_attributes_published(const EOS_Lobby_UpdateLobbyCallbackInfo *info);

HL_PRIM void HL_NAME(create_lobby_with)(int permission, int maxMembers, vbyte *bucketId, int flags, varray *keys,
                                        varray *values, varray *kinds, vclosure *onCreated)
{
    if (!platform_ready("create_lobby_with"))
        return;
    GameAttribute *attributes = nullptr;
    int count = 0;
    // The mask 7 lets attribute_from_game see the low three bits of each kind; the loop below then
    // refuses any kind with higher bits, such as 9, which the mask alone would have passed on as
    // 1.
    EOS_EResult result =
        copy_attributes(keys, values, kinds, 7, EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES, &attributes, &count);
    for (int i = 0; result == EOS_EResult::EOS_Success && i < count; ++i)
        if (attributes[i].kind & ~7)
            result = EOS_EResult::EOS_InvalidParameters;
    // Permission must be 0 to 2 because it is cast straight to the permission level enum;
    // maxMembers must be positive before becoming a uint32_t.
    if (result == EOS_EResult::EOS_Success && (permission < 0 || permission > 2 || maxMembers <= 0 || flags < 0))
        result = EOS_EResult::EOS_InvalidParameters;
    // On any validation failure the attributes are freed here and the game's callback still hears
    // the result, in the code-and-bytes shape, through answer_lobby_later.
    if (result != EOS_EResult::EOS_Success) {
        free_attributes(attributes, count);
        egs_log("[EGS] Failed to create lobby : %d\n", result_code(result));
        answer_lobby_later(onCreated, ANSWER_CODE_BYTES, result, "create_lobby_with");
        return;
    }
    CreateLobbyWithRequest *request = static_cast<CreateLobbyWithRequest *>(
        request_new(sizeof(CreateLobbyWithRequest), onCreated, release_create_request, "create_lobby_with"));
    // The request does not own the attributes yet, so they are freed here when it cannot be made.
    if (!request) {
        free_attributes(attributes, count);
        return;
    }
    // From here on, the attributes belong to the request and are freed by release_create_request.
    request->attributes = attributes;
    request->count = count;
    EOS_Lobby_CreateLobbyOptions options = {};
    options.ApiVersion = EOS_LOBBY_CREATELOBBY_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.MaxLobbyMembers = static_cast<uint32_t>(maxMembers);
    options.PermissionLevel = static_cast<EOS_ELobbyPermissionLevel>(permission);
    options.bPresenceEnabled = (flags & LOBBY_PRESENCE) ? EOS_TRUE : EOS_FALSE;
    options.bAllowInvites = (flags & LOBBY_ALLOW_INVITES) ? EOS_TRUE : EOS_FALSE;
    options.BucketId = reinterpret_cast<const char *>(bucketId);
    options.bDisableHostMigration = (flags & LOBBY_NO_HOST_MIGRATION) ? EOS_TRUE : EOS_FALSE;
    options.bEnableJoinById = (flags & LOBBY_JOIN_BY_ID) ? EOS_TRUE : EOS_FALSE;
    options.bRejoinAfterKickRequiresInvite = (flags & LOBBY_REJOIN_NEEDS_INVITE) ? EOS_TRUE : EOS_FALSE;
    // The request travels as client data and comes back in on_lobby_created_with.
    EOS_Lobby_CreateLobby(g_lobby, &options, request, on_lobby_created_with);
}
TARNWICK_PRIM(_VOID, create_lobby_with, _I32 _I32 _BYTES _I32 _ARR _ARR _ARR _FUN(_VOID, _I32 _BYTES));

// The lobby id goes out even when publishing failed, so the game learns of a lobby that exists
// without its attributes alongside the failure code.
static void answer_created(CreateLobbyWithRequest *request, EOS_EResult result)
{
    if (result != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to publish the lobby's attributes : %d\n", result_code(result));
    deliver_code_bytes(request_take_closure(head_of(request)), result_code(result), to_vm_bytes(request->lobby_id),
                       nullptr, 1);
    request_finish(head_of(request));
}

// Writes the initial attributes in one update; the game hears of the lobby
// once the update has completed.
static void publish_attributes(CreateLobbyWithRequest *request)
{
    // A modification handle for the freshly created lobby, owned by the local user.
    EOS_Lobby_UpdateLobbyModificationOptions options = {};
    options.ApiVersion = EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.LobbyId = request->lobby_id;
    EOS_HLobbyModification modification = nullptr;
    EOS_EResult result = EOS_Lobby_UpdateLobbyModification(g_lobby, &options, &modification);
    // A success without a handle is turned into a failure so that the loop never adds attributes
    // to a null handle.
    if (result == EOS_EResult::EOS_Success && !modification)
        result = EOS_EResult::EOS_UnexpectedError;
    for (int i = 0; result == EOS_EResult::EOS_Success && i < request->count; ++i) {
        const GameAttribute &a = request->attributes[i];
        EOS_Lobby_AttributeData data;
        EOS_LobbyModification_AddAttributeOptions add = {};
        add.ApiVersion = EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST;
        // The stored kind already passed the check in create_lobby_with; visibility is written
        // straight into the add options.
        result = attribute_from_game(reinterpret_cast<vbyte *>(a.key), a.kind, reinterpret_cast<vbyte *>(a.value),
                                     &data, &add.Visibility);
        add.Attribute = &data;
        if (result == EOS_EResult::EOS_Success)
            result = EOS_LobbyModification_AddAttribute(modification, &add);
    }
    // On failure the handle, if any, is released and the game is answered at once with the lobby
    // id and the error code.
    if (result != EOS_EResult::EOS_Success) {
        if (modification)
            EOS_LobbyModification_Release(modification);
        answer_created(request, result);
        return;
    }
    EOS_Lobby_UpdateLobbyOptions update = {};
    update.ApiVersion = EOS_LOBBY_UPDATELOBBY_API_LATEST;
    update.LobbyModificationHandle = modification;
    // The request is the client data again, answered by on_lobby_attributes_published; the local
    // handle is released right after the update is started.
    EOS_Lobby_UpdateLobby(g_lobby, &update, request, on_lobby_attributes_published);
    EOS_LobbyModification_Release(modification);
}

// Results that request_completes does not accept are ignored here and leave the request as it is.
static void EOS_CALL on_lobby_created_with(const EOS_Lobby_CreateLobbyCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    CreateLobbyWithRequest *request = static_cast<CreateLobbyWithRequest *>(info->ClientData);
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to create lobby : %d\n", result_code(info->ResultCode));
        // A failed creation has no lobby id, so the bytes argument is null.
        deliver_code_bytes(request_take_closure(head_of(request)), result_code(info->ResultCode), nullptr, nullptr, 1);
        request_finish(head_of(request));
        return;
    }
    copy_text(request->lobby_id, sizeof request->lobby_id, info->LobbyId);
    // With no attributes to write, the game is answered at once; otherwise the answer waits for
    // the update.
    if (request->count == 0)
        answer_created(request, EOS_EResult::EOS_Success);
    else
        publish_attributes(request);
}

// The update's result code becomes the answer's code, with the lobby id saved at creation.
static void EOS_CALL on_lobby_attributes_published(const EOS_Lobby_UpdateLobbyCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    answer_created(static_cast<CreateLobbyWithRequest *>(info->ClientData), info->ResultCode);
}

// ---------------------------------------------------------------------------
// Search.

struct SearchRequest {
    request_head head;
    // The search handle must live until the find callback has read its results;
    // release_search_request releases it with the request.
    EOS_HLobbySearch search;
};

static void release_search_request(request_head *request)
{
    SearchRequest *search = reinterpret_cast<SearchRequest *>(request);
    if (search->search)
        EOS_LobbySearch_Release(search->search);
    std::free(search);
}

static void EOS_CALL on_lobbies_found(const EOS_LobbySearch_FindCallbackInfo *info);

// The search's criteria: by lobby id, by member, or by bucket and attributes.
static EOS_EResult set_search_criteria(EOS_HLobbySearch search, vbyte *bucketId, const GameAttribute *criteria,
                                       int count, vbyte *lobbyId, vbyte *memberId)
{
    // Only one criterion kind is applied, in this order of precedence: lobby id, then member, then
    // bucket and attributes; search_lobbies makes sure only one of them is given.
    if (lobbyId) {
        EOS_LobbySearch_SetLobbyIdOptions options = {};
        options.ApiVersion = EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST;
        options.LobbyId = reinterpret_cast<const char *>(lobbyId);
        return EOS_LobbySearch_SetLobbyId(search, &options);
    }
    if (memberId) {
        EOS_LobbySearch_SetTargetUserIdOptions options = {};
        options.ApiVersion = EOS_LOBBYSEARCH_SETTARGETUSERID_API_LATEST;
        // The member is named by its product user id in text form, converted here.
        options.TargetUserId = EOS_ProductUserId_FromString(reinterpret_cast<const char *>(memberId));
        return EOS_LobbySearch_SetTargetUserId(search, &options);
    }
    EOS_EResult result = EOS_EResult::EOS_Success;
    // The bucket, when given, is matched for equality as a string parameter; attributes may also
    // be used without a bucket.
    if (bucketId) {
        EOS_Lobby_AttributeData data = {};
        data.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
        data.Key = EOS_LOBBY_SEARCH_BUCKET_ID;
        data.ValueType = EOS_EAttributeType::EOS_AT_STRING;
        data.Value.AsUtf8 = reinterpret_cast<const char *>(bucketId);
        EOS_LobbySearch_SetParameterOptions options = {};
        options.ApiVersion = EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST;
        options.Parameter = &data;
        options.ComparisonOp = EOS_EComparisonOp::EOS_CO_EQUAL;
        result = EOS_LobbySearch_SetParameter(search, &options);
    }
    for (int i = 0; result == EOS_EResult::EOS_Success && i < count; ++i) {
        EOS_Lobby_AttributeData data;
        EOS_ELobbyAttributeVisibility visibility;
        // Only the two type bits go to attribute_from_game, and the comparison comes from the bits
        // at 16 and above; a kind of 33 therefore searches type 1 with comparison 2.
        result = attribute_from_game(reinterpret_cast<vbyte *>(criteria[i].key), criteria[i].kind & 3,
                                     reinterpret_cast<vbyte *>(criteria[i].value), &data, &visibility);
        EOS_LobbySearch_SetParameterOptions options = {};
        options.ApiVersion = EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST;
        options.Parameter = &data;
        options.ComparisonOp = static_cast<EOS_EComparisonOp>(criteria[i].kind >> 4);
        // The parameter is set only when the attribute converted, so the options built from a
        // failed conversion are never used.
        if (result == EOS_EResult::EOS_Success)
            result = EOS_LobbySearch_SetParameter(search, &options);
    }
    return result;
}

HL_PRIM void HL_NAME(search_lobbies)(vbyte *bucketId, varray *keys, varray *values, varray *kinds, vbyte *lobbyId,
                                     vbyte *memberId, int maxResults, vclosure *onFound)
{
    if (!platform_ready("search_lobbies"))
        return;
    GameAttribute *criteria = nullptr;
    int count = 0;
    // A criterion's kind is the attribute's type and, above it, the comparison: type + 16 * op.
    EOS_EResult result =
        copy_attributes(keys, values, kinds, 3, EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES, &criteria, &count);
    // Kinds with bits 4 or 8 set, or a comparison past EOS_CO_CONTAINS, are refused; for example
    // 37 fails because 37 & 12 is 4.
    for (int i = 0; result == EOS_EResult::EOS_Success && i < count; ++i)
        if ((criteria[i].kind & 12) || (criteria[i].kind >> 4) > static_cast<int>(EOS_EComparisonOp::EOS_CO_CONTAINS))
            result = EOS_EResult::EOS_InvalidParameters;
    // Exactly one way of searching.
    int modes = (lobbyId ? 1 : 0) + (memberId ? 1 : 0) + ((bucketId || count > 0) ? 1 : 0);
    // Giving both a lobby id and a bucket counts two modes and is refused, as is giving none;
    // maxResults must be positive before it becomes a uint32_t.
    if (result == EOS_EResult::EOS_Success && (modes != 1 || maxResults <= 0))
        result = EOS_EResult::EOS_InvalidParameters;
    EOS_HLobbySearch search = nullptr;
    if (result == EOS_EResult::EOS_Success) {
        EOS_Lobby_CreateLobbySearchOptions options = {};
        options.ApiVersion = EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST;
        options.MaxResults = static_cast<uint32_t>(maxResults);
        // Creating the handle is skipped after a validation failure, so `search` stays null and is
        // not released twice.
        result = EOS_Lobby_CreateLobbySearch(g_lobby, &options, &search);
        // A success without a handle is turned into a failure so set_search_criteria never
        // receives null.
        if (result == EOS_EResult::EOS_Success && !search)
            result = EOS_EResult::EOS_UnexpectedError;
    }
    if (result == EOS_EResult::EOS_Success)
        result = set_search_criteria(search, bucketId, criteria, count, lobbyId, memberId);
    // The copied criteria are freed on every path once the criteria are set; only the search
    // handle is carried further.
    free_attributes(criteria, count);
    if (result != EOS_EResult::EOS_Success) {
        if (search)
            EOS_LobbySearch_Release(search);
        egs_log("[EGS] Failed to search lobbies : %d\n", result_code(result));
        // Failures reach the game in the code-and-array shape.
        answer_lobby_later(onFound, ANSWER_CODE_ARRAY, result, "search_lobbies");
        return;
    }
    SearchRequest *request = static_cast<SearchRequest *>(
        request_new(sizeof(SearchRequest), onFound, release_search_request, "search_lobbies"));
    if (!request) {
        // Without a request, nothing would own the handle, so it is released here.
        EOS_LobbySearch_Release(search);
        return;
    }
    // From here on, the handle belongs to the request.
    request->search = search;
    EOS_LobbySearch_FindOptions options = {};
    options.ApiVersion = EOS_LOBBYSEARCH_FIND_API_LATEST;
    options.LocalUserId = g_product_user_id;
    EOS_LobbySearch_Find(search, &options, request, on_lobbies_found);
}
TARNWICK_PRIM(_VOID, search_lobbies, _BYTES _ARR _ARR _ARR _BYTES _BYTES _I32 _FUN(_VOID, _I32 _ARR));

// {id, owner, members, maxMembers, permission, attributes}; null when the
// details cannot be read.
static vdynobj *lobby_record(EOS_HLobbyDetails details)
{
    // The info copy is released before the attributes are read, but the details handle stays valid
    // for lobby_attribute_records.
    EOS_LobbyDetails_CopyInfoOptions options = {};
    options.ApiVersion = EOS_LOBBYDETAILS_COPYINFO_API_LATEST;
    EOS_LobbyDetails_Info *info = nullptr;
    if (EOS_LobbyDetails_CopyInfo(details, &options, &info) != EOS_EResult::EOS_Success || !info)
        return nullptr;
    vdynobj *record = hl_alloc_dynobj();
    // A missing lobby id becomes an empty string rather than a null field.
    set_bytes_field(record, FIELD_ID, to_vm_bytes(info->LobbyId ? info->LobbyId : ""));
    char owner[33];
    // The owner field is set only when the owner's id converts to text; otherwise it is left out
    // of the record.
    if (product_id_text(info->LobbyOwnerUserId, owner))
        set_bytes_field(record, FIELD_OWNER, to_vm_bytes(owner));
    // The members as the free slots say: a search result lists no members.
    uint32_t taken = info->MaxMembers > info->AvailableSlots ? info->MaxMembers - info->AvailableSlots : 0;
    // For example 8 maximum members with 3 free slots gives 5; more free slots than maximum
    // members gives 0. Both counts are capped at 4096 before the int cast.
    set_int_field(record, FIELD_MEMBERS, static_cast<int>(taken > 4096 ? 4096 : taken));
    set_int_field(record, FIELD_MAX_MEMBERS, static_cast<int>(info->MaxMembers > 4096 ? 4096 : info->MaxMembers));
    set_int_field(record, FIELD_PERMISSION, static_cast<int>(info->PermissionLevel));
    EOS_LobbyDetails_Info_Release(info);
    set_array_field(record, FIELD_ATTRIBUTES, lobby_attribute_records(details));
    return record;
}

// Results that request_completes does not accept are ignored, and the request stays pending.
static void EOS_CALL on_lobbies_found(const EOS_LobbySearch_FindCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    SearchRequest *request = static_cast<SearchRequest *>(info->ClientData);
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to search lobbies : %d\n", result_code(info->ResultCode));
        // A failed search reaches the game as its code with a null array.
        deliver_code_array(request_take_closure(head_of(request)), result_code(info->ResultCode), nullptr);
        request_finish(head_of(request));
        return;
    }
    EOS_LobbySearch_GetSearchResultCountOptions count_options = {};
    count_options.ApiVersion = EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST;
    uint32_t reported = EOS_LobbySearch_GetSearchResultCount(request->search, &count_options);
    // The reported count is capped at EOS_LOBBY_MAX_SEARCH_RESULTS before the array is allocated.
    int count = reported > EOS_LOBBY_MAX_SEARCH_RESULTS ? EOS_LOBBY_MAX_SEARCH_RESULTS : static_cast<int>(reported);
    varray *list = hl_alloc_array(&hlt_dynobj, count);
    for (int i = 0; i < count; ++i) {
        EOS_LobbySearch_CopySearchResultByIndexOptions options = {};
        options.ApiVersion = EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST;
        options.LobbyIndex = static_cast<uint32_t>(i);
        EOS_HLobbyDetails details = nullptr;
        // A result that cannot be copied is skipped and its slot left unset; lobby_record may also
        // put null in a slot, so the game's array can hold nulls.
        if (EOS_LobbySearch_CopySearchResultByIndex(request->search, &options, &details) != EOS_EResult::EOS_Success ||
            !details)
            continue;
        hl_aptr(list, vdynobj *)[i] = lobby_record(details);
        // The record holds copies of what it needs, so the details handle is released right away.
        EOS_LobbyDetails_Release(details);
    }
    deliver_code_array(request_take_closure(head_of(request)), result_code(EOS_EResult::EOS_Success), list);
    request_finish(head_of(request));
}

// ---------------------------------------------------------------------------
// Joining, answered once: (code, lobby id, connection_key or null).

struct JoinAnsweredRequest {
    request_head head;
    // Set only for joins from the overlay; answer_join acknowledges it with the join's result.
    EOS_UI_EventId ui_event;
};

// The lobby's connection_key when it has one as a string; null otherwise. A lobby without one
// is no failure; a key that cannot be read, or is not a string, is logged.
static vbyte *connection_key_of(const char *lobby_id)
{
    EOS_Lobby_CopyLobbyDetailsHandleOptions options = {};
    options.ApiVersion = EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST;
    options.LobbyId = lobby_id;
    options.LocalUserId = g_product_user_id;
    EOS_HLobbyDetails details = nullptr;
    // The join has already succeeded when this is called, so the details come from the locally
    // known lobby.
    EOS_EResult result = EOS_Lobby_CopyLobbyDetailsHandle(g_lobby, &options, &details);
    if (result != EOS_EResult::EOS_Success || !details) {
        egs_log("[EGS] Can't receive lobby details : %d\n", result_code(result));
        return nullptr;
    }
    EOS_LobbyDetails_CopyAttributeByKeyOptions key_options = {};
    key_options.ApiVersion = EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST;
    key_options.AttrKey = "connection_key";
    EOS_Lobby_Attribute *attribute = nullptr;
    vbyte *key = nullptr;
    result = EOS_LobbyDetails_CopyAttributeByKey(details, &key_options, &attribute);
    // Only a string value becomes the key; any other type is logged and yields null.
    if (result == EOS_EResult::EOS_Success && attribute) {
        const EOS_Lobby_AttributeData *data = attribute->Data;
        if (data && data->ValueType == EOS_EAttributeType::EOS_AT_STRING)
            key = to_vm_bytes(data->Value.AsUtf8);
        else
            egs_log("[EGS] Lobby attribute connection_key is not a string : %d\n",
                    data ? static_cast<int>(data->ValueType) : -1);
        EOS_Lobby_Attribute_Release(attribute);
    } else if (result != EOS_EResult::EOS_NotFound) {
        egs_log("[EGS] Failed to receive lobby attribute : %d\n", result_code(result));
    }
    EOS_LobbyDetails_Release(details);
    return key;
}

// Joins by id or by invitation carry EOS_UI_EVENTID_INVALID and skip the acknowledgement.
static void acknowledge_ui_event(EOS_UI_EventId event, EOS_EResult result)
{
    if (event == EOS_UI_EVENTID_INVALID)
        return;
    EOS_UI_AcknowledgeEventIdOptions options = {};
    options.ApiVersion = EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST;
    options.UiEventId = event;
    options.Result = result;
    EOS_EResult acknowledged = EOS_UI_AcknowledgeEventId(g_ui, &options);
    if (acknowledged != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to acknowledge the overlay's join : %d\n", result_code(acknowledged));
}

// Acknowledges any overlay event first, so the overlay gets the join's result even when there is
// no request to answer.
static void answer_join(JoinAnsweredRequest *request, EOS_EResult result, const char *lobby_id)
{
    if (result != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to join lobby : %d\n", result_code(result));
    acknowledge_ui_event(request ? request->ui_event : EOS_UI_EVENTID_INVALID, result);
    if (!request)
        return;
    vbyte *id = nullptr;
    vbyte *key = nullptr;
    // The lobby id and connection key are filled only on success with a known id; failures deliver
    // the code with two nulls.
    if (result == EOS_EResult::EOS_Success && lobby_id) {
        id = to_vm_bytes(lobby_id);
        key = connection_key_of(lobby_id);
    }
    deliver_code_bytes(request_take_closure(head_of(request)), result_code(result), id, key, 2);
    request_finish(head_of(request));
}

// Used for joins made from a details handle: invitations and the overlay.
static void EOS_CALL on_joined_answered(const EOS_Lobby_JoinLobbyCallbackInfo *info)
{
    if (request_completes(info->ResultCode))
        answer_join(static_cast<JoinAnsweredRequest *>(info->ClientData), info->ResultCode, info->LobbyId);
}

// Used by join_lobby_by_id; both callbacks end in answer_join.
static void EOS_CALL on_joined_by_id(const EOS_Lobby_JoinLobbyByIdCallbackInfo *info)
{
    if (request_completes(info->ResultCode))
        answer_join(static_cast<JoinAnsweredRequest *>(info->ClientData), info->ResultCode, info->LobbyId);
}

// Joins the lobby of a details handle (released here); the request answers.
static void join_with_details(EOS_HLobbyDetails details, JoinAnsweredRequest *request)
{
    EOS_Lobby_JoinLobbyOptions options = {};
    options.ApiVersion = EOS_LOBBY_JOINLOBBY_API_LATEST;
    options.LobbyDetailsHandle = details;
    options.LocalUserId = g_product_user_id;
    options.bPresenceEnabled = EOS_TRUE;
    // The request is the client data and is answered in on_joined_answered.
    EOS_Lobby_JoinLobby(g_lobby, &options, request, on_joined_answered);
    EOS_LobbyDetails_Release(details);
}

HL_PRIM void HL_NAME(join_lobby_by_id)(vbyte *lobbyId, vclosure *onJoined)
{
    if (!platform_ready("join_lobby_by_id"))
        return;
    char id[LOBBY_ID_SIZE];
    // An id that lobby_id_arg refuses never reaches the SDK; the game is still answered, in the
    // two-bytes shape, with EOS_InvalidParameters.
    if (!lobby_id_arg(lobbyId, id)) {
        egs_log("[EGS] Failed to join lobby : %d\n", result_code(EOS_EResult::EOS_InvalidParameters));
        answer_lobby_later(onJoined, ANSWER_CODE_BYTES2, EOS_EResult::EOS_InvalidParameters, "join_lobby_by_id");
        return;
    }
    void *request = nullptr;
    // When request_for fails this returns without calling the SDK.
    if (!request_for(sizeof(JoinAnsweredRequest), onJoined, "join_lobby_by_id", &request))
        return;
    EOS_Lobby_JoinLobbyByIdOptions options = {};
    options.ApiVersion = EOS_LOBBY_JOINLOBBYBYID_API_LATEST;
    options.LobbyId = id;
    options.LocalUserId = g_product_user_id;
    // A lobby the game found itself stays out of the player's presence, which
    // holds one lobby: the one hosted, or joined through an invitation or the overlay.
    options.bPresenceEnabled = EOS_FALSE;
    EOS_Lobby_JoinLobbyById(g_lobby, &options, request, on_joined_by_id);
}
TARNWICK_PRIM(_VOID, join_lobby_by_id, _BYTES _FUN(_VOID, _I32 _BYTES _BYTES));

HL_PRIM void HL_NAME(accept_invite_answered)(vbyte *inviteId, vclosure *onJoined)
{
    if (!platform_ready("accept_invite_answered"))
        return;
    EOS_HLobbyDetails details = nullptr;
    // The invitation id is passed as text to copy_details_by_invite; a failure there is answered
    // like a failed join, with two null byte arguments.
    EOS_EResult result = copy_details_by_invite(reinterpret_cast<const char *>(inviteId), &details);
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to receive lobby details : %d\n", result_code(result));
        answer_lobby_later(onJoined, ANSWER_CODE_BYTES2, result, "accept_invite_answered");
        return;
    }
    void *request = nullptr;
    if (!request_for(sizeof(JoinAnsweredRequest), onJoined, "accept_invite_answered", &request)) {
        // The details handle belongs to this function until join_with_details takes it, so it is
        // released here when no request can be made.
        EOS_LobbyDetails_Release(details);
        return;
    }
    join_with_details(details, static_cast<JoinAnsweredRequest *>(request));
}
TARNWICK_PRIM(_VOID, accept_invite_answered, _BYTES _FUN(_VOID, _I32 _BYTES _BYTES));

// ---------------------------------------------------------------------------
// The overlay: a friend's "join game" is joined and answered; "leave lobby" is
// handed to the game, which leaves.

static void EOS_CALL on_overlay_join(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo *info);
static void EOS_CALL on_overlay_leave(const EOS_Lobby_LeaveLobbyRequestedCallbackInfo *info);

// The subscribe lambda registers on_overlay_join with the cell as client data; on_overlay_join
// hands that cell to lobby_event_closure to find the game's closure. The id starts invalid until a
// subscription is made.
static lobby_subscription g_overlay_join = {
    "overlay joins",
    [](void *cell) {
        EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions options = {};
        options.ApiVersion = EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST;
        return EOS_Lobby_AddNotifyJoinLobbyAccepted(g_lobby, &options, cell, on_overlay_join);
    },
    [](EOS_NotificationId id) { EOS_Lobby_RemoveNotifyJoinLobbyAccepted(g_lobby, id); }, EOS_INVALID_NOTIFICATIONID,
    nullptr};
// Set up like g_overlay_join, for the overlay's leave requests, which on_overlay_leave forwards.
static lobby_subscription g_overlay_leave = {
    "overlay leave requests",
    [](void *cell) {
        EOS_Lobby_AddNotifyLeaveLobbyRequestedOptions options = {};
        options.ApiVersion = EOS_LOBBY_ADDNOTIFYLEAVELOBBYREQUESTED_API_LATEST;
        return EOS_Lobby_AddNotifyLeaveLobbyRequested(g_lobby, &options, cell, on_overlay_leave);
    },
    [](EOS_NotificationId id) { EOS_Lobby_RemoveNotifyLeaveLobbyRequested(g_lobby, id); }, EOS_INVALID_NOTIFICATIONID,
    nullptr};

static void EOS_CALL on_overlay_join(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo *info)
{
    // Without a game closure for this cell, the event is neither joined nor acknowledged.
    vclosure *closure = lobby_event_closure(&g_overlay_join, info->ClientData);
    if (!closure)
        return;
    JoinAnsweredRequest *request = static_cast<JoinAnsweredRequest *>(
        request_new(sizeof(JoinAnsweredRequest), closure, nullptr, "notify_join_lobby_accepted"));
    if (!request) {
        // Without a request the join cannot go ahead, but the overlay still receives a result for
        // its event.
        acknowledge_ui_event(info->UiEventId, EOS_EResult::EOS_UnexpectedError);
        return;
    }
    // Stored before any failure path so answer_join acknowledges the overlay's event whatever
    // happens.
    request->ui_event = info->UiEventId;
    EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions options = {};
    options.ApiVersion = EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST;
    options.UiEventId = info->UiEventId;
    EOS_HLobbyDetails details = nullptr;
    EOS_EResult result = EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(g_lobby, &options, &details);
    // A success without a handle is turned into a failure so join_with_details never receives
    // null.
    if (result == EOS_EResult::EOS_Success && !details)
        result = EOS_EResult::EOS_UnexpectedError;
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to receive lobby details (overlay join) : %d\n", result_code(result));
        answer_join(request, result, nullptr);
        return;
    }
    join_with_details(details, request);
}

static void EOS_CALL on_overlay_leave(const EOS_Lobby_LeaveLobbyRequestedCallbackInfo *info)
{
    // Only the lobby id is handed to the game; leaving is left to the game.
    deliver_bytes(lobby_event_closure(&g_overlay_leave, info->ClientData), to_vm_bytes(info->LobbyId));
}

TARNWICK_PRIM_DECLARE(notify_join_lobby_accepted);
TARNWICK_PRIM_DECLARE(notify_leave_lobby_requested);
// Holds the game's closure for notify_join_lobby_accepted when keep_handler_until_init chooses to
// keep it.
static kept_handler g_kept_overlay_join = {"notify_join_lobby_accepted", HL_NAME(notify_join_lobby_accepted), false,
                                           nullptr, nullptr};
static kept_handler g_kept_overlay_leave = {"notify_leave_lobby_requested", HL_NAME(notify_leave_lobby_requested),
                                            false, nullptr, nullptr};

// When keep_handler_until_init does not keep the closure, the subscription is made at once.
HL_PRIM void HL_NAME(notify_join_lobby_accepted)(vclosure *onJoined)
{
    if (!keep_handler_until_init(&g_kept_overlay_join, onJoined))
        subscribe_lobby_event(&g_overlay_join, onJoined);
}
// The callback has the same shape as the join answers: code, lobby id, connection key.
TARNWICK_PRIM(_VOID, notify_join_lobby_accepted, _FUN(_VOID, _I32 _BYTES _BYTES));

HL_PRIM void HL_NAME(notify_leave_lobby_requested)(vclosure *onLeave)
{
    if (!keep_handler_until_init(&g_kept_overlay_leave, onLeave))
        subscribe_lobby_event(&g_overlay_leave, onLeave);
}
TARNWICK_PRIM(_VOID, notify_leave_lobby_requested, _FUN(_VOID, _BYTES));

// Removes both overlay subscriptions; this is the single hook this file gives to its subsystem
// entry.
static void release_overlay_subscriptions()
{
    unsubscribe_lobby_event(&g_overlay_join);
    unsubscribe_lobby_event(&g_overlay_leave);
}

// After the invitations, as before the hooks registered themselves.
static subsystem_hooks g_lobby_search_hooks = {"lobby_search", 140,     nullptr, nullptr, release_overlay_subscriptions,
                                               nullptr,        nullptr, nullptr, nullptr, nullptr};
// The constant exists only so that register_subsystem runs during static initialization.
static const bool g_lobby_search_registered = register_subsystem(&g_lobby_search_hooks);
