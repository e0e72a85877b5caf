import tarnwick.Eos;
import tarnwick.ExternalType;
import tarnwick.Lobbies;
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
		FakeNatives.calls = [];
		FakeNatives.version = version;
		lines = [];
		var started = Eos.init(config());
		var r = {started: started, calls: FakeNatives.calls, lines: lines};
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
			FakeNatives.calls = [];
			c.call();
			check(c.what, FakeNatives.calls, [c.want]);
		}

		// A friend's presence is a Bool: unknown (absent or null) reads as false;
		// slots the library could not fill are left out.
		FakeNatives.friends = ([{epicId: "a", name: "Alice", online: true}, {epicId: "b", online: false}, {epicId: "c"}, null,
			{epicId: "d", online: null}] : Array<Dynamic>);
		var got:Null<Array<tarnwick.Friend>> = null;
		tarnwick.Friends.query(list -> got = list);
		check("friends online", [for (f in got) '${f.epicId}:${f.online}'], ["a:true", "b:false", "c:false", "d:false"]);
		check("friend without a name", got[1].name, null);
		FakeNatives.friends = null;
		got = [];
		tarnwick.Friends.query(list -> got = list);
		check("failed friend list", got, null);
	}

	// Each Lobbies call against an hdll that has its native, then against one
	// without it: true and the native asked, then false, nothing asked, nothing
	// called back, and no exception reaching the game.
	static function lobbiesWithoutTheirNatives() {
		var called = 0;
		var done = (r:tarnwick.Result) -> called++;
		var joined = (j:tarnwick.LobbyInfo.JoinResult) -> called++;
		var cases:Array<{native:String, call:Void->Bool}> = [
			{native: "create_lobby_with", call: () -> Lobbies.host({connectionKey: "k"}, (r, id) -> called++)},
			{native: "search_lobbies", call: () -> Lobbies.search("b", [], 5, (r, l) -> called++)},
			{native: "search_lobbies", call: () -> Lobbies.find("l", (r, l) -> called++)},
			{native: "search_lobbies", call: () -> Lobbies.findByMember("p", 5, (r, l) -> called++)},
			{native: "join_lobby_by_id", call: () -> Lobbies.join("l", joined)},
			{native: "accept_invite_answered", call: () -> Lobbies.acceptInvite("i", joined)},
			{native: "get_lobby_members", call: () -> Lobbies.members("l", (r, m) -> called++)},
			{native: "get_lobby_attributes", call: () -> Lobbies.attributes("l", (r, a) -> called++)},
			{native: "get_lobby_owner", call: () -> Lobbies.owner("l", (r, o) -> called++)},
			{native: "set_lobby_attribute", call: () -> Lobbies.setAttribute("l", new tarnwick.LobbyAttribute("k", IntValue("1")), done)},
			{native: "set_lobby_attribute", call: () -> Lobbies.republishKey("l", "k", done)},
			{native: "remove_lobby_attribute", call: () -> Lobbies.removeAttribute("l", "k", done)},
			{native: "set_member_attribute", call: () -> Lobbies.setMemberAttribute("l", new tarnwick.LobbyAttribute("k", BoolValue(true)), done)},
			{native: "remove_member_attribute", call: () -> Lobbies.removeMemberAttribute("l", "k", done)},
			{native: "update_lobby_settings", call: () -> Lobbies.changeSettings("l", null, 4, null, done)},
			{native: "kick_member", call: () -> Lobbies.kick("l", "p", done)},
			{native: "promote_member", call: () -> Lobbies.promote("l", "p", done)},
			{native: "notify_lobby_updated", call: () -> Lobbies.onUpdated((l, o) -> called++)},
			{native: "notify_member_updated", call: () -> Lobbies.onMemberUpdated((l, m) -> called++)},
			{native: "notify_member_status", call: () -> Lobbies.onMemberStatus((l, m, s) -> called++)},
			{native: "notify_member_status", call: () -> Lobbies.onBecameOwner("p", l -> called++)},
			{native: "notify_join_lobby_accepted", call: () -> Lobbies.onJoinedFromOverlay(joined)},
			{native: "notify_leave_lobby_requested", call: () -> Lobbies.onLeaveRequested(l -> called++)},
		];
		for (c in cases) {
			FakeNatives.missing = [];
			FakeNatives.calls = [];
			check('${c.native}: made', [c.call(), FakeNatives.calls.join(",")], [true, c.native]);
			FakeNatives.missing = [c.native];
			FakeNatives.calls = [];
			var made:Null<Bool> = null;
			try {
				made = c.call();
			} catch (e:Dynamic) {
				check('${c.native}: no exception', Std.string(e), "none");
			}
			check('${c.native}: unavailable', [made, FakeNatives.calls.length], [false, 0]);
		}
		check("nothing called back", called, 0);
		FakeNatives.missing = [];
	}

	// One MainLoop iteration, as Heaps' frame or Haxe's own loop runs it: the
	// number of updates it ran.
	static function iteration():Int {
		FakeNatives.calls = [];
		@:privateAccess haxe.MainLoop.tick();
		return FakeNatives.calls.filter(c -> c == "update").length;
	}

	static function iterations(n:Int):Array<Int>
		return [for (i in 0...n) iteration()];

	static function mainLoop() {
		FakeNatives.version = Version.haxelib;
		FakeNatives.initResult = true;
		check("init", Eos.init(config()), true);
		check("one update per iteration", iterations(3), [1, 1, 1]);
		// A second init fails in the library and must not tick twice.
		FakeNatives.initResult = false;
		check("second init", Eos.init(config()), false);
		check("still one update per iteration", iterations(2), [1, 1]);
		Eos.exit();
		check("none after exit", iterations(2), [0, 0]);

		// exit from a callback, inside the tick: that tick ran, no other does.
		FakeNatives.initResult = true;
		Eos.init(config());
		FakeNatives.onUpdate = () -> Eos.exit();
		check("exit inside a tick", iterations(3), [1, 0, 0]);
		FakeNatives.onUpdate = null;

		// Ticking by hand: the main loop runs no update.
		var c = config();
		c.mainLoop = false;
		Eos.init(c);
		check("by hand: the loop ticks nothing", iterations(2), [0, 0]);
		FakeNatives.calls = [];
		Eos.update();
		check("by hand: update ticks", FakeNatives.calls, ["update"]);
		Eos.exit();

		// Neither a failed init nor a refused one registers anything.
		FakeNatives.initResult = false;
		Eos.init(config());
		FakeNatives.initResult = true;
		FakeNatives.version = null;
		Eos.init(config());
		check("no platform, no ticks", iterations(2), [0, 0]);
	}

	// The id as the hdll gives it; null when it has none or lacks the native.
	static function productUserId() {
		var seen = [];
		for (missing in [false, true])
			for (id in [null, "0002aaaaaaaaaaaaaaaaaaaaaaaaaaaa"]) {
				FakeNatives.productUserIdMissing = missing;
				FakeNatives.productUserId = id;
				seen.push(Eos.productUserId());
			}
		FakeNatives.productUserIdMissing = false;
		check("product user id", seen, [null, "0002aaaaaaaaaaaaaaaaaaaaaaaaaaaa", null, null]);
	}

	static function main() {
		Eos.console = function(line) lines.push(line);
		versions();
		options();
		mainLoop();
		lobbiesWithoutTheirNatives();
		productUserId();
		if (failures > 0)
			Sys.exit(1);
		Sys.println("typed API: all checks passed");
	}
}
