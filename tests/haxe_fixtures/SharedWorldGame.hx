import haxe.io.Bytes;
import tarnwick.Eos;
import tarnwick.Invitations;
import tarnwick.LobbyInfo.MemberStatus;
import tarnwick.Lobbies;
import tarnwick.Transport;

/**
	Two copies of a small game, each a process of its own (its own bridge, tarnwick.hdll and
	simulator), sharing one world through a hub the first copy starts: the host publishes a lobby
	with its transport's key and invites the guest; the guest receives the invitation in its
	process, accepts it and connects with the key; the host hears it join; they exchange messages
	both ways over the lossy link of the world; the guest leaves and the host hears it. Exits
	non-zero on anything else or when the rounds run out.

	Run with `--run SharedWorldGame [<runner>] <hl_bridge> <tarnwick.hdll> <world file>`, the world
	naming the accounts `host` and `guest`; a runner (wine) starts the bridges.
**/
class SharedWorldGame {
	static inline var MESSAGES = 50;
	static inline var MAX_ROUNDS = 6000;
	static inline var LOG = "shared-world-bridge.log";

	static function fail(why:String) {
		Sys.println('FAIL $why');
		for (i in 0...2)
			if (sys.FileSystem.exists('$LOG.$i'))
				Sys.println('$LOG.$i:\n' + sys.io.File.getContent('$LOG.$i').split("\n").slice(-20).join("\n"));
		Bridge.kill();
		Sys.exit(1);
	}

	// A port nothing listens on now, for this run's hub.
	static function freePort():Int {
		var s = new sys.net.Socket();
		s.bind(new sys.net.Host("127.0.0.1"), 0);
		var port = s.host().port;
		s.close();
		return port;
	}

	static var round = 0;

	// Ticks both copies until `done`, each through its own library.
	static function until(what:String, done:() -> Bool, transports:Array<Transport>) {
		while (!done()) {
			if (++round > MAX_ROUNDS)
				fail('$what: not after $MAX_ROUNDS rounds');
			for (player in 0...2) {
				Players.play(player);
				Eos.update();
				if (transports[player] != null)
					transports[player].poll();
			}
			Sys.sleep(0.002);
		}
	}

	static function main() {
		var args = Sys.args();
		if (args.length != 3 && args.length != 4)
			fail("usage: SharedWorldGame [<runner>] <hl_bridge> <tarnwick.hdll> <world file>");
		var n = args.length;
		Sys.putEnv("EOS_SIM_WORLD", args[n - 1]);
		Sys.putEnv("TARNWICK_WORLD", Std.string(freePort()));
		Bridge.startApart(args.slice(0, n - 2), args[n - 2], 2, LOG);
		var names = ["host", "guest"];
		var signedIn = [false, false];
		for (player in 0...2) {
			Players.play(player);
			var ok = Eos.init({
				productName: "Shared World", productVersion: "1.0", productId: "tarnwick-shared-world", sandboxId: "sandbox",
				deploymentId: "deployment", clientId: "client", clientSecret: "secret", loginType: Developer,
				loginId: "localhost:6547", loginToken: names[player], enableOverlay: false, mainLoop: false
			}, function(result, epicId, name, token) {
				if (!result.isSuccess())
					fail('${names[player]} signed in with $result');
				signedIn[player] = true;
			});
			if (!ok)
				fail('Eos.init for ${names[player]}');
		}
		var transports:Array<Transport> = [null, null];
		until("both sign in", () -> signedIn[0] && signedIn[1], transports);
		Players.play(0);
		var hostId = Eos.productUserId();
		Players.play(1);
		var guestId = Eos.productUserId();

		// The guest: accepts the invitation it receives and connects with the lobby's key.
		var guest = transports[1] = new Transport("game");
		var invited = false, joinedLobby:Null<String> = null, connected = false;
		var echoes = 0;
		Invitations.onReceived(function(inviteId, sender) {
			if (sender != "Host")
				fail('invited by $sender');
			invited = true;
			Invitations.accept(inviteId, function(lobbyId, key) {
				joinedLobby = lobbyId;
				if (!guest.connectKey(key))
					fail('the lobby\'s key "$key" does not connect');
			});
		});
		guest.onConnected = function(peer, relayed) {
			if (peer != hostId)
				fail('the guest connected to $peer');
			connected = true;
		};
		guest.onMessage = function(peer, data, channel) {
			if (data.toString() != 'echo ${echoes + 1}')
				fail('the guest got "${data.toString()}" for echo ${echoes + 1}');
			echoes++;
		};

		// The host: publishes its key in a lobby, invites the guest, hears it join and answers.
		Players.play(0);
		var host = transports[0] = new Transport("game");
		var lobby:Null<String> = null, statuses:Array<MemberStatus> = [], received = 0;
		Lobbies.onMemberStatus(function(lobbyId, member, status) {
			if (lobbyId == lobby && member == guestId)
				statuses.push(status);
		});
		host.onMessage = function(peer, data, channel) {
			if (peer != guestId || data.toString() != 'hello ${received + 1}')
				fail('the host got "${data.toString()}" from $peer');
			received++;
			host.send(peer, Bytes.ofString('echo $received'));
		};
		if (host.publish(hostId, function(id) {
			lobby = id;
		}) != Success)
			fail("the host publishes its key");
		until("the host's lobby", () -> lobby != null, transports);
		Players.play(0);  // `until` ends with the guest's turn
		Invitations.send(guestId, lobby);
		until("the guest receives the invitation in its process", () -> invited, transports);
		until("the guest joins", () -> joinedLobby == lobby && statuses.indexOf(Joined) >= 0, transports);
		until("the guest connects", () -> connected, transports);
		Players.play(1);
		for (i in 1...MESSAGES + 1)
			if (guest.send(hostId, Bytes.ofString('hello $i')) != Success)
				fail('the guest sends $i');
		until("every message and its echo", () -> received == MESSAGES && echoes == MESSAGES, transports);

		Players.play(1);
		var left:Null<tarnwick.Result> = null;
		Lobbies.leave(lobby, function(r) {
			left = r;
		});
		until("the guest leaves", () -> left != null && statuses.indexOf(Left) >= 0, transports);
		if (!left.isSuccess())
			fail('the guest left with $left');
		Sys.println('$MESSAGES messages each way between two game processes, the guest joined and left, after $round rounds');
		for (player in 0...2) {
			Players.play(player);
			Eos.exit();
		}
		var status = Bridge.stop();
		if (status != 0)
			fail('a bridge exited with $status');
	}
}
