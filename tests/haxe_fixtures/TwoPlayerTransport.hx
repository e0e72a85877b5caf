import haxe.io.Bytes;
import tarnwick.Eos;
import tarnwick.P2P;
import tarnwick.Transport;

/**
	Two players of one game, each with its own copy of tarnwick.hdll behind tests/hl_bridge, in a
	simulated world whose link between them loses and reorders packets: both sign in, the guest
	connects to the host's `eos:` key, and once the transports' handshake is done 1,000 reliable
	ordered messages of random sizes up to 64 KB go from the guest to the host, which checks each
	whole and in order. Prints the round trip the transports measured. Exits non-zero on a wrong
	message or when the rounds run out.

	Run with `--run TwoPlayerTransport <hl_bridge> <tarnwick.hdll> <world file>`, the world naming
	the accounts `host` and `guest` with their product user ids.
**/
class TwoPlayerTransport {
	static inline var MESSAGES = 1000;
	static inline var MAX_SIZE = 65536;
	// Bytes the guest keeps queued for sending: a game that paces itself never overflows the
	// SDK's outgoing queue (4 MB by default), where a message would be cut.
	static inline var IN_FLIGHT = 1 << 20;
	static inline var MAX_ROUNDS = 4000;

	static function play(player:Int)
		Players.play(player);

	static inline var LOG = "two-players-bridge.log";

	static function fail(why:String) {
		Sys.println('FAIL $why');
		if (sys.FileSystem.exists(LOG))
			Sys.println('${LOG}:\n' + sys.io.File.getContent(LOG).split("\n").slice(-30).join("\n"));
		Bridge.kill();
		Sys.exit(1);
	}

	// Message i: `sizes[i]` bytes of a random block, from a place of its own.
	static var block:Bytes;
	static var sizes:Array<Int> = [];

	static function message(i:Int):Bytes {
		var n = sizes[i];
		var start = (i * 7919) % MAX_SIZE;
		var m = Bytes.alloc(n);
		var first = n < MAX_SIZE - start ? n : MAX_SIZE - start;
		m.blit(0, block, start, first);
		m.blit(first, block, 0, n - first);
		return m;
	}

	static function makeMessages() {
		var x = 27;
		function next() {
			x ^= x << 13;
			x ^= x >>> 17;
			x ^= x << 5;
			return x;
		}
		block = Bytes.alloc(MAX_SIZE);
		for (i in 0...MAX_SIZE)
			block.set(i, next() & 255);
		// The edges of one packet and of the largest message first, then random sizes.
		sizes = [1, Transport.MAX_UNFRAGMENTED, Transport.MAX_UNFRAGMENTED + 1, P2P.MAX_PACKET * 2, MAX_SIZE];
		while (sizes.length < MESSAGES)
			sizes.push((next() & (MAX_SIZE - 1)) + 1);
	}

	static function main() {
		var args = Sys.args();
		if (args.length != 3)
			fail("usage: TwoPlayerTransport <hl_bridge> <tarnwick.hdll> <world file>");
		Sys.putEnv("EOS_SIM_WORLD", args[2]);
		var worldIds = new Map<String, String>();
		for (a in (haxe.Json.parse(sys.io.File.getContent(args[2])).accounts : Array<Dynamic>))
			worldIds.set(a.name, a.product_user_id);
		// Each player's id as its own library reports it once signed in.
		var hostId:Null<String> = null, guestId:Null<String> = null;
		makeMessages();
		var started = haxe.Timer.stamp();
		Bridge.start(args[0], args[1], 2, LOG);

		var signedIn = [false, false];
		for (player in 0...2) {
			play(player);
			var account = player == 0 ? "host" : "guest";
			var ok = Eos.init({
				productName: "Two Players", productVersion: "1.0", productId: "tarnwick-two-players", sandboxId: "sandbox",
				deploymentId: "deployment", clientId: "client", clientSecret: "secret", loginType: Developer,
				loginId: "localhost:6547", loginToken: account, enableOverlay: false, mainLoop: false
			}, function(result, epicId, name, token) {
				if (!result.isSuccess())
					fail('$account signed in with $result');
				signedIn[player] = true;
			});
			if (!ok)
				fail('Eos.init for $account');
		}

		play(0);
		var host = new Transport("game");
		var received = 0, bytes = 0.0;
		host.onMessage = function(peer, data, channel) {
			if (peer != guestId || channel != 0)
				fail('message from $peer on $channel');
			if (received >= MESSAGES)
				fail("more messages than were sent");
			if (data.length != sizes[received] || data.compare(message(received)) != 0)
				fail('message $received: ${data.length} bytes, not the ${sizes[received]} sent, or other bytes');
			received++;
			bytes += data.length;
		};
		if (host.listen() != Success)
			fail("host listens");
		play(1);
		var guest = new Transport("game");
		var connected = false, relayed = false;
		guest.onConnected = function(peer, isRelayed) {
			if (peer != hostId)
				fail('connected to $peer');
			connected = true;
			relayed = isRelayed;
		};
		guest.onClosed = function(peer, reason) fail('closed by $peer: $reason');

		var sent = 0, round = 0, keyGiven = false;
		var rtt = -1.0;
		while (received < MESSAGES || rtt < 0) {
			if (++round > MAX_ROUNDS)
				fail('$received of $MESSAGES messages and a round trip of $rtt ms after $MAX_ROUNDS rounds');
			for (player in 0...2) {
				play(player);
				Eos.update();
				(player == 0 ? host : guest).poll(10000);
			}
			play(1);
			if (signedIn[0] && signedIn[1] && !keyGiven) {
				keyGiven = true;
				play(0);
				hostId = Eos.productUserId();
				play(1);
				guestId = Eos.productUserId();
				if (hostId != worldIds.get("host") || guestId != worldIds.get("guest"))
					fail('signed in as $hostId and $guestId, not the world\'s ${worldIds.get("host")} and ${worldIds.get("guest")}');
				if (!guest.connectKey(Transport.keyOf(hostId, "game")))
					fail("connectKey");
			}
			while (connected && sent < MESSAGES && P2P.queueInfo().outgoingBytes < IN_FLIGHT) {
				if (guest.send(hostId, message(sent)) != Success)
					fail('send $sent');
				sent++;
			}
			rtt = guest.rtt(hostId);
			// The ping goes out once a second of the game's time: once everything has arrived,
			// frames of a few milliseconds wait for it.
			if (received == MESSAGES && rtt < 0)
				Sys.sleep(0.005);
		}
		Sys.println('$received messages (${Std.int(bytes)} bytes) whole and in order after $round rounds, '
			+ 'connection ${relayed ? "relayed" : "direct"}, round trip ${Math.round(rtt * 10) / 10} ms, '
			+ '${Math.round((haxe.Timer.stamp() - started) * 10) / 10} s');
		for (player in 0...2) {
			play(player);
			Eos.exit();
		}
		var status = Bridge.stop();
		if (status != 0)
			fail('the bridge exited with $status');
		for (line in sys.io.File.getContent(LOG).split("\n"))
			if (StringTools.startsWith(line, "hl_bridge:"))
				Sys.println(line);
	}
}
