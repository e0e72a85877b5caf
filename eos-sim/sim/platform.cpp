// SDK start-up and shut-down, the log callback, and platform instances with their tick.
#include <array>
#include <cstring>
#include <thread>

#include "shared_client.h"
#include "sim_internal.h"

namespace eos_sim::sim {

namespace {

constexpr int kCategories = 32;  // EOS_LC_Core .. EOS_LC_CustomInvites

// Process-wide log configuration: the callback and one threshold per category index, all guarded
// by mutex. Every threshold starts at Warning.
struct LogState {
    std::mutex mutex;
    EOS_LogMessageFunc callback = nullptr;
    std::array<EOS_ELogLevel, kCategories> levels;
    LogState() { levels.fill(EOS_ELogLevel::EOS_LOG_Warning); }
};

LogState &log_state()
{
    static LogState *s = new LogState;  // log threads may outlive static destruction
    return *s;
}

// Maps a category to an index into LogState::levels, or to -1 for any value outside
// 0..kCategories-1, which callers treat as no category. EOS_Logging_SetLogLevel checks
// EOS_LC_ALL_CATEGORIES itself rather than relying on this index.
int category_index(EOS_ELogCategory c)
{
    const int i = static_cast<int>(c);
    return (i >= 0 && i < kCategories) ? i : -1;
}

// Accepts only the seven named levels, so EOS_Logging_SetLogLevel rejects an integer cast to a
// level that lies between them with EOS_InvalidParameters.
bool valid_level(EOS_ELogLevel l)
{
    switch (l) {
        case EOS_ELogLevel::EOS_LOG_Off:
        case EOS_ELogLevel::EOS_LOG_Fatal:
        case EOS_ELogLevel::EOS_LOG_Error:
        case EOS_ELogLevel::EOS_LOG_Warning:
        case EOS_ELogLevel::EOS_LOG_Info:
        case EOS_ELogLevel::EOS_LOG_Verbose:
        case EOS_ELogLevel::EOS_LOG_VeryVerbose: return true;
    }
    return false;
}

// Calls the log callback if the level passes the category's threshold; the callback runs
// without the lock so that it may itself call back into logging.
void deliver_log(EOS_ELogCategory category, EOS_ELogLevel level, const std::string &message)
{
    // cb is copied under the lock, so a concurrent EOS_Logging_SetCallback or EOS_Shutdown cannot
    // change which function this delivery calls.
    EOS_LogMessageFunc cb;
    {
        auto &s = log_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const int i = category_index(category);
        // Unknown categories and a missing callback both drop the message without any report.
        if (i < 0 || s.callback == nullptr)
            return;
        const EOS_ELogLevel threshold = s.levels[i];
        // Off as a threshold silences the whole category, and a message logged at Off is never
        // delivered.
        if (threshold == EOS_ELogLevel::EOS_LOG_Off || level == EOS_ELogLevel::EOS_LOG_Off)
            return;
        // Higher enum values are more verbose, so a message passes only when its level is at or
        // below the threshold. With the default Warning threshold, an Error message is delivered
        // and an Info message is dropped.
        if (static_cast<int>(level) > static_cast<int>(threshold))
            return;
        cb = s.callback;
    }
    // msg points into message and into the static name table, so the callback must not keep these
    // pointers beyond its own call.
    EOS_LogMessage msg{};
    msg.Category = eos_sim::log_category_name(category);
    msg.Message = message.c_str();
    msg.Level = level;
    // The ClientCall guard is constructed before the callback and destroyed after it returns, so
    // it spans the whole call into client code.
    ClientCall client;
    cb(&msg);
}

// Requires a non-null, non-empty string of at most max characters, the terminator not counted.
bool text_ok(const char *s, size_t max) { return s != nullptr && s[0] != '\0' && std::strlen(s) <= max; }

// Product names and versions: letters, digits, space and "-_.+:", as the SDK accepts them.
bool product_text_ok(const char *s, size_t max)
{
    // Null, empty and over-long strings fail here, so the character loop only ever sees valid
    // input.
    if (!text_ok(s, max))
        return false;
    for (const char *p = s; *p; ++p) {
        const char c = *p;
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             std::strchr(" -_.+:", c) != nullptr;
        if (!allowed)
            return false;
    }
    return true;
}

// Unlike text_ok, null and empty strings both pass; only the length is limited.
bool optional_text_ok(const char *s, size_t max) { return s == nullptr || std::strlen(s) <= max; }

// Logging calls are accepted only between a successful EOS_Initialize and EOS_Shutdown. Because
// shut_down is never cleared, they stay refused after shutdown.
bool logging_available() { return lifecycle().initialized && !lifecycle().shut_down; }

}  // namespace

void log(EOS_ELogCategory category, EOS_ELogLevel level, const std::string &message)
{
    deliver_log(category, level, message);
}

// Restores only the log state to its start-up values: no callback and Warning for every category.
void reset_platforms()
{
    auto &s = log_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.callback = nullptr;
    s.levels.fill(EOS_ELogLevel::EOS_LOG_Warning);
}

// A world-file loader replaces this with its own definition.
__attribute__((weak)) bool load_world_at_initialize() { return true; }

}  // namespace eos_sim::sim

using namespace eos_sim::sim;

// Options are recorded before any check, so a rejected call is still logged with what it was
// given.
EOS_DECLARE_FUNC(EOS_EResult) EOS_Initialize(const EOS_InitializeOptions *Options)
{
    Op op("EOS_Initialize");
    if (Options) {
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"AllocateMemoryFunction", Options->AllocateMemoryFunction != nullptr},
                    {"ReallocateMemoryFunction", Options->ReallocateMemoryFunction != nullptr},
                    {"ReleaseMemoryFunction", Options->ReleaseMemoryFunction != nullptr},
                    {"ProductName", str_json(Options->ProductName)},
                    {"ProductVersion", str_json(Options->ProductVersion)},
                    {"Reserved", Options->Reserved != nullptr},
                    {"SystemInitializeOptions", Options->SystemInitializeOptions != nullptr},
                    {"OverrideThreadAffinity", Options->OverrideThreadAffinity != nullptr}});
    }
    auto &life = lifecycle();
    // Repeat calls succeed only while initializations stays below processes. With processes 2, the
    // first call sets the count to 1, the second raises it to 2, and a third returns
    // EOS_AlreadyConfigured. shut_down does not clear initialized, so this check also applies to
    // calls made after EOS_Shutdown.
    if (life.initialized && life.initializations >= life.processes)
        return op.ret(EOS_EResult::EOS_AlreadyConfigured);
    if (Options == nullptr)
        return op.ret(EOS_EResult::EOS_InvalidParameters);
    if (Options->ApiVersion != EOS_INITIALIZE_API_LATEST)
        return op.ret(EOS_EResult::EOS_IncompatibleVersion);
    // The three allocator functions must be given all together or not at all; passing any one or
    // two of them is rejected.
    const int allocators = (Options->AllocateMemoryFunction != nullptr) +
                           (Options->ReallocateMemoryFunction != nullptr) + (Options->ReleaseMemoryFunction != nullptr);
    if (allocators != 0 && allocators != 3)
        return op.ret(EOS_EResult::EOS_InvalidParameters);
    if (!product_text_ok(Options->ProductName, EOS_INITIALIZEOPTIONS_PRODUCTNAME_MAX_LENGTH) ||
        !product_text_ok(Options->ProductVersion, EOS_INITIALIZEOPTIONS_PRODUCTVERSION_MAX_LENGTH))
        return op.ret(EOS_EResult::EOS_InvalidParameters);
    // An injected result is taken only after the parameters pass, so invalid options always get
    // their own error.
    if (auto inj = op.injected())
        return op.ret(inj->code);
    if (life.initialized) {
        // Another process's game joins the running world: nothing is loaded again.
        ++life.initializations;
        return op.ret(EOS_EResult::EOS_Success);
    }
    // If the world cannot be loaded or the hooks cannot start, initialized stays false and a later
    // call goes through the whole path again.
    if (!load_world_at_initialize() || !start_sdk_hooks())
        return op.ret(EOS_EResult::EOS_InvalidParameters);
    life.initialized = true;
    life.initializations = 1;
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Shutdown(void)
{
    Op op("EOS_Shutdown");
    auto &life = lifecycle();
    if (!life.initialized)
        return op.ret(EOS_EResult::EOS_NotConfigured);
    // A second EOS_Shutdown after a successful one gets EOS_UnexpectedError.
    if (life.shut_down)
        return op.ret(EOS_EResult::EOS_UnexpectedError);
    // A live platform is reported as a fault, but the shutdown still goes ahead.
    if (!live_platform_list().empty())
        fault("EOS_Shutdown: a platform was not released first");
    // Logged before the callback is cleared, so this is the last message the client's callback can
    // receive.
    log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Info, "SDK shut down");
    life.shut_down = true;
    stop_sdk_hooks();
    {
        // With the callback cleared, deliver_log drops every later message, even though it does
        // not check shut_down itself.
        auto &s = log_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.callback = nullptr;
    }
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Logging_SetCallback(EOS_LogMessageFunc Callback)
{
    Op op("EOS_Logging_SetCallback");
    op.options({{"Callback", Callback != nullptr}});
    if (!logging_available())
        return op.ret(EOS_EResult::EOS_NotConfigured);
    {
        auto &s = log_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // A null Callback is accepted and turns delivery off.
        s.callback = Callback;
    }
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Logging_SetLogLevel(EOS_ELogCategory LogCategory, EOS_ELogLevel LogLevel)
{
    Op op("EOS_Logging_SetLogLevel");
    op.options({{"LogCategory", static_cast<int32_t>(LogCategory)}, {"LogLevel", static_cast<int32_t>(LogLevel)}});
    if (!logging_available())
        return op.ret(EOS_EResult::EOS_NotConfigured);
    const bool all = LogCategory == EOS_ELogCategory::EOS_LC_ALL_CATEGORIES;
    const int i = category_index(LogCategory);
    // An unknown category or a level outside the seven named ones leaves every threshold
    // unchanged.
    if ((!all && i < 0) || !valid_level(LogLevel))
        return op.ret(EOS_EResult::EOS_InvalidParameters);
    auto &s = log_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // EOS_LC_ALL_CATEGORIES overwrites every category's threshold, including thresholds set
    // earlier one category at a time.
    if (all)
        s.levels.fill(LogLevel);
    else
        s.levels[i] = LogLevel;
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_HPlatform) EOS_Platform_Create(const EOS_Platform_Options *Options)
{
    Op op("EOS_Platform_Create");
    const auto core_cat = EOS_ELogCategory::EOS_LC_Core;
    // o stays JSON null when Options is null. It is recorded in full before validation, so failed
    // calls still show their input.
    json o = nullptr;
    if (Options) {
        const int v = Options->ApiVersion;
        o = {{"ApiVersion", v},
             {"Reserved", Options->Reserved != nullptr},
             {"ProductId", str_json(Options->ProductId)},
             {"SandboxId", str_json(Options->SandboxId)},
             {"ClientCredentials",
              {{"ClientId", str_json(Options->ClientCredentials.ClientId)},
               {"ClientSecret", str_json(Options->ClientCredentials.ClientSecret)}}},
             {"bIsServer", Options->bIsServer},
             {"EncryptionKey", str_json(Options->EncryptionKey)},
             {"OverrideCountryCode", str_json(Options->OverrideCountryCode)},
             {"OverrideLocaleCode", str_json(Options->OverrideLocaleCode)},
             {"DeploymentId", str_json(Options->DeploymentId)},
             {"Flags", Options->Flags},
             {"CacheDirectory", str_json(Options->CacheDirectory)},
             {"TickBudgetInMilliseconds", Options->TickBudgetInMilliseconds}};
        if (Options->RTCOptions)
            o["RTCOptions"] = {{"ApiVersion", Options->RTCOptions->ApiVersion},
                               {"BackgroundMode", static_cast<int32_t>(Options->RTCOptions->BackgroundMode)}};
        else
            o["RTCOptions"] = nullptr;
        o["IntegratedPlatformOptionsContainerHandle"] = Options->IntegratedPlatformOptionsContainerHandle != nullptr;
        // SystemSpecificOptions exists from version 13 on.
        o["SystemSpecificOptions"] = v >= 13 ? json(Options->SystemSpecificOptions != nullptr) : json(nullptr);
    }
    op.options(o);
    // fail logs the reason under the core category and records EOS_InvalidParameters. Every
    // failing path out of this function returns a null handle.
    auto fail = [&op](const std::string &why) -> EOS_HPlatform {
        op.invalid(EOS_ELogCategory::EOS_LC_Core, why);
        op.ret(EOS_EResult::EOS_InvalidParameters);
        return nullptr;
    };
    // Before initialization or after shutdown the call fails with EOS_NotConfigured, without an
    // invalid-parameter report.
    if (!lifecycle().initialized || lifecycle().shut_down) {
        op.ret(EOS_EResult::EOS_NotConfigured);
        return nullptr;
    }
    if (Options == nullptr)
        return fail("EOS_Platform_Options: null");
    if (!version_ok(Options->ApiVersion, EOS_PLATFORM_OPTIONS_API_LATEST, {12})) {
        op.invalid(core_cat, "EOS_Platform_Options.ApiVersion", EOS_EResult::EOS_IncompatibleVersion);
        op.ret(EOS_EResult::EOS_IncompatibleVersion);
        return nullptr;
    }
    if (Options->Reserved != nullptr)
        return fail("EOS_Platform_Options.Reserved: must be null");
    // ProductId and SandboxId are required, while DeploymentId and both client credentials may be
    // null.
    if (!text_ok(Options->ProductId, EOS_PLATFORM_OPTIONS_PRODUCTID_MAX_LENGTH))
        return fail("EOS_Platform_Options.ProductId");
    if (!text_ok(Options->SandboxId, EOS_PLATFORM_OPTIONS_SANDBOXID_MAX_LENGTH))
        return fail("EOS_Platform_Options.SandboxId");
    if (!optional_text_ok(Options->DeploymentId, EOS_PLATFORM_OPTIONS_DEPLOYMENTID_MAX_LENGTH))
        return fail("EOS_Platform_Options.DeploymentId");
    if (!optional_text_ok(Options->ClientCredentials.ClientId, EOS_PLATFORM_CLIENTCREDENTIALS_CLIENTID_MAX_LENGTH) ||
        !optional_text_ok(Options->ClientCredentials.ClientSecret,
                          EOS_PLATFORM_CLIENTCREDENTIALS_CLIENTSECRET_MAX_LENGTH))
        return fail("EOS_Platform_Options.ClientCredentials");
    // A null key is accepted. A given key is checked only for its exact length, not for the
    // characters it contains.
    if (Options->EncryptionKey && std::strlen(Options->EncryptionKey) != EOS_PLATFORM_OPTIONS_ENCRYPTIONKEY_LENGTH)
        return fail("EOS_Platform_Options.EncryptionKey: must be 64 hex digits");
    if (auto inj = op.injected()) {
        op.ret(inj->code);
        return nullptr;
    }
    // The platform keeps the recorded options JSON and copies of ProductId and the client id; a
    // null client id is stored as an empty string.
    Platform *p = new_platform();
    p->options = o;
    p->product_id = Options->ProductId;
    p->client_id = Options->ClientCredentials.ClientId ? Options->ClientCredentials.ClientId : "";
    op.ret(EOS_EResult::EOS_Success);
    // The output records the platform's serial, while the caller receives the handle that
    // handle_of derives from the Platform.
    op.output({{"Platform", p->serial}});
    log(core_cat, EOS_ELogLevel::EOS_LOG_Info,
        "Platform created: ProductId=" + p->product_id + " SandboxId=" + std::string(Options->SandboxId));
    return handle_of(p);
}

EOS_DECLARE_FUNC(void) EOS_Platform_Release(EOS_HPlatform Handle)
{
    Op op("EOS_Platform_Release");
    // platform_of returns null for a handle it does not accept, and the call then does nothing
    // more.
    Platform *p = platform_of(Handle, "EOS_Platform_Release");
    if (p == nullptr)
        return;
    // Release during a tick is reported as a fault but still proceeds, unlike the same case in
    // EOS_Platform_Tick.
    if (ticking())
        fault("EOS_Platform_Release: called during EOS_Platform_Tick");
    // The platform is marked released and its pending work is dropped; the Platform object is not
    // deleted here.
    p->released = true;
    drop_platform_work(p);
    op.output({{"Platform", p->serial}});
    log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Info, "Platform released");
}

EOS_DECLARE_FUNC(void) EOS_Platform_Tick(EOS_HPlatform Handle)
{
    Op op("EOS_Platform_Tick");
    Platform *p = platform_of(Handle, "EOS_Platform_Tick");
    if (p == nullptr)
        return;
    // A tick started from inside a callback is refused after the fault, so ticks never nest.
    if (ticking()) {
        fault("EOS_Platform_Tick: called from inside a callback");
        return;
    }
    run_tick(p);
}

// ---- controls -------------------------------------------------------------------------------

namespace eos_sim {

void emit_log(EOS_ELogCategory category, EOS_ELogLevel level, const std::string &message)
{
    deliver_log(category, level, message);
}

void emit_log_from_thread(int count, EOS_ELogCategory category, EOS_ELogLevel level, const std::string &message)
{
    // The lambda captures copies of its arguments, so the worker keeps its own copy of the
    // message. join makes the function return only after all count deliveries, and a count of zero
    // or less delivers nothing.
    std::thread worker([=]() {
        for (int i = 0; i < count; ++i)
            deliver_log(category, level, message);
    });
    worker.join();
}

EOS_ELogLevel log_level(EOS_ELogCategory category)
{
    auto &s = log_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int i = category_index(category);
    // Reports Off for a category that has no index, which is the same value that would silence it.
    return i < 0 ? EOS_ELogLevel::EOS_LOG_Off : s.levels[i];
}

const char *log_category_name(EOS_ELogCategory category)
{
    // The names are indexed by category value, so their order must match the category enumeration.
    static const char *const names[kCategories] = {"LogEOS",
                                                   "LogEOSAuth",
                                                   "LogEOSFriends",
                                                   "LogEOSPresence",
                                                   "LogEOSUserInfo",
                                                   "LogHttpSerialization",
                                                   "LogEOSEcom",
                                                   "LogEOSP2P",
                                                   "LogEOSSessions",
                                                   "LogEOSRateLimiter",
                                                   "LogEOSPlayerDataStorage",
                                                   "LogEOSAnalytics",
                                                   "LogEOSMessaging",
                                                   "LogEOSConnect",
                                                   "LogEOSOverlay",
                                                   "LogEOSAchievements",
                                                   "LogEOSStats",
                                                   "LogEOSUI",
                                                   "LogEOSLobby",
                                                   "LogEOSLeaderboards",
                                                   "LogEOSKeychain",
                                                   "LogEOSIntegratedPlatform",
                                                   "LogEOSTitleStorage",
                                                   "LogEOSMods",
                                                   "LogEOSAntiCheat",
                                                   "LogEOSReports",
                                                   "LogEOSSanctions",
                                                   "LogEOSProgressionSnapshots",
                                                   "LogEOSKWS",
                                                   "LogEOSRTC",
                                                   "LogEOSRTCAdmin",
                                                   "LogEOSCustomInvites"};
    const int i = category_index(category);
    // Out-of-range categories get the core category's name.
    return i < 0 ? "LogEOS" : names[i];
}

}  // namespace eos_sim
