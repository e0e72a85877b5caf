/*
 * A program that calls tarnwick as HL/C code does: it includes tarnwick.h,
 * links against tarnwick.hdll itself (no loader, no descriptors) and calls the
 * tarnwick_ names, here to sign in, host a lobby and exit, which must leave no
 * failure in egs.log. Built as C and as C++; the declared prototypes must be
 * the C types HL/C passes for each primitive's signature.
 */
#include <tarnwick.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#ifdef __cplusplus
#include <type_traits>
#define STATIC_ASSERT static_assert
#define DECLARED_AS(fn, type) static_assert(std::is_same<decltype(&fn), type>::value, #fn)
#else
#define STATIC_ASSERT _Static_assert
#define DECLARED_AS(fn, type) _Static_assert(_Generic(&fn, type : 1, default : 0), #fn)
#endif

DECLARED_AS(tarnwick_init, bool (*)(tarnwick_InitConfig *, vclosure *));
DECLARED_AS(tarnwick_notify_invite_received, void (*)(vclosure *));
DECLARED_AS(tarnwick_notify_invite_accepted, void (*)(vclosure *));
DECLARED_AS(tarnwick_update, void (*)(void));
DECLARED_AS(tarnwick_set_achievement, void (*)(vbyte *));
DECLARED_AS(tarnwick_query_ownership, void (*)(varray *, vclosure *));
DECLARED_AS(tarnwick_query_achievements, void (*)(vclosure *));
DECLARED_AS(tarnwick_show_friends, void (*)(void));
DECLARED_AS(tarnwick_query_friends, void (*)(vclosure *));
DECLARED_AS(tarnwick_send_invite, void (*)(vbyte *, vbyte *));
DECLARED_AS(tarnwick_reject_invite, void (*)(vbyte *));
DECLARED_AS(tarnwick_accept_invite, void (*)(vbyte *, vclosure *));
DECLARED_AS(tarnwick_create_lobby, void (*)(vbyte *, vclosure *));
DECLARED_AS(tarnwick_leave_lobby, void (*)(vbyte *, vclosure *));
DECLARED_AS(tarnwick_destroy_lobby, void (*)(vbyte *, vclosure *));
DECLARED_AS(tarnwick_exit, void (*)(void));
DECLARED_AS(tarnwick_store_checkout, void (*)(vbyte *));

/* The layout HL/C gives the InitConfig class ("OBBBBBBBBBBiib_"). */
#ifdef HL_64
STATIC_ASSERT(offsetof(tarnwick_InitConfig, loginToken) == 80, "InitConfig layout");
STATIC_ASSERT(offsetof(tarnwick_InitConfig, enableOverlay) == 96, "InitConfig layout");
#endif

#define TEXT(s) ((vbyte *)(s))

static void tick(int frames)
{
    for (int i = 0; i < frames; i++)
        tarnwick_update();
}

int main(void)
{
    remove("egs.log");
    tarnwick_InitConfig config;
    memset(&config, 0, sizeof config);
    config.productName = TEXT("hlc link check");
    config.productVersion = TEXT("1.0");
    config.eosProductId = TEXT("tarnwick-product");
    config.sandboxId = TEXT("sandbox");
    config.deploymentId = TEXT("deployment");
    config.clientId = TEXT("client");
    config.clientSecret = TEXT("secret");
    config.loginId = TEXT("localhost:6547");
    config.loginToken = TEXT("player"); /* the simulator's built-in world */
    config.loginType = 4;               /* EOS_LCT_Developer */
    if (!tarnwick_init(&config, NULL)) {
        fprintf(stderr, "tarnwick_init returned false\n");
        return 1;
    }
    tick(10);
    tarnwick_create_lobby(TEXT("udp://203.0.113.5:7777"), NULL);
    tick(10);
    tarnwick_exit();

    FILE *log = fopen("egs.log", "r");
    if (!log) {
        fprintf(stderr, "no egs.log\n");
        return 1;
    }
    int failures = 0;
    char line[512];
    while (fgets(line, sizeof line, log))
        if (strstr(line, "Failed") || strstr(line, "No EOS platform")) {
            fprintf(stderr, "%s", line);
            failures++;
        }
    fclose(log);
    return failures == 0 ? 0 : 1;
}
