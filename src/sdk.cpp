// Conventions shared by every call into the EOS SDK, and the copies several
// subsystems make: ids, text, display names, an invitation's lobby.
#include "state.h"

#include <cstring>

// Any value other than EOS_FALSE counts as final.
bool result_is_final(EOS_EResult result) { return EOS_EResult_IsOperationComplete(result) != EOS_FALSE; }

bool epic_id_text(EOS_EpicAccountId id, char out[33])
{
    // The length goes in as the buffer's size, 32 characters and a terminator; the buffer is
    // emptied again on failure whatever the SDK wrote, and byte 32 is forced to zero on success.
    int32_t length = 33;
    out[0] = 0;
    if (EOS_EpicAccountId_ToString(id, out, &length) != EOS_EResult::EOS_Success) {
        out[0] = 0;
        return false;
    }
    out[32] = 0;
    return true;
}

bool product_id_text(EOS_ProductUserId id, char out[33])
{
    int32_t length = 33;
    out[0] = 0;
    if (EOS_ProductUserId_ToString(id, out, &length) != EOS_EResult::EOS_Success) {
        out[0] = 0;
        return false;
    }
    out[32] = 0;
    return true;
}

bool platform_ready(const char *primitive)
{
    if (g_platform)
        return true;
    egs_log("[EGS] No EOS platform, %s ignored\n", primitive);
    return false;
}

EOS_EResult copy_details_by_invite(const char *invite_id, EOS_HLobbyDetails *details)
{
    EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions options = {};
    options.ApiVersion = EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST;
    options.InviteId = invite_id;
    *details = nullptr;
    EOS_EResult result = EOS_Lobby_CopyLobbyDetailsHandleByInviteId(g_lobby, &options, details);
    // A success that gives no handle becomes EOS_NotFound, so a handle is there to release exactly
    // when the result is EOS_Success.
    if (result == EOS_EResult::EOS_Success && !*details)
        result = EOS_EResult::EOS_NotFound;
    return result;
}

// The details' info of a lobby: to be released by the caller when the result
// is EOS_Success (never otherwise).
static EOS_EResult copy_details_info(EOS_HLobbyDetails details, EOS_LobbyDetails_Info **info)
{
    EOS_LobbyDetails_CopyInfoOptions options = {};
    options.ApiVersion = EOS_LOBBYDETAILS_COPYINFO_API_LATEST;
    *info = nullptr;
    EOS_EResult result = EOS_LobbyDetails_CopyInfo(details, &options, info);
    // As above: EOS_Success always comes with an info to release.
    if (result == EOS_EResult::EOS_Success && !*info)
        result = EOS_EResult::EOS_NotFound;
    return result;
}

bool copy_invite_lobby(const char *invite_id, const char *context, EOS_HLobbyDetails *details,
                       EOS_LobbyDetails_Info **info)
{
    *info = nullptr;
    EOS_EResult result = copy_details_by_invite(invite_id, details);
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to receive lobby details %s: %d\n", context, result_code(result));
        return false;
    }
    result = copy_details_info(*details, info);
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to copy lobby details %s: %d\n", context, result_code(result));
        // The first step succeeded, so its handle is released and nulled here: a false return
        // leaves the caller nothing to release.
        EOS_LobbyDetails_Release(*details);
        *details = nullptr;
        return false;
    }
    return true;
}

void copy_text(char *out, size_t size, const char *text)
{
    if (size == 0)
        return;
    size_t n = 0;
    if (text)
        while (n + 1 < size && text[n])
            ++n;
    std::memcpy(out, text ? text : "", n);
    out[n] = 0;
}

void copy_display_name(char out[DISPLAY_NAME_SIZE], const char *name)
{
    copy_text(out, DISPLAY_NAME_SIZE, name);
    // Nothing was cut when name is null or its terminator follows the kept bytes; otherwise
    // name[n] is the first byte left out.
    size_t n = std::strlen(out);
    if (!name || name[n] == 0)
        return;
    // Cut: drop the start of a character whose continuation bytes did not fit
    // (a UTF-8 character is at most four bytes; text that is not UTF-8 is cut
    // where it is).
    size_t kept = n;
    // Steps back over at most three continuation bytes (10xxxxxx) to the lead byte of the split
    // character. With the 65-byte buffer, a three-byte character at 62 to 64 is split: kept goes
    // 64, 63, 62, and the text ends after 62 bytes. When name[n] starts a character, kept stays at
    // n, where the terminator already is.
    for (int back = 0; back < 3 && kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80; ++back)
        kept -= 1;
    if ((static_cast<unsigned char>(name[kept]) & 0xC0) != 0x80)
        out[kept] = 0;
}

EOS_EResult copy_user_display_name(EOS_EpicAccountId target_user, char out[DISPLAY_NAME_SIZE], bool *has_name)
{
    EOS_UserInfo_CopyUserInfoOptions options = {};
    options.ApiVersion = EOS_USERINFO_COPYUSERINFO_API_LATEST;
    options.LocalUserId = g_epic_account_id;
    options.TargetUserId = target_user;
    EOS_UserInfo *user = nullptr;
    EOS_EResult result = EOS_UserInfo_CopyUserInfo(g_user_info, &options, &user);
    if (result != EOS_EResult::EOS_Success || !user)
        return result == EOS_EResult::EOS_Success ? EOS_EResult::EOS_UnexpectedError : result;
    if (has_name)
        *has_name = user->DisplayName != nullptr;
    // Copied before the release, so out holds its own text; a null name gives an empty string.
    copy_display_name(out, user->DisplayName);
    EOS_UserInfo_Release(user);
    return EOS_EResult::EOS_Success;
}
