// Inside a lobby the player is in: its members (with their display names where
// the SDK knows them), attributes and owner; changing it (attributes, the
// player's own member attributes, settings, kick, promote); and the lobby
// notifications (lobby updated, member updated, member status). Also the
// answers lobby requests give in the next update when the SDK is never asked.
#include "state.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Arguments and records.

bool lobby_id_arg(vbyte *lobbyId, char out[LOBBY_ID_SIZE])
{
    // The output starts as an empty string so callers see no id after any failure. Success needs a
    // terminator within LOBBY_ID_SIZE bytes, and then the id and its terminator are copied.
    out[0] = 0;
    if (!lobbyId)
        return false;
    const char *id = reinterpret_cast<const char *>(lobbyId);
    // strnlen never reads past LOBBY_ID_SIZE bytes. A length equal to that bound means no
    // terminator fits, so an id of exactly LOBBY_ID_SIZE characters or longer is rejected rather
    // than truncated.
    size_t length = strnlen(id, LOBBY_ID_SIZE);
    if (length == LOBBY_ID_SIZE)
        return false;
    std::memcpy(out, id, length + 1);
    return true;
}

// The whole text is one value of the kind.
static bool parse_int64(const char *text, int64_t *out)
{
    // An empty string is rejected here because strtoll would return 0 with end at the start and
    // still pass the trailing-text test.
    if (!*text)
        return false;
    char *end = nullptr;
    // errno is cleared first so that only this call's ERANGE (out of int64 range) is seen below.
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    // Any character left after the number fails the parse, so "12x" is refused while "12" gives
    // 12.
    if (errno || *end)
        return false;
    *out = static_cast<int64_t>(value);
    return true;
}

// Works like parse_int64 for doubles, and also refuses non-finite results. strtod gives HUGE_VAL
// on overflow and parses "inf" and "nan", and the isfinite test turns all of these away. errno is
// not consulted here.
static bool parse_double(const char *text, double *out)
{
    if (!*text)
        return false;
    char *end = nullptr;
    double value = std::strtod(text, &end);
    if (*end || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// Turns the game's key, kind and textual value into SDK attribute data. The low two bits of kind
// pick bool, int64, double or string, and the ATTRIBUTE_KIND_PRIVATE bit picks private visibility.
// Any rejection returns InvalidParameters.
EOS_EResult attribute_from_game(vbyte *key, int kind, vbyte *value, EOS_Lobby_AttributeData *out,
                                EOS_ELobbyAttributeVisibility *visibility)
{
    *out = {};
    // ApiVersion is set before any check, so out is a well-formed, zeroed record even when the
    // function fails.
    out->ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
    const char *k = reinterpret_cast<const char *>(key);
    const char *v = reinterpret_cast<const char *>(value);
    // The key must be non-empty and at most EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH bytes.
    // Bounding strnlen to one past the limit finds a key that is too long without scanning all of
    // it.
    if (!k || !*k ||
        strnlen(k, EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH + 1) > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH)
        return EOS_EResult::EOS_InvalidParameters;
    // The upper bound is the string kind with the private flag set, so negative kinds and kinds
    // above it fail, as does a missing value.
    if (kind < 0 || kind > (3 | ATTRIBUTE_KIND_PRIVATE) || !v)
        return EOS_EResult::EOS_InvalidParameters;
    // Key and, for strings, the value are stored as pointers into the game's buffers, not copies.
    // The data is only usable while those buffers live, which holds because add_attribute hands it
    // to the SDK within the same call.
    out->Key = k;
    *visibility = (kind & ATTRIBUTE_KIND_PRIVATE) ? EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE
                                                  : EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC;
    switch (kind & 3) {
        case 0:
            // Booleans accept exactly "true" or "false", case-sensitive, so "True" or "1" are
            // refused.
            if (std::strcmp(v, "true") && std::strcmp(v, "false"))
                return EOS_EResult::EOS_InvalidParameters;
            out->ValueType = EOS_EAttributeType::EOS_AT_BOOLEAN;
            out->Value.AsBool = std::strcmp(v, "true") == 0 ? EOS_TRUE : EOS_FALSE;
            break;
        case 1:
            // ValueType is set before parsing. On a failed parse the caller gets InvalidParameters
            // and does not use the data.
            out->ValueType = EOS_EAttributeType::EOS_AT_INT64;
            if (!parse_int64(v, &out->Value.AsInt64))
                return EOS_EResult::EOS_InvalidParameters;
            break;
        case 2:
            out->ValueType = EOS_EAttributeType::EOS_AT_DOUBLE;
            if (!parse_double(v, &out->Value.AsDouble))
                return EOS_EResult::EOS_InvalidParameters;
            break;
        default:
            out->ValueType = EOS_EAttributeType::EOS_AT_STRING;
            // Strings are taken as they are, with no length check here.
            out->Value.AsUtf8 = v;
            break;
    }
    return EOS_EResult::EOS_Success;
}

// {key, kind, value, isPublic}: the value as text, exact for every kind.
static vdynobj *attribute_record(const EOS_Lobby_Attribute *attribute)
{
    // An attribute without data yields a null record, which its caller stores in that slot.
    const EOS_Lobby_AttributeData *data = attribute->Data;
    if (!data)
        return nullptr;
    // 32 bytes hold the longest int64 text (20 characters with the sign) and any %.17g double (at
    // most 24 characters, e.g. a negative value with a three-digit exponent).
    char text[32];
    const char *value = text;
    // Any value type other than the three handled below is reported as kind 3, the string kind.
    int kind = 3;
    switch (data->ValueType) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN:
            kind = 0;
            value = data->Value.AsBool ? "true" : "false";
            break;
        case EOS_EAttributeType::EOS_AT_INT64:
            kind = 1;
            std::snprintf(text, sizeof text, "%" PRId64, data->Value.AsInt64);
            break;
        case EOS_EAttributeType::EOS_AT_DOUBLE:
            kind = 2;
            // Seventeen significant digits are enough to read back the same double, e.g. 0.1
            // prints as 0.10000000000000001.
            std::snprintf(text, sizeof text, "%.17g", data->Value.AsDouble);
            break;
        // A null string value becomes the empty string, so the record's value field is always set.
        default: value = data->Value.AsUtf8 ? data->Value.AsUtf8 : ""; break;
    }
    vdynobj *record = hl_alloc_dynobj();
    set_bytes_field(record, FIELD_KEY, to_vm_bytes(data->Key ? data->Key : ""));
    set_int_field(record, FIELD_KIND, kind);
    set_bytes_field(record, FIELD_VALUE, to_vm_bytes(value));
    // isPublic is true only for public visibility; every other visibility reads as false.
    set_bool_field(record, FIELD_IS_PUBLIC, attribute->Visibility == EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC);
    return record;
}

// Caps SDK counts at 4096, so the uint32 fits an int and array sizes stay bounded. For example,
// 5000 becomes 4096 and 12 stays 12.
static int array_count(uint32_t count) { return count > 4096 ? 4096 : static_cast<int>(count); }

// Lists the lobby's own attributes as records at their SDK indices. The caller keeps ownership of
// details.
varray *lobby_attribute_records(EOS_HLobbyDetails details)
{
    EOS_LobbyDetails_GetAttributeCountOptions count_options = {};
    count_options.ApiVersion = EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST;
    int count = array_count(EOS_LobbyDetails_GetAttributeCount(details, &count_options));
    varray *list = hl_alloc_array(&hlt_dynobj, count);
    for (int i = 0; i < count; ++i) {
        EOS_LobbyDetails_CopyAttributeByIndexOptions options = {};
        options.ApiVersion = EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST;
        options.AttrIndex = static_cast<uint32_t>(i);
        EOS_Lobby_Attribute *attribute = nullptr;
        // A failed copy skips that index, so its slot keeps whatever the array was allocated with
        // and the list keeps its length.
        if (EOS_LobbyDetails_CopyAttributeByIndex(details, &options, &attribute) != EOS_EResult::EOS_Success ||
            !attribute)
            continue;
        hl_aptr(list, vdynobj *)[i] = attribute_record(attribute);
        // Each SDK copy is released right after its record is built, so at most one is held at a
        // time.
        EOS_Lobby_Attribute_Release(attribute);
    }
    return list;
}

// Same walk as lobby_attribute_records, but over one member's attributes, keyed by the member's
// product user id.
static varray *member_attribute_records(EOS_HLobbyDetails details, EOS_ProductUserId member)
{
    EOS_LobbyDetails_GetMemberAttributeCountOptions count_options = {};
    count_options.ApiVersion = EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST;
    count_options.TargetUserId = member;
    int count = array_count(EOS_LobbyDetails_GetMemberAttributeCount(details, &count_options));
    varray *list = hl_alloc_array(&hlt_dynobj, count);
    for (int i = 0; i < count; ++i) {
        EOS_LobbyDetails_CopyMemberAttributeByIndexOptions options = {};
        options.ApiVersion = EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYINDEX_API_LATEST;
        options.TargetUserId = member;
        options.AttrIndex = static_cast<uint32_t>(i);
        EOS_Lobby_Attribute *attribute = nullptr;
        if (EOS_LobbyDetails_CopyMemberAttributeByIndex(details, &options, &attribute) != EOS_EResult::EOS_Success ||
            !attribute)
            continue;
        hl_aptr(list, vdynobj *)[i] = attribute_record(attribute);
        EOS_Lobby_Attribute_Release(attribute);
    }
    return list;
}

// The details of a lobby the player is in; logged on failure.
static EOS_EResult copy_lobby_details(const char *lobby_id, const char *primitive, EOS_HLobbyDetails *details)
{
    // On success the caller owns the handle and must pass it to EOS_LobbyDetails_Release.
    EOS_Lobby_CopyLobbyDetailsHandleOptions options = {};
    options.ApiVersion = EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST;
    options.LobbyId = lobby_id;
    options.LocalUserId = g_product_user_id;
    *details = nullptr;
    EOS_EResult result = EOS_Lobby_CopyLobbyDetailsHandle(g_lobby, &options, details);
    // Success with a null handle is turned into UnexpectedError, so callers only need to test the
    // result.
    if (result == EOS_EResult::EOS_Success && !*details)
        result = EOS_EResult::EOS_UnexpectedError;
    if (result != EOS_EResult::EOS_Success) {
        // The primitive name tells which caller failed. The handle is cleared again so a failure
        // never leaves a value behind.
        egs_log("[EGS] %s: no lobby %s : %d\n", primitive, lobby_id, result_code(result));
        *details = nullptr;
    }
    return result;
}

// Returns the owner's product id as VM bytes, or null when product_id_text cannot render the owner
// read from details.
static vbyte *owner_bytes(EOS_HLobbyDetails details)
{
    EOS_LobbyDetails_GetLobbyOwnerOptions options = {};
    options.ApiVersion = EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST;
    char text[33];
    if (!product_id_text(EOS_LobbyDetails_GetLobbyOwner(details, &options), text))
        return nullptr;
    return to_vm_bytes(text);
}

// ---------------------------------------------------------------------------
// Answers given in the next update.

// A request answered without the SDK, or read from the SDK when it is
// answered: attributes and owner are read in the update that answers.
enum later_kind { LATER_CODE, LATER_ATTRIBUTES, LATER_OWNER };

struct LobbyAnswer {
    // Bookkeeping shared with the request functions; head_of and request_finish work through it.
    request_head head;
    // Link to the next queued answer; the queue is singly linked from g_answers_first.
    LobbyAnswer *next;
    later_kind kind;
    // shape and result are used only for LATER_CODE answers.
    lobby_answer_shape shape;
    EOS_EResult result;
    // Used only by LATER_ATTRIBUTES and LATER_OWNER, which read this lobby when the answer is
    // given.
    char lobby_id[LOBBY_ID_SIZE];
};

// The answers to give, in the order they were asked for.
static LobbyAnswer *g_answers_first = nullptr;
// Tail pointer so appending keeps asking order without a walk; both pointers are null when the
// queue is empty.
static LobbyAnswer *g_answers_last = nullptr;

static LobbyAnswer *queue_answer(vclosure *closure, later_kind kind, const char *primitive)
{
    // No release function is passed, so request_finish handles the block on its own.
    LobbyAnswer *answer = static_cast<LobbyAnswer *>(request_new(sizeof(LobbyAnswer), closure, nullptr, primitive));
    // When the request cannot be made, nothing is queued and the closure gets no answer.
    if (!answer)
        return nullptr;
    answer->kind = kind;
    // Appending at the tail keeps answers in the order they were asked for.
    if (g_answers_last)
        g_answers_last->next = answer;
    else
        g_answers_first = answer;
    g_answers_last = answer;
    return answer;
}

// Queues an answer that carries only a result code. The payload in the chosen shape is left empty
// when it is given.
void answer_lobby_later(vclosure *closure, lobby_answer_shape shape, EOS_EResult result, const char *primitive)
{
    // Without a closure there is no one to answer, so nothing is queued.
    if (!closure)
        return;
    LobbyAnswer *answer = queue_answer(closure, LATER_CODE, primitive);
    if (!answer)
        return;
    // Filling shape and result after queuing is fine because answers are only given from
    // give_answers, not during this call.
    answer->shape = shape;
    answer->result = result;
}

static void give_answer(LobbyAnswer *answer)
{
    // The closure is taken from the request here; request_finish runs later, in give_answers.
    vclosure *closure = request_take_closure(head_of(answer));
    if (answer->kind == LATER_CODE) {
        int code = result_code(answer->result);
        switch (answer->shape) {
            // The four shapes match the primitives' closure types. Bytes shapes pass one or two
            // null byte arguments, and the array shape passes a null list.
            case ANSWER_CODE: deliver_i32(closure, code); break;
            case ANSWER_CODE_BYTES: deliver_code_bytes(closure, code, nullptr, nullptr, 1); break;
            case ANSWER_CODE_BYTES2: deliver_code_bytes(closure, code, nullptr, nullptr, 2); break;
            case ANSWER_CODE_ARRAY: deliver_code_array(closure, code, nullptr); break;
        }
        return;
    }
    // This name is only used in the log line that copy_lobby_details writes on failure.
    const char *primitive = answer->kind == LATER_ATTRIBUTES ? "get_lobby_attributes" : "get_lobby_owner";
    EOS_HLobbyDetails details = nullptr;
    // The lobby is read now, at answer time, so the answer reflects changes made between the
    // request and this update.
    EOS_EResult result = copy_lobby_details(answer->lobby_id, primitive, &details);
    if (answer->kind == LATER_ATTRIBUTES) {
        // When the lobby is not found, the list is null and the code is copy_lobby_details'
        // failure.
        varray *list = details ? lobby_attribute_records(details) : nullptr;
        if (details)
            EOS_LobbyDetails_Release(details);
        deliver_code_array(closure, result_code(result), list);
        return;
    }
    vbyte *owner = details ? owner_bytes(details) : nullptr;
    if (details)
        EOS_LobbyDetails_Release(details);
    // details is only tested here, never dereferenced after release. A lobby that was found but
    // has no readable owner answers NotFound with null bytes.
    if (details && !owner)
        result = EOS_EResult::EOS_NotFound;
    deliver_code_bytes(closure, result_code(result), owner, nullptr, 1);
}

// Runs as this subsystem's update hook and answers every queued request in order.
static void give_answers()
{
    // Only those asked for before this update: one asked for from an answer
    // waits for the next.
    LobbyAnswer *answer = g_answers_first;
    // Detaching the whole queue first lets answers queue new requests without being walked in this
    // pass.
    g_answers_first = g_answers_last = nullptr;
    while (answer) {
        // next is read before the answer is given and finished, because request_finish ends this
        // answer's request.
        LobbyAnswer *next = answer->next;
        give_answer(answer);
        request_finish(head_of(answer));
        answer = next;
    }
}

// ---------------------------------------------------------------------------
// Looking inside a lobby.

HL_PRIM void HL_NAME(get_lobby_attributes)(vbyte *lobbyId, vclosure *onAttributes)
{
    // Before the platform is ready, the call returns without queuing, so the closure is never
    // called.
    if (!platform_ready("get_lobby_attributes"))
        return;
    char id[LOBBY_ID_SIZE];
    // A bad or missing id is still answered, in the next update, with InvalidParameters and a null
    // list.
    if (!lobby_id_arg(lobbyId, id)) {
        egs_log("[EGS] get_lobby_attributes: no lobby id : %d\n", result_code(EOS_EResult::EOS_InvalidParameters));
        answer_lobby_later(onAttributes, ANSWER_CODE_ARRAY, EOS_EResult::EOS_InvalidParameters, "get_lobby_attributes");
        return;
    }
    // A valid id without a closure does nothing, since reading the lobby would serve no one.
    if (!onAttributes)
        return;
    // The lobby is not read here: give_answer reads its attributes in the update that answers.
    LobbyAnswer *answer = queue_answer(onAttributes, LATER_ATTRIBUTES, "get_lobby_attributes");
    if (answer)
        std::memcpy(answer->lobby_id, id, sizeof id);
}
// Exports the primitive with its closure typed as receiving a code and an array.
TARNWICK_PRIM(_VOID, get_lobby_attributes, _BYTES _FUN(_VOID, _I32 _ARR));

HL_PRIM void HL_NAME(get_lobby_owner)(vbyte *lobbyId, vclosure *onOwner)
{
    // Same flow as get_lobby_attributes, but the update that answers reads the owner and answers
    // with one bytes value.
    if (!platform_ready("get_lobby_owner"))
        return;
    char id[LOBBY_ID_SIZE];
    if (!lobby_id_arg(lobbyId, id)) {
        egs_log("[EGS] get_lobby_owner: no lobby id : %d\n", result_code(EOS_EResult::EOS_InvalidParameters));
        answer_lobby_later(onOwner, ANSWER_CODE_BYTES, EOS_EResult::EOS_InvalidParameters, "get_lobby_owner");
        return;
    }
    if (!onOwner)
        return;
    LobbyAnswer *answer = queue_answer(onOwner, LATER_OWNER, "get_lobby_owner");
    if (answer)
        std::memcpy(answer->lobby_id, id, sizeof id);
}
// Exports the primitive with its closure typed as receiving a code and bytes.
TARNWICK_PRIM(_VOID, get_lobby_owner, _BYTES _FUN(_VOID, _I32 _BYTES));

// Members: the ids are read at once; their Epic accounts are asked of
// Connect, and the display names copied from the user info the SDK holds.
struct MembersRequest {
    // Kept first: release_members_request casts the head pointer straight back to this struct.
    request_head head;
    char lobby_id[LOBBY_ID_SIZE];
    // Number of non-null ids stored in members, at most the capped member count.
    uint32_t count;
    // Block from calloc, freed by release_members_request; also the id array given to the mappings
    // query.
    EOS_ProductUserId *members;
    // Set from the mappings query's result. When false, deliver_members looks up no names.
    bool names;
    // User info queries still on their way, and one for the mappings' completion itself.
    int pending;
};

// Installed as the request's release function; frees the id array, then the request block itself.
static void release_members_request(request_head *request)
{
    MembersRequest *members = reinterpret_cast<MembersRequest *>(request);
    std::free(members->members);
    std::free(members);
}

static void EOS_CALL on_member_mappings(const EOS_Connect_QueryProductUserIdMappingsCallbackInfo *info);

// Checks the lobby now, collects its member ids, and asks Connect for their Epic account mappings.
// on_member_mappings and on_member_user_info carry the request on until deliver_members answers.
HL_PRIM void HL_NAME(get_lobby_members)(vbyte *lobbyId, vclosure *onMembers)
{
    if (!platform_ready("get_lobby_members"))
        return;
    char id[LOBBY_ID_SIZE];
    if (!lobby_id_arg(lobbyId, id)) {
        egs_log("[EGS] get_lobby_members: no lobby id : %d\n", result_code(EOS_EResult::EOS_InvalidParameters));
        answer_lobby_later(onMembers, ANSWER_CODE_ARRAY, EOS_EResult::EOS_InvalidParameters, "get_lobby_members");
        return;
    }
    if (!onMembers)
        return;
    EOS_HLobbyDetails details = nullptr;
    // Reading the lobby now answers a missing lobby early, in the next update, with that error and
    // a null list.
    EOS_EResult result = copy_lobby_details(id, "get_lobby_members", &details);
    if (result != EOS_EResult::EOS_Success) {
        answer_lobby_later(onMembers, ANSWER_CODE_ARRAY, result, "get_lobby_members");
        return;
    }
    MembersRequest *request = static_cast<MembersRequest *>(
        request_new(sizeof(MembersRequest), onMembers, release_members_request, "get_lobby_members"));
    // When the request cannot be made, the handle is still released and nothing answers.
    if (!request) {
        EOS_LobbyDetails_Release(details);
        return;
    }
    std::memcpy(request->lobby_id, id, sizeof id);
    EOS_LobbyDetails_GetMemberCountOptions count_options = {};
    count_options.ApiVersion = EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST;
    uint32_t count = static_cast<uint32_t>(array_count(EOS_LobbyDetails_GetMemberCount(details, &count_options)));
    // At least one slot is allocated, so an empty lobby still gets a non-null block, and null can
    // only mean out of memory.
    request->members = static_cast<EOS_ProductUserId *>(std::calloc(count ? count : 1, sizeof(EOS_ProductUserId)));
    // Null ids are skipped, so members stays compact and count can be less than the lobby's member
    // count.
    for (uint32_t i = 0; request->members && i < count; ++i) {
        EOS_LobbyDetails_GetMemberByIndexOptions options = {};
        options.ApiVersion = EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST;
        options.MemberIndex = i;
        EOS_ProductUserId member = EOS_LobbyDetails_GetMemberByIndex(details, &options);
        if (member)
            request->members[request->count++] = member;
    }
    // Released before the asynchronous query. The query only needs the ids copied into members.
    EOS_LobbyDetails_Release(details);
    if (!request->members) {
        egs_log("[EGS] Out of memory, get_lobby_members not sent\n");
        // Out of memory finishes the request without delivering anything to the closure.
        request_finish(head_of(request));
        return;
    }
    EOS_Connect_QueryProductUserIdMappingsOptions options = {};
    options.ApiVersion = EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.ProductUserIds = request->members;
    options.ProductUserIdCount = request->count;
    // The request is the client data, and on_member_mappings continues from it. members must live
    // until then, which release_members_request ensures.
    EOS_Connect_QueryProductUserIdMappings(g_connect, &options, request, on_member_mappings);
}
TARNWICK_PRIM(_VOID, get_lobby_members, _BYTES _FUN(_VOID, _I32 _ARR));

// The display name of a product user as far as the SDK knows it: through its
// Epic account's mapping, from the user info it holds. Null when unknown.
static EOS_EpicAccountId member_account(EOS_ProductUserId member)
{
    // Reads the Epic account mapping cached by the earlier mappings query; no query is sent here.
    EOS_Connect_GetProductUserIdMappingOptions options = {};
    options.ApiVersion = EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.AccountIdType = EOS_EExternalAccountType::EOS_EAT_EPIC;
    options.TargetProductUserId = member;
    char account[EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1];
    // length is in and out: the buffer size going in, and the SDK's written length coming out.
    int32_t length = sizeof account;
    if (EOS_Connect_GetProductUserIdMapping(g_connect, &options, account, &length) != EOS_EResult::EOS_Success)
        return nullptr;
    // The last byte is forced to a terminator so the string is bounded whatever the SDK wrote.
    account[sizeof account - 1] = 0;
    EOS_EpicAccountId epic = EOS_EpicAccountId_FromString(account);
    // A mapping that does not parse as a valid Epic account id counts as no account.
    return EOS_EpicAccountId_IsValid(epic) ? epic : nullptr;
}

static vbyte *member_name(EOS_ProductUserId member)
{
    // Null when the member has no Epic mapping, or when copy_user_display_name fails or reports no
    // name.
    EOS_EpicAccountId epic = member_account(member);
    if (!epic)
        return nullptr;
    char name[DISPLAY_NAME_SIZE];
    bool has_name = false;
    if (copy_user_display_name(epic, name, &has_name) != EOS_EResult::EOS_Success || !has_name)
        return nullptr;
    return to_vm_bytes(name);
}

// Builds the members' records from the lobby as it is now (a member who left
// meanwhile is not listed) and answers.
static void deliver_members(MembersRequest *request)
{
    // The lobby is read again, so the list can differ from the ids collected when the request was
    // made.
    EOS_HLobbyDetails details = nullptr;
    EOS_EResult result = copy_lobby_details(request->lobby_id, "get_lobby_members", &details);
    varray *list = nullptr;
    if (details) {
        EOS_LobbyDetails_GetLobbyOwnerOptions owner_options = {};
        owner_options.ApiVersion = EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST;
        EOS_ProductUserId owner = EOS_LobbyDetails_GetLobbyOwner(details, &owner_options);
        // Without the owner no member's isOwner is known: the list is not answered, as
        // get_lobby_owner answers no owner then.
        if (!owner) {
            result = EOS_EResult::EOS_NotFound;
        } else {
            EOS_LobbyDetails_GetMemberCountOptions count_options = {};
            count_options.ApiVersion = EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST;
            // Counted afresh and capped, independent of request->count.
            int count = array_count(EOS_LobbyDetails_GetMemberCount(details, &count_options));
            list = hl_alloc_array(&hlt_dynobj, count);
            for (int i = 0; i < count; ++i) {
                EOS_LobbyDetails_GetMemberByIndexOptions options = {};
                options.ApiVersion = EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST;
                options.MemberIndex = static_cast<uint32_t>(i);
                EOS_ProductUserId member = EOS_LobbyDetails_GetMemberByIndex(details, &options);
                char text[33];
                // A missing member or id that cannot be rendered skips that index, leaving its
                // slot as allocated.
                if (!member || !product_id_text(member, text))
                    continue;
                vdynobj *record = hl_alloc_dynobj();
                set_bytes_field(record, FIELD_PRODUCT_ID, to_vm_bytes(text));
                // Names are looked up only when the mappings query succeeded.
                vbyte *name = request->names ? member_name(member) : nullptr;
                // With no known name the name field is left out of the record, not set to null.
                if (name)
                    set_bytes_field(record, FIELD_NAME, name);
                // isOwner is true for exactly the members whose handle equals the owner handle
                // read above.
                set_bool_field(record, FIELD_IS_OWNER, member == owner);
                set_array_field(record, FIELD_ATTRIBUTES, member_attribute_records(details, member));
                hl_aptr(list, vdynobj *)[i] = record;
            }
        }
        EOS_LobbyDetails_Release(details);
    }
    // A lobby that cannot be read answers its error with a null list. request_finish then runs
    // release_members_request.
    deliver_code_array(request_take_closure(head_of(request)), result_code(result), list);
    request_finish(head_of(request));
}

static void EOS_CALL on_member_user_info(const EOS_UserInfo_QueryUserInfoCallbackInfo *info)
{
    // When request_completes says this result does not complete the call, it returns early and
    // pending is not touched.
    if (!request_completes(info->ResultCode))
        return;
    MembersRequest *request = static_cast<MembersRequest *>(info->ClientData);
    // A name that cannot be had is left out; the member is still listed.
    if (--request->pending == 0)
        deliver_members(request);
}

static void EOS_CALL on_member_mappings(const EOS_Connect_QueryProductUserIdMappingsCallbackInfo *info)
{
    // Same early return as on_member_user_info: nothing changes until the call completes.
    if (!request_completes(info->ResultCode))
        return;
    MembersRequest *request = static_cast<MembersRequest *>(info->ClientData);
    // Without the mappings the members are still answered, without names.
    request->names = info->ResultCode == EOS_EResult::EOS_Success;
    if (!request->names)
        egs_log("[EGS] Failed to query the members' accounts : %d\n", result_code(info->ResultCode));
    // The user info of members whose names the SDK does not hold yet is asked
    // for; the answer waits for all of them.
    request->pending = 1;
    for (uint32_t i = 0; request->names && i < request->count; ++i) {
        EOS_EpicAccountId epic = member_account(request->members[i]);
        char name[DISPLAY_NAME_SIZE];
        // Only NotFound means the name is not cached yet. A cached name, any other failure, or a
        // member without an account sends no query.
        if (!epic || copy_user_display_name(epic, name, nullptr) != EOS_EResult::EOS_NotFound)
            continue;
        EOS_UserInfo_QueryUserInfoOptions options = {};
        options.ApiVersion = EOS_USERINFO_QUERYUSERINFO_API_LATEST;
        options.LocalUserId = g_epic_account_id;
        options.TargetUserId = epic;
        // pending is raised before the query is sent, so its callback can never bring the count to
        // zero while the loop still holds its own unit.
        request->pending += 1;
        EOS_UserInfo_QueryUserInfo(g_user_info, &options, request, on_member_user_info);
    }
    if (--request->pending == 0)
        deliver_members(request);
}

// ---------------------------------------------------------------------------
// Changing a lobby: one modification, sent with UpdateLobby; the closure
// receives the update's result code.

struct LobbyChangeRequest {
    // Carries only the request head; the closure receives the update's result code.
    request_head head;
};

static void EOS_CALL on_lobby_changed(const EOS_Lobby_UpdateLobbyCallbackInfo *info)
{
    // Results that do not complete the call are ignored until the final one arrives.
    if (!request_completes(info->ResultCode))
        return;
    if (info->ResultCode != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to update lobby %s : %d\n", info->LobbyId ? info->LobbyId : "",
                result_code(info->ResultCode));
    LobbyChangeRequest *request = static_cast<LobbyChangeRequest *>(info->ClientData);
    // Success and failure alike deliver the result code, and the request is finished right after.
    deliver_i32(request_take_closure(head_of(request)), result_code(info->ResultCode));
    request_finish(head_of(request));
}

// What a change writes into the modification; its failure is the answer.
typedef EOS_EResult (*lobby_change)(EOS_HLobbyModification modification, const void *change);

// Creates a modification for the lobby, lets apply write one change into it, and sends it with
// UpdateLobby. Errors before sending are answered with their code in the next update. After
// sending, on_lobby_changed answers.
static void change_lobby(const char *primitive, vbyte *lobbyId, lobby_change apply, const void *change,
                         vclosure *onDone)
{
    char id[LOBBY_ID_SIZE];
    if (!lobby_id_arg(lobbyId, id)) {
        egs_log("[EGS] %s: no lobby id : %d\n", primitive, result_code(EOS_EResult::EOS_InvalidParameters));
        answer_lobby_later(onDone, ANSWER_CODE, EOS_EResult::EOS_InvalidParameters, primitive);
        return;
    }
    EOS_Lobby_UpdateLobbyModificationOptions options = {};
    options.ApiVersion = EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.LobbyId = id;
    EOS_HLobbyModification modification = nullptr;
    // Fails when the SDK cannot make a modification for this lobby and the local user. The code
    // passes to the game unchanged.
    EOS_EResult result = EOS_Lobby_UpdateLobbyModification(g_lobby, &options, &modification);
    if (result == EOS_EResult::EOS_Success && !modification)
        result = EOS_EResult::EOS_UnexpectedError;
    // apply only runs on a valid modification handle, and its failure becomes the answer.
    if (result == EOS_EResult::EOS_Success)
        result = apply(modification, change);
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] %s: lobby %s not changed : %d\n", primitive, id, result_code(result));
        // The handle may exist even though apply failed, so it is released here before answering.
        if (modification)
            EOS_LobbyModification_Release(modification);
        answer_lobby_later(onDone, ANSWER_CODE, result, primitive);
        return;
    }
    void *request = nullptr;
    // If request_for gives no request, UpdateLobby is not called and the change is dropped.
    if (request_for(sizeof(LobbyChangeRequest), onDone, primitive, &request)) {
        EOS_Lobby_UpdateLobbyOptions update = {};
        update.ApiVersion = EOS_LOBBY_UPDATELOBBY_API_LATEST;
        update.LobbyModificationHandle = modification;
        EOS_Lobby_UpdateLobby(g_lobby, &update, request, on_lobby_changed);
    }
    // Released on both paths: after UpdateLobby was called, or when no request could be made.
    EOS_LobbyModification_Release(modification);
}

// One attribute change. member picks the local member's attributes over the lobby's; removal uses
// only key and member.
struct AttributeChange {
    vbyte *key;
    int kind;
    vbyte *value;
    bool member;
};

static EOS_EResult add_attribute(EOS_HLobbyModification modification, const void *change)
{
    const AttributeChange *c = static_cast<const AttributeChange *>(change);
    EOS_Lobby_AttributeData data;
    EOS_ELobbyAttributeVisibility visibility;
    // data points into the game's key and value buffers, which stay valid for this synchronous
    // call.
    EOS_EResult result = attribute_from_game(c->key, c->kind, c->value, &data, &visibility);
    if (result != EOS_EResult::EOS_Success)
        return result;
    if (c->member) {
        EOS_LobbyModification_AddMemberAttributeOptions options = {};
        options.ApiVersion = EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST;
        options.Attribute = &data;
        options.Visibility = visibility;
        return EOS_LobbyModification_AddMemberAttribute(modification, &options);
    }
    EOS_LobbyModification_AddAttributeOptions options = {};
    options.ApiVersion = EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST;
    options.Attribute = &data;
    options.Visibility = visibility;
    return EOS_LobbyModification_AddAttribute(modification, &options);
}

static EOS_EResult remove_attribute(EOS_HLobbyModification modification, const void *change)
{
    const AttributeChange *c = static_cast<const AttributeChange *>(change);
    const char *key = reinterpret_cast<const char *>(c->key);
    // Removal only needs a non-empty key; unlike setting, its length is not checked here.
    if (!key || !*key)
        return EOS_EResult::EOS_InvalidParameters;
    if (c->member) {
        EOS_LobbyModification_RemoveMemberAttributeOptions options = {};
        options.ApiVersion = EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST;
        options.Key = key;
        return EOS_LobbyModification_RemoveMemberAttribute(modification, &options);
    }
    EOS_LobbyModification_RemoveAttributeOptions options = {};
    options.ApiVersion = EOS_LOBBYMODIFICATION_REMOVEATTRIBUTE_API_LATEST;
    options.Key = key;
    return EOS_LobbyModification_RemoveAttribute(modification, &options);
}

HL_PRIM void HL_NAME(set_lobby_attribute)(vbyte *lobbyId, vbyte *key, int kind, vbyte *value, vclosure *onDone)
{
    // Sets a lobby attribute; the kind encoding is the one attribute_from_game reads.
    if (!platform_ready("set_lobby_attribute"))
        return;
    AttributeChange change = {key, kind, value, false};
    change_lobby("set_lobby_attribute", lobbyId, add_attribute, &change, onDone);
}
TARNWICK_PRIM(_VOID, set_lobby_attribute, _BYTES _BYTES _I32 _BYTES _FUN(_VOID, _I32));

HL_PRIM void HL_NAME(remove_lobby_attribute)(vbyte *lobbyId, vbyte *key, vclosure *onDone)
{
    if (!platform_ready("remove_lobby_attribute"))
        return;
    // kind and value are placeholders; remove_attribute reads only key and member.
    AttributeChange change = {key, 0, nullptr, false};
    change_lobby("remove_lobby_attribute", lobbyId, remove_attribute, &change, onDone);
}
TARNWICK_PRIM(_VOID, remove_lobby_attribute, _BYTES _BYTES _FUN(_VOID, _I32));

HL_PRIM void HL_NAME(set_member_attribute)(vbyte *lobbyId, vbyte *key, int kind, vbyte *value, vclosure *onDone)
{
    // Same as set_lobby_attribute but on the player's own member attributes in that lobby.
    if (!platform_ready("set_member_attribute"))
        return;
    AttributeChange change = {key, kind, value, true};
    change_lobby("set_member_attribute", lobbyId, add_attribute, &change, onDone);
}
TARNWICK_PRIM(_VOID, set_member_attribute, _BYTES _BYTES _I32 _BYTES _FUN(_VOID, _I32));

HL_PRIM void HL_NAME(remove_member_attribute)(vbyte *lobbyId, vbyte *key, vclosure *onDone)
{
    if (!platform_ready("remove_member_attribute"))
        return;
    // Removes one of the player's own member attributes by key.
    AttributeChange change = {key, 0, nullptr, true};
    change_lobby("remove_member_attribute", lobbyId, remove_attribute, &change, onDone);
}
TARNWICK_PRIM(_VOID, remove_member_attribute, _BYTES _BYTES _FUN(_VOID, _I32));

// A negative setting is left as it is.
struct SettingsChange {
    // 0 to 2, cast to EOS_ELobbyPermissionLevel.
    int permission;
    // Passed as an unsigned member limit when not negative.
    int maxMembers;
    // 0 or 1, read as false or true.
    int invitesAllowed;
};

static EOS_EResult apply_settings(EOS_HLobbyModification modification, const void *change)
{
    const SettingsChange *c = static_cast<const SettingsChange *>(change);
    // Upper bounds are checked before any setting is written. For example, permission 3 or
    // invitesAllowed 2 fails the whole change with InvalidParameters.
    if (c->permission > 2 || c->invitesAllowed > 1)
        return EOS_EResult::EOS_InvalidParameters;
    EOS_EResult result = EOS_EResult::EOS_Success;
    if (c->permission >= 0) {
        EOS_LobbyModification_SetPermissionLevelOptions options = {};
        options.ApiVersion = EOS_LOBBYMODIFICATION_SETPERMISSIONLEVEL_API_LATEST;
        options.PermissionLevel = static_cast<EOS_ELobbyPermissionLevel>(c->permission);
        result = EOS_LobbyModification_SetPermissionLevel(modification, &options);
    }
    // Each later setting runs only if the ones before succeeded. With (-1, 8, -1) only the member
    // limit of 8 is written.
    if (result == EOS_EResult::EOS_Success && c->maxMembers >= 0) {
        EOS_LobbyModification_SetMaxMembersOptions options = {};
        options.ApiVersion = EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST;
        options.MaxMembers = static_cast<uint32_t>(c->maxMembers);
        result = EOS_LobbyModification_SetMaxMembers(modification, &options);
    }
    if (result == EOS_EResult::EOS_Success && c->invitesAllowed >= 0) {
        EOS_LobbyModification_SetInvitesAllowedOptions options = {};
        options.ApiVersion = EOS_LOBBYMODIFICATION_SETINVITESALLOWED_API_LATEST;
        options.bInvitesAllowed = c->invitesAllowed ? EOS_TRUE : EOS_FALSE;
        result = EOS_LobbyModification_SetInvitesAllowed(modification, &options);
    }
    return result;
}

HL_PRIM void HL_NAME(update_lobby_settings)(vbyte *lobbyId, int permission, int maxMembers, int invitesAllowed,
                                            vclosure *onDone)
{
    if (!platform_ready("update_lobby_settings"))
        return;
    // A negative argument leaves that setting unchanged, so all three negative sends an update
    // with no settings changed.
    SettingsChange change = {permission, maxMembers, invitesAllowed};
    change_lobby("update_lobby_settings", lobbyId, apply_settings, &change, onDone);
}
TARNWICK_PRIM(_VOID, update_lobby_settings, _BYTES _I32 _I32 _I32 _FUN(_VOID, _I32));

// ---------------------------------------------------------------------------
// Kick and promote: the owner acts on another member.

struct MemberActionRequest {
    // Carries only the request head for a kick or promotion.
    request_head head;
};

static void finish_member_action(const char *what, EOS_EResult result, void *client_data)
{
    // Both actions log a failure with their verb, then deliver the code and finish the request.
    if (result != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to %s member : %d\n", what, result_code(result));
    MemberActionRequest *request = static_cast<MemberActionRequest *>(client_data);
    deliver_i32(request_take_closure(head_of(request)), result_code(result));
    request_finish(head_of(request));
}

static void EOS_CALL on_member_kicked(const EOS_Lobby_KickMemberCallbackInfo *info)
{
    // A kick callback that does not complete the request is ignored.
    if (request_completes(info->ResultCode))
        finish_member_action("kick", info->ResultCode, info->ClientData);
}

static void EOS_CALL on_member_promoted(const EOS_Lobby_PromoteMemberCallbackInfo *info)
{
    // Same handling as on_member_kicked, for promotion.
    if (request_completes(info->ResultCode))
        finish_member_action("promote", info->ResultCode, info->ClientData);
}

// The lobby id and target of a kick or promotion; false (answered) when either is missing.
static bool member_action_args(const char *primitive, vbyte *lobbyId, vbyte *memberId, vclosure *onDone,
                               char id[LOBBY_ID_SIZE], EOS_ProductUserId *target, void **request)
{
    *target = memberId ? EOS_ProductUserId_FromString(reinterpret_cast<const char *>(memberId)) : nullptr;
    // A missing member or a bad lobby id is answered with InvalidParameters in the next update,
    // and no request is made.
    if (!lobby_id_arg(lobbyId, id) || !memberId) {
        egs_log("[EGS] %s: no lobby id or member : %d\n", primitive, result_code(EOS_EResult::EOS_InvalidParameters));
        answer_lobby_later(onDone, ANSWER_CODE, EOS_EResult::EOS_InvalidParameters, primitive);
        return false;
    }
    // True only when request_for produced a request, which the caller passes as client data.
    return request_for(sizeof(MemberActionRequest), onDone, primitive, request);
}

HL_PRIM void HL_NAME(kick_member)(vbyte *lobbyId, vbyte *memberId, vclosure *onDone)
{
    // Asks the SDK to remove the target from the lobby; on_member_kicked delivers the result code.
    if (!platform_ready("kick_member"))
        return;
    char id[LOBBY_ID_SIZE];
    EOS_ProductUserId target = nullptr;
    void *request = nullptr;
    if (!member_action_args("kick_member", lobbyId, memberId, onDone, id, &target, &request))
        return;
    EOS_Lobby_KickMemberOptions options = {};
    options.ApiVersion = EOS_LOBBY_KICKMEMBER_API_LATEST;
    options.LobbyId = id;
    options.LocalUserId = g_product_user_id;
    options.TargetUserId = target;
    EOS_Lobby_KickMember(g_lobby, &options, request, on_member_kicked);
}
TARNWICK_PRIM(_VOID, kick_member, _BYTES _BYTES _FUN(_VOID, _I32));

HL_PRIM void HL_NAME(promote_member)(vbyte *lobbyId, vbyte *memberId, vclosure *onDone)
{
    // Asks the SDK to make the target the lobby's owner; on_member_promoted delivers the result
    // code.
    if (!platform_ready("promote_member"))
        return;
    char id[LOBBY_ID_SIZE];
    EOS_ProductUserId target = nullptr;
    void *request = nullptr;
    if (!member_action_args("promote_member", lobbyId, memberId, onDone, id, &target, &request))
        return;
    EOS_Lobby_PromoteMemberOptions options = {};
    options.ApiVersion = EOS_LOBBY_PROMOTEMEMBER_API_LATEST;
    options.LobbyId = id;
    options.LocalUserId = g_product_user_id;
    options.TargetUserId = target;
    EOS_Lobby_PromoteMember(g_lobby, &options, request, on_member_promoted);
}
TARNWICK_PRIM(_VOID, promote_member, _BYTES _BYTES _FUN(_VOID, _I32));

// ---------------------------------------------------------------------------
// Subscriptions.

void subscribe_lobby_event(lobby_subscription *subscription, vclosure *closure)
{
    // Replaces any earlier subscription: the old notification is removed before a new one is
    // added.
    if (subscription->id != EOS_INVALID_NOTIFICATIONID)
        subscription->remove(subscription->id);
    subscription->id = EOS_INVALID_NOTIFICATIONID;
    // What the SDK queued for the old subscription in this tick still finds
    // its cell, without the closure.
    if (subscription->cell)
        subscription->cell->closure = nullptr;
    // The old cell is freed only after this tick, since notifications already queued may still
    // reach it.
    release_after_tick(closure_cell_release, subscription->cell);
    subscription->cell = nullptr;
    // A null closure only unsubscribes.
    if (!closure)
        return;
    subscription->cell = closure_cell_new(closure);
    subscription->id = subscription->add(subscription->cell);
    // A failed add frees the new cell at once, because the SDK holds no reference to it, and
    // leaves the id invalid.
    if (subscription->id == EOS_INVALID_NOTIFICATIONID) {
        egs_log("[EGS] Failed to subscribe to %s : %d\n", subscription->what,
                result_code(EOS_EResult::EOS_UnexpectedError));
        closure_cell_free(subscription->cell);
        subscription->cell = nullptr;
    }
}

// Unlike subscribe_lobby_event, the cell is freed immediately rather than after the tick.
void unsubscribe_lobby_event(lobby_subscription *subscription)
{
    if (subscription->id != EOS_INVALID_NOTIFICATIONID)
        subscription->remove(subscription->id);
    subscription->id = EOS_INVALID_NOTIFICATIONID;
    closure_cell_free(subscription->cell);
    subscription->cell = nullptr;
}

static void EOS_CALL on_lobby_updated(const EOS_Lobby_LobbyUpdateReceivedCallbackInfo *info);
static void EOS_CALL on_member_updated(const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo *info);
static void EOS_CALL on_member_status(const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo *info);

// Fields in order: the log name, a captureless lambda that adds the notification with the cell as
// client data, one that removes it by id, the current id, and the cell.
static lobby_subscription g_lobby_updated = {
    "lobby updates",
    [](void *cell) {
        EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions options = {};
        options.ApiVersion = EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST;
        return EOS_Lobby_AddNotifyLobbyUpdateReceived(g_lobby, &options, cell, on_lobby_updated);
    },
    [](EOS_NotificationId id) { EOS_Lobby_RemoveNotifyLobbyUpdateReceived(g_lobby, id); }, EOS_INVALID_NOTIFICATIONID,
    nullptr};
static lobby_subscription g_member_updated = {
    "member updates",
    [](void *cell) {
        EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions options = {};
        options.ApiVersion = EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST;
        return EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(g_lobby, &options, cell, on_member_updated);
    },
    [](EOS_NotificationId id) { EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived(g_lobby, id); },
    EOS_INVALID_NOTIFICATIONID, nullptr};
static lobby_subscription g_member_status = {
    "member statuses",
    [](void *cell) {
        EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions options = {};
        options.ApiVersion = EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST;
        return EOS_Lobby_AddNotifyLobbyMemberStatusReceived(g_lobby, &options, cell, on_member_status);
    },
    [](EOS_NotificationId id) { EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived(g_lobby, id); },
    EOS_INVALID_NOTIFICATIONID, nullptr};

// The product id as VM bytes, or null when product_id_text fails.
static vbyte *product_bytes(EOS_ProductUserId id)
{
    char text[33];
    return product_id_text(id, text) ? to_vm_bytes(text) : nullptr;
}

static void EOS_CALL on_lobby_updated(const EOS_Lobby_LobbyUpdateReceivedCallbackInfo *info)
{
    // lobby_event_closure gives null once this subscription's closure has been cleared, and then
    // nothing is delivered.
    vclosure *closure = lobby_event_closure(&g_lobby_updated, info->ClientData);
    if (!closure)
        return;
    // With the lobby's owner as it is now: after a migration, the new one.
    vbyte *owner = nullptr;
    EOS_HLobbyDetails details = nullptr;
    // Without a lobby id or readable details, the owner is null, but the update is still
    // delivered.
    if (info->LobbyId && copy_lobby_details(info->LobbyId, "lobby update", &details) == EOS_EResult::EOS_Success) {
        owner = owner_bytes(details);
        EOS_LobbyDetails_Release(details);
    }
    deliver_bytes2(closure, to_vm_bytes(info->LobbyId), owner);
}

static void EOS_CALL on_member_updated(const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo *info)
{
    // Delivers the lobby id and the updated member's product id, the latter null if it cannot be
    // rendered.
    vclosure *closure = lobby_event_closure(&g_member_updated, info->ClientData);
    deliver_bytes2(closure, to_vm_bytes(info->LobbyId), product_bytes(info->TargetUserId));
}

static void EOS_CALL on_member_status(const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo *info)
{
    vclosure *closure = lobby_event_closure(&g_member_status, info->ClientData);
    // The member's new status goes to the game as the SDK enum's integer value.
    deliver_bytes2_i32(closure, to_vm_bytes(info->LobbyId), product_bytes(info->TargetUserId),
                       static_cast<int>(info->CurrentStatus));
}

// Declared first so each kept_handler below can refer to its own primitive.
TARNWICK_PRIM_DECLARE(notify_lobby_updated);
TARNWICK_PRIM_DECLARE(notify_member_updated);
TARNWICK_PRIM_DECLARE(notify_member_status);
static kept_handler g_kept_lobby_updated = {"notify_lobby_updated", HL_NAME(notify_lobby_updated), false, nullptr,
                                            nullptr};
static kept_handler g_kept_member_updated = {"notify_member_updated", HL_NAME(notify_member_updated), false, nullptr,
                                             nullptr};
static kept_handler g_kept_member_status = {"notify_member_status", HL_NAME(notify_member_status), false, nullptr,
                                            nullptr};

HL_PRIM void HL_NAME(notify_lobby_updated)(vclosure *onUpdated)
{
    // When keep_handler_until_init takes the closure, subscribing waits. Otherwise it subscribes
    // now, and a null closure unsubscribes.
    if (!keep_handler_until_init(&g_kept_lobby_updated, onUpdated))
        subscribe_lobby_event(&g_lobby_updated, onUpdated);
}
TARNWICK_PRIM(_VOID, notify_lobby_updated, _FUN(_VOID, _BYTES _BYTES));

HL_PRIM void HL_NAME(notify_member_updated)(vclosure *onUpdated)
{
    // Same as notify_lobby_updated, for member updates.
    if (!keep_handler_until_init(&g_kept_member_updated, onUpdated))
        subscribe_lobby_event(&g_member_updated, onUpdated);
}
TARNWICK_PRIM(_VOID, notify_member_updated, _FUN(_VOID, _BYTES _BYTES));

HL_PRIM void HL_NAME(notify_member_status)(vclosure *onStatus)
{
    // Same as notify_lobby_updated, for member status changes.
    if (!keep_handler_until_init(&g_kept_member_status, onStatus))
        subscribe_lobby_event(&g_member_status, onStatus);
}
TARNWICK_PRIM(_VOID, notify_member_status, _FUN(_VOID, _BYTES _BYTES _I32));

static void release_lobby_members()
{
    // All three notifications are removed and their cells freed.
    unsubscribe_lobby_event(&g_lobby_updated);
    unsubscribe_lobby_event(&g_member_updated);
    unsubscribe_lobby_event(&g_member_status);
    // The answers still queued are requests in flight: exit releases them.
    g_answers_first = g_answers_last = nullptr;
}

// After the invitations, as before the hooks registered themselves.
static subsystem_hooks g_lobby_members_hooks = {"lobby_members", 130,     nullptr, give_answers, release_lobby_members,
                                                nullptr,         nullptr, nullptr, nullptr,      nullptr};
// Evaluated during static initialization, which is when this subsystem's hooks are registered.
static const bool g_lobby_members_registered = register_subsystem(&g_lobby_members_hooks);
