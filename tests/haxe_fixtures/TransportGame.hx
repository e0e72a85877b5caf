import tarnwick.P2P;
import tarnwick.Transport;

/**
	A game's use of the transport, compiled against the typed API: every call
	of `tarnwick.Transport` and `tarnwick.P2P` with the types a game gives.
**/
class TransportGame {
	static function main() {
		var t = new Transport("game");
		t.onConnected = function(peer, relayed) trace('$peer connected, relayed: $relayed');
		t.onMessage = function(peer, data, channel) trace('${data.length} bytes from $peer on $channel');
		t.onClosed = function(peer, reason) trace('$peer closed: $reason');
		t.onInterrupted = function(peer) trace('$peer interrupted');
		Transport.onQueueFull = function(channel, bytes) trace('queue full on $channel');
		t.listen(function(peer) return peer != "");
		var key = Transport.keyOf("0123456789abcdef0123456789abcdef", "game");
		var parsed = Transport.parseKey(key);
		if (parsed == null || parsed.socket != "game" || Transport.parseKey("203.0.113.5:7777") != null)
			throw "keys";
		t.connectKey(key);
		t.send(parsed.peer, haxe.io.Bytes.alloc(65536));
		t.send(parsed.peer, haxe.io.Bytes.alloc(100), 3, Unreliable);
		t.poll(1000);
		trace(t.rtt(parsed.peer), t.isConnected(parsed.peer));
		P2P.queryNatType(function(result, type) trace(result, type));
		trace(P2P.natType(), P2P.relayControl(), P2P.portRange(), P2P.queueInfo());
		P2P.setRelayControl(ForceRelays);
		P2P.setPortRange(7777, 99);
		P2P.setQueueSizes(0, 0);
		t.close(parsed.peer);
		t.close();
	}
}
