import tarnwick.Config;
import tarnwick.LoginType;
import tarnwick.Result;
import tarnwick.SignInPlan;

/**
	Reading the store launcher's arguments and the order of sign-in steps,
	run in Haxe's interpreter (`haxe --run`): exits non-zero on a wrong answer.
**/
class SignInPlanTest {
	static var failures = 0;

	static function check(what:String, got:Dynamic, want:Dynamic) {
		if (Std.string(got) != Std.string(want)) {
			Sys.println('FAIL $what: got $got, want $want');
			failures++;
		}
	}

	static function main() {
		var base:Config = {
			productName: "Game", productVersion: "1", productId: "p", sandboxId: "own-sandbox", deploymentId: "own-deployment",
			clientId: "c", clientSecret: "s", loginType: Developer, loginId: "localhost:6547", loginToken: "player"
		};
		// What the launcher passes, in its order, with both forms and strays.
		var launched = Config.fromLauncherArgs([
			"-AUTH_LOGIN=unused", "-AUTH_PASSWORD=code-123", "-AUTH_TYPE=exchangecode", "-epicapp=game", "-epicenv=Prod",
			"-EpicPortal", "-epicusername=Player", "-epicuserid", "0123abcd", "-epiclocale=en-US", "-epicsandboxid=sbx",
			"--unknown", "stray", "-epicdeploymentid", "dep"
		], base);
		check("launched", [
			launched.loginType, launched.loginToken, launched.loginId, launched.sandboxId, launched.deploymentId,
			launched.launcherUserId, launched.locale, launched.launcherEnv, launched.productId
		], ([ExchangeCode, "code-123", null, "sbx", "dep", "0123abcd", "en-US", "Prod", "p"] : Array<Dynamic>));
		check("base untouched", base.loginType, Developer);
		check("steps with a code", SignInPlan.steps(launched), [ExchangeCode, PersistentAuth, AccountPortal]);

		// Order is free and names ignore case; without a code nothing about the login changes.
		var reordered = Config.fromLauncherArgs(["-epicsandboxid", "x", "-auth_type", "ExchangeCode", "-Auth_Password", "c2"], base);
		check("reordered", [reordered.loginToken, reordered.sandboxId], ["c2", "x"]);
		var plain = Config.fromLauncherArgs(["-epicenv=Prod", "-AUTH_TYPE=exchangecode", "-AUTH_PASSWORD="], base);
		check("no code", ([plain.loginType, plain.loginToken, plain.sandboxId] : Array<Dynamic>),
			([Developer, "player", "own-sandbox"] : Array<Dynamic>));
		check("steps of a Developer login", SignInPlan.steps(plain), [Developer]);
		var empty = Config.fromLauncherArgs(null);
		check("no arguments", empty.loginType, AccountPortal);
		check("steps of the portal", SignInPlan.steps(empty), [PersistentAuth, AccountPortal]);

		// Only "not available" moves on.
		check("moves on", [ExchangeCodeNotFound, NotFound, NoConnection, Canceled].map(SignInPlan.tryNext),
			[true, true, false, false]);
		if (failures > 0)
			Sys.exit(1);
		Sys.println("sign-in plan: all checks passed");
	}
}
