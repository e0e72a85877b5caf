// The platform's start-up, its per-frame tick and its shutdown, with every
// subsystem's hooks run at those moments.
#include "state.h"

// True once EOS_Initialize has succeeded: the SDK allows it once per process,
// so an init whose platform could not be created leaves it for the next one.
static bool g_sdk_initialized = false;
// hleos_exit called from a game closure during a tick: the platform is
// released once the tick has returned, never under the SDK's feet.
static bool g_exit_requested = false;
// hleos_update called from a game closure during a tick is ignored; the first
// such call is logged.
static bool g_nested_update_logged = false;

#ifdef _WIN32
static const char *const CACHE_DIRECTORY = "C:\\Temp";
#else
static const char *const CACHE_DIRECTORY = "/tmp";
#endif

// The configuration object's signature: ten bytes, two i32, one bool.
#define INIT_CONFIG _OBJ(_BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _I32 _I32 _BOOL)

static const char *text_of(vbyte *bytes) { return reinterpret_cast<const char *>(bytes); }

// EOS_Initialize and the SDK's log hook, once per process; false (logged) when
// the SDK refuses to start.
static bool initialize_sdk(const InitConfig *config)
{
    if (g_sdk_initialized)
        return true;
    EOS_InitializeOptions init_options = {};
    init_options.ApiVersion = EOS_INITIALIZE_API_LATEST;
    init_options.AllocateMemoryFunction = nullptr;
    init_options.ReallocateMemoryFunction = nullptr;
    init_options.ReleaseMemoryFunction = nullptr;
    init_options.ProductName = text_of(config->productName);
    init_options.ProductVersion = text_of(config->productVersion);
    init_options.Reserved = nullptr;
    init_options.SystemInitializeOptions = nullptr;
    init_options.OverrideThreadAffinity = nullptr;
    EOS_EResult result = EOS_Initialize(&init_options);
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] EOS failed to initialize : %d\n", result_code(result));
        return false;
    }
    egs_log("[EGS] DEBUG BUILD\n");

    EOS_Logging_SetCallback(on_sdk_log);
    EOS_Logging_SetLogLevel(EOS_ELogCategory::EOS_LC_ALL_CATEGORIES, EOS_ELogLevel::EOS_LOG_Info);
    g_sdk_initialized = true;
    return true;
}

HL_PRIM bool HL_NAME(init)(InitConfig *config, vclosure *onLogin)
{
    if (!config) {
        egs_log("[EGS] EOS init without a configuration\n");
        return false;
    }
    if (g_platform || g_platform_released) {
        // The SDK allows one initialization per process, and one platform
        // after it; a running platform and the product id it compares
        // presences with stay untouched.
        egs_log("[EGS] EOS failed to initialize : %d\n", result_code(EOS_EResult::EOS_AlreadyConfigured));
        return false;
    }
    copy_text(g_product_id, sizeof g_product_id, text_of(config->eosProductId));
    if (!initialize_sdk(config))
        return false;

    EOS_Platform_Options platform_options = {};
    platform_options.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
    platform_options.Reserved = nullptr;
    platform_options.ProductId = text_of(config->eosProductId);
    platform_options.SandboxId = text_of(config->sandboxId);
    platform_options.ClientCredentials.ClientId = text_of(config->clientId);
    platform_options.ClientCredentials.ClientSecret = text_of(config->clientSecret);
    platform_options.bIsServer = EOS_FALSE;
    platform_options.EncryptionKey = nullptr;
    platform_options.OverrideCountryCode = nullptr;
    platform_options.OverrideLocaleCode = nullptr;
    platform_options.DeploymentId = text_of(config->deploymentId);
    platform_options.Flags = config->enableOverlay
                                 ? (EOS_PF_WINDOWS_ENABLE_OVERLAY_D3D9 | EOS_PF_WINDOWS_ENABLE_OVERLAY_D3D10 |
                                    EOS_PF_WINDOWS_ENABLE_OVERLAY_OPENGL)
                                 : EOS_PF_DISABLE_OVERLAY;
    platform_options.CacheDirectory = CACHE_DIRECTORY;
    platform_options.TickBudgetInMilliseconds = 0;
    platform_options.RTCOptions = nullptr;
    platform_options.IntegratedPlatformOptionsContainerHandle = nullptr;
    platform_options.SystemSpecificOptions = nullptr;
    g_platform = EOS_Platform_Create(&platform_options);
    if (!g_platform) {
        egs_log("[EGS] EOS failed to create platform\n");
        return false;
    }

    run_subsystem_hooks(&subsystem_hooks::platform_created);
    subscribe_kept_handlers();
    start_sign_in(config->loginType, text_of(config->loginId), text_of(config->loginToken), config->externalType,
                  onLogin);
    return true;
}
TARNWICK_PRIM(_BOOL, init, INIT_CONFIG _FUN(_VOID, _I32 _BYTES _BYTES _BYTES));

// Every subscription goes, and with it every closure the SDK could still call;
// then every request still in flight, which the SDK will never complete.
static void release_platform()
{
    run_subsystem_hooks(&subsystem_hooks::platform_releasing);
    g_platform_releasing = true;
    EOS_Platform_Release(g_platform);
    g_platform_releasing = false;
    g_platform = nullptr;
    run_subsystem_hooks(&subsystem_hooks::platform_released);
    g_platform_released = true;
    release_requests_in_flight();
}

HL_PRIM void HL_NAME(update)()
{
    if (g_in_tick) {
        if (!g_nested_update_logged) {
            g_nested_update_logged = true;
            egs_log("[EGS] update called from inside a closure, ignored\n");
        }
        return;
    }
    if (!g_platform)
        return;
    g_in_tick = true;
    EOS_Platform_Tick(g_platform);
    // Answers the library queued itself (a login refused at once) reach the
    // game as every other answer does: inside update, after the SDK's.
    run_subsystem_hooks(&subsystem_hooks::tick_ended);
    g_in_tick = false;
    release_deferred_blocks();
    if (g_exit_requested) {
        g_exit_requested = false;
        release_platform();
    }
    rethrow_pending_exception();
}
TARNWICK_PRIM(_VOID, update, _NO_ARG);

HL_PRIM void HL_NAME(exit)()
{
    if (!g_platform)
        return;
    if (g_in_tick) {
        g_exit_requested = true;
        return;
    }
    release_platform();
    release_deferred_blocks();
}
TARNWICK_PRIM(_VOID, exit, _NO_ARG);
