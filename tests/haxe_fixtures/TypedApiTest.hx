import tarnwick.Eos;
import tarnwick.ExternalType;
import tarnwick.LoginType;
import tarnwick.Natives;
import tarnwick.Version;

/**
	The typed API over a stand-in of the natives (fakehl/), run in Haxe's
	interpreter: what `Eos` asks of the hdll, and what it tells the game.
	Exits non-zero on a wrong answer.
**/
class TypedApiTest {
	static var failures = 0;
	static var lines:Array<String> = [];

	static function check(what:String, got:Dynamic, want:Dynamic) {
		if (Std.string(got) != Std.string(want)) {
			Sys.println('FAIL $what: got $got, want $want');
			failures++;
		}
	}

	static function config():tarnwick.Config {
		return {
			productName: "Game", productVersion: "1.0", productId: "p", sandboxId: "s", deploymentId: "d",
			clientId: "c", clientSecret: "x"
		};
	}

	// Eos.init against an hdll reporting `version`: whether it started, the
	// natives it called and the lines it wrote.
	static function initWith(version:Null<String>):{started:Bool, calls:Array<String>, lines:Array<String>} {
		Natives.calls = [];
		Natives.version = version;
		lines = [];
		var started = Eos.init(config());
		var r = {started: started, calls: Natives.calls, lines: lines};
		Eos.exit();
		return r;
	}

	static function versions() {
		var mine = Version.haxelib;
		var parts = mine.split(".").map(Std.parseInt);
		var nextPatch = '${parts[0]}.${parts[1]}.${parts[2] + 1}';
		var nextMinor = '${parts[0]}.${parts[1] + 1}.0';
		var nextMajor = '${parts[0] + 1}.${parts[1]}.${parts[2]}';
		check("compatible", [
			for (pair in [
				[mine, mine], [mine, nextPatch], [nextPatch, mine], [mine, nextMinor], [mine, nextMajor], [mine, "1.2"],
				[mine, "x.y.z"], [mine, '$mine-rc'], [mine, ""]
			]) Version.compatible(pair[0], pair[1])
		], [true, true, true, false, false, false, false, false, false]);

		// A patch release apart: started, without a line.
		var same = initWith(nextPatch);
		check("patch apart starts", [same.started, same.calls.indexOf("init") >= 0, same.lines.length], [true, true, 0]);
		// Minor apart, major apart, and an hdll older than the version native:
		// one line naming both, and nothing started.
		for (hdll in [nextMinor, nextMajor, null]) {
			var r = initWith(hdll);
			check('$hdll: refused', [r.started, r.calls.indexOf("init")], [false, -1]);
			check('$hdll: one line', r.lines.length, 1);
			var line = r.lines.length > 0 ? r.lines[0] : "";
			check('$hdll: names the haxelib', line.indexOf('haxelib tarnwick $mine') >= 0, true);
			check('$hdll: names the hdll', line.indexOf(hdll == null ? "reports no version" : 'tarnwick.hdll $hdll') >= 0, true);
		}
	}

	// Options records: what is left out takes its default, what is named reaches the native.
	static function options() {
		var cases:Array<{what:String, call:Void->Void, want:String}> = [
			{what: "no options", call: () -> Eos.login(), want: 'login ${(AccountPortal : Int)} null null ${(Epic : Int)}'},
			{what: "only a callback", call: () -> Eos.login((r, e, n, t) -> {}), want: 'login ${(AccountPortal : Int)} null null 0'},
			{what: "empty record", call: () -> Eos.login({}), want: 'login ${(AccountPortal : Int)} null null 0'},
			{
				what: "Developer",
				call: () -> Eos.login({type: Developer, id: "localhost:6547", token: "player"}),
				want: 'login ${(Developer : Int)} localhost:6547 player 0'
			},
			{
				what: "external",
				call: () -> Eos.login({type: ExternalAuth, token: "ticket", externalType: SteamSessionTicket}),
				want: 'login ${(ExternalAuth : Int)} null ticket ${(SteamSessionTicket : Int)}'
			},
			{
				what: "from a configuration",
				call: () -> {
					var c = config();
					c.loginType = Password;
					c.loginId = "me@example.com";
					c.loginToken = "secret";
					Eos.login(Eos.loginOf(c));
				},
				want: 'login ${(Password : Int)} me@example.com secret 0'
			},
		];
		for (c in cases) {
			Natives.calls = [];
			c.call();
			check(c.what, Natives.calls, [c.want]);
		}

		// A friend's presence is a Bool: unknown (absent or null) reads as false;
		// slots the library could not fill are left out.
		Natives.friends = ([{epicId: "a", name: "Alice", online: true}, {epicId: "b", online: false}, {epicId: "c"}, null,
			{epicId: "d", online: null}] : Array<Dynamic>);
		var got:Null<Array<tarnwick.Friend>> = null;
		tarnwick.Friends.query(list -> got = list);
		check("friends online", [for (f in got) '${f.epicId}:${f.online}'], ["a:true", "b:false", "c:false", "d:false"]);
		check("friend without a name", got[1].name, null);
		Natives.friends = null;
		got = [];
		tarnwick.Friends.query(list -> got = list);
		check("failed friend list", got, null);
	}

	// One MainLoop iteration, as Heaps' frame or Haxe's own loop runs it: the
	// number of updates it ran.
	static function iteration():Int {
		Natives.calls = [];
		@:privateAccess haxe.MainLoop.tick();
		return Natives.calls.filter(c -> c == "update").length;
	}

	static function iterations(n:Int):Array<Int>
		return [for (i in 0...n) iteration()];

	static function mainLoop() {
		Natives.version = Version.haxelib;
		Natives.initResult = true;
		check("init", Eos.init(config()), true);
		check("one update per iteration", iterations(3), [1, 1, 1]);
		// A second init fails in the library and must not tick twice.
		Natives.initResult = false;
		check("second init", Eos.init(config()), false);
		check("still one update per iteration", iterations(2), [1, 1]);
		Eos.exit();
		check("none after exit", iterations(2), [0, 0]);

		// exit from a callback, inside the tick: that tick ran, no other does.
		Natives.initResult = true;
		Eos.init(config());
		Natives.onUpdate = () -> Eos.exit();
		check("exit inside a tick", iterations(3), [1, 0, 0]);
		Natives.onUpdate = null;

		// Ticking by hand: the main loop runs no update.
		var c = config();
		c.mainLoop = false;
		Eos.init(c);
		check("by hand: the loop ticks nothing", iterations(2), [0, 0]);
		Natives.calls = [];
		Eos.update();
		check("by hand: update ticks", Natives.calls, ["update"]);
		Eos.exit();

		// Neither a failed init nor a refused one registers anything.
		Natives.initResult = false;
		Eos.init(config());
		Natives.initResult = true;
		Natives.version = null;
		Eos.init(config());
		check("no platform, no ticks", iterations(2), [0, 0]);
	}

	// The id as the hdll gives it; null when it has none or lacks the native.
	static function productUserId() {
		var seen = [];
		for (missing in [false, true])
			for (id in [null, "0002aaaaaaaaaaaaaaaaaaaaaaaaaaaa"]) {
				Natives.productUserIdMissing = missing;
				Natives.productUserId = id;
				seen.push(Eos.productUserId());
			}
		Natives.productUserIdMissing = false;
		check("product user id", seen, [null, "0002aaaaaaaaaaaaaaaaaaaaaaaaaaaa", null, null]);
	}

	static function main() {
		Eos.console = function(line) lines.push(line);
		versions();
		options();
		mainLoop();
		productUserId();
		if (failures > 0)
			Sys.exit(1);
		Sys.println("typed API: all checks passed");
	}
}
