package tarnwick;

import haxe.io.Bytes;
import tarnwick.P2P.Reliability;
import tarnwick.Convert.toUtf8;

/** What a transport knows of one peer. **/
private class Peer {
	public var id:String;
	public var raw:hl.Bytes;
	public var connected = false;
	public var relayed = false;
	public var ready = false;
	public var helloSent = false;
	// Messages the game sent before the peer's game was listening.
	public var waiting:Array<{data:Bytes, channel:Int, mode:Reliability}> = [];
	// A message being reassembled per channel.
	public var partial:Map<Int, {data:Bytes, got:Int}> = new Map();
	public var rtt = -1.0;
	public var lastPing = -1e9;

	public function new(id:String) {
		this.id = id;
		raw = toUtf8(id);
	}
}

/**
	Messages between players on one socket name, over the SDK's P2P packets:

	- `send` takes messages of any size up to `MAX_MESSAGE` on reliable
	  ordered channels, split into packets and put back together on arrival;
	  on the other modes a message must fit one packet (`MAX_UNFRAGMENTED`
	  bytes), and a larger one is refused with an exception.
	- A peer is "connected" (`onConnected`) once the connection is established
	  and the peer's transport on this socket has said it is listening: what
	  the game sends before that waits in the transport, so the first message
	  never reaches a game that is not polling yet.
	- Each connected peer is pinged on channel `CONTROL_CHANNEL` (reserved)
	  about once a second while the game polls; `rtt` gives the last round
	  trip in milliseconds.

	Keys: `keyOf` writes `eos:<product user id>/<socket>`, which `publish`
	puts in a lobby and `connectKey` connects to.
**/
class Transport {
	/** The largest message `send` takes on a reliable ordered channel. **/
	public static inline var MAX_MESSAGE = 1 << 20;

	/** The largest message on the other modes: a packet less the transport's byte. **/
	public static inline var MAX_UNFRAGMENTED = P2P.MAX_PACKET - 1;

	/** Reserved for the handshake and the ping. **/
	public static inline var CONTROL_CHANNEL = 255;

	static inline var WHOLE = 0;
	static inline var FIRST = 1;
	static inline var MORE = 2;
	static inline var HELLO = 10;
	static inline var PING = 11;
	static inline var PONG = 12;
	static inline var FIRST_HEADER = 5;

	public var socket(default, null):String;

	/** A message arrived whole. **/
	public var onMessage:(peer:String, data:Bytes, channel:Int) -> Void;

	/** The peer's transport is listening: messages flow. **/
	public var onConnected:(peer:String, relayed:Bool) -> Void;

	/** The connection broke; the SDK tries to mend it. **/
	public var onInterrupted:(peer:String) -> Void;

	/** The connection was closed, with the SDK's reason. **/
	public var onClosed:(peer:String, reason:Int) -> Void;

	/** The incoming queue overflowed. **/
	public static var onQueueFull:(channel:Int, packetBytes:Int) -> Void;

	var rawSocket:hl.Bytes;
	var peers:Array<Peer> = [];
	var packet:Bytes = Bytes.alloc(P2P.MAX_PACKET);

	static var transports:Array<Transport> = [];
	static var buffer:hl.Bytes = new hl.Bytes(P2P.MAX_PACKET);
	static var from:hl.Bytes = new hl.Bytes(P2P.FROM_SIZE);
	static var onPacket:(Int, Int) -> Void;
	static var hooked = false;

	public function new(socket:String) {
		this.socket = socket;
		rawSocket = toUtf8(socket);
		transports.push(this);
		hook();
	}

	/** Accepts the peers `decide` answers true for (every peer when null). **/
	public function listen(?decide:(peer:String) -> Bool):Result {
		return P2P.acceptConnections(socket, decide == null ? null : function(peer, _) return decide(peer));
	}

	/** Connects to a peer (accepting it in advance when it connects first). **/
	public function connect(peer:String):Result {
		peerNamed(peer);
		return P2P.connect(peer, socket);
	}

	/**
		Sends a message to a peer on a channel (0-254). Before the peer is
		connected the message waits in the transport.
	**/
	public function send(peer:String, data:Bytes, channel = 0, mode:Reliability = ReliableOrdered):Result {
		if (channel < 0 || channel >= CONTROL_CHANNEL)
			throw new haxe.Exception('channel $channel: channels 0 to ${CONTROL_CHANNEL - 1} carry messages');
		if (data.length > MAX_MESSAGE)
			throw new haxe.Exception('a message of ${data.length} bytes: at most $MAX_MESSAGE');
		if (mode != ReliableOrdered && data.length > MAX_UNFRAGMENTED)
			throw new haxe.Exception('a message of ${data.length} bytes does not fit one packet ($MAX_UNFRAGMENTED bytes): '
				+ 'only reliable ordered channels split messages');
		var p = peerNamed(peer);
		if (!p.ready) {
			p.waiting.push({data: data, channel: channel, mode: mode});
			return Result.Success;
		}
		return transmit(p, data, channel, mode);
	}

	/** Receives up to `budget` packets (of every transport), delivering whole messages. **/
	public function poll(budget = 10000):Int {
		return pollAll(budget);
	}

	/** The last round trip to a peer in milliseconds, or -1 before the first pong. **/
	public function rtt(peer:String):Float {
		var p = find(peer);
		return p == null ? -1 : p.rtt;
	}

	public function isConnected(peer:String):Bool {
		var p = find(peer);
		return p != null && p.ready;
	}

	/** Closes the socket with one peer, or with every peer. **/
	public function close(?peer:String):Result {
		if (peer != null) {
			peers.remove(find(peer));
			return P2P.closePeer(peer, socket);
		}
		peers = [];
		P2P.stopAccepting(socket);
		return P2P.closeSocket(socket);
	}

	/** The key other players connect with: `eos:<product user id>/<socket>`. **/
	public static function keyOf(productUserId:String, socket:String):String {
		return 'eos:$productUserId/$socket';
	}

	/** The peer and socket of an `eos:` key, or null for any other key. **/
	public static function parseKey(key:Null<String>):Null<{peer:String, socket:String}> {
		if (key == null || !StringTools.startsWith(key, "eos:"))
			return null;
		var slash = key.indexOf("/", 4);
		if (slash <= 4 || slash == key.length - 1)
			return null;
		return {peer: key.substring(4, slash), socket: key.substr(slash + 1)};
	}

	/**
		Creates a lobby publishing this transport's key for the player `self`
		(by default the signed-in player) and listens; `NotConfigured`, and no
		lobby, when there is no such player.
	**/
	public function publish(?self:String, ?onCreated:(lobbyId:Null<String>) -> Void):Result {
		if (self == null)
			self = Eos.productUserId();
		if (self == null)
			return Result.NotConfigured;
		Lobbies.create(keyOf(self, socket), onCreated);
		return listen();
	}

	/** Connects to the host of a joined lobby's key; false for a key that is not an `eos:` key for this socket. **/
	public function connectKey(key:Null<String>):Bool {
		var k = parseKey(key);
		if (k == null || k.socket != socket)
			return false;
		listen();
		return connect(k.peer) == Result.Success;
	}

	// ---------------------------------------------------------------------

	function find(peer:String):Null<Peer> {
		for (p in peers)
			if (p.id == peer)
				return p;
		return null;
	}

	function peerNamed(peer:String):Peer {
		var p = find(peer);
		if (p == null) {
			p = new Peer(peer);
			peers.push(p);
		}
		return p;
	}

	// The peer whose id the last packet's address holds, without a new string per packet.
	function peerFrom():Peer {
		for (p in peers)
			if (p.raw.compare(0, from, 0, 33) == 0)
				return p;
		return peerNamed(P2P.peerOf(from));
	}

	function transmit(p:Peer, data:Bytes, channel:Int, mode:Reliability):Result {
		if (data.length <= MAX_UNFRAGMENTED) {
			packet.set(0, WHOLE);
			packet.blit(1, data, 0, data.length);
			return P2P.send(p.raw, rawSocket, channel, packet, 0, data.length + 1, mode);
		}
		var pos = 0;
		while (pos < data.length) {
			var first = pos == 0;
			var header = first ? FIRST_HEADER : 1;
			var n = data.length - pos;
			if (n > P2P.MAX_PACKET - header)
				n = P2P.MAX_PACKET - header;
			packet.set(0, first ? FIRST : MORE);
			if (first)
				packet.setInt32(1, data.length);
			packet.blit(header, data, pos, n);
			var r = P2P.send(p.raw, rawSocket, channel, packet, 0, header + n, ReliableOrdered);
			if (r != Result.Success)
				return r;
			pos += n;
		}
		return Result.Success;
	}

	function control(p:Peer, kind:Int, stamp:Float, mode:Reliability) {
		packet.set(0, kind);
		packet.setDouble(1, stamp);
		P2P.send(p.raw, rawSocket, CONTROL_CHANNEL, packet, 0, 9, mode);
	}

	function established(peer:String, reconnection:Bool, relayed:Bool) {
		var p = peerNamed(peer);
		p.connected = true;
		p.relayed = relayed;
		if (!p.helloSent || reconnection) {
			p.helloSent = true;
			control(p, HELLO, 0, ReliableOrdered);
		}
		if (p.ready && reconnection && onConnected != null)
			onConnected(p.id, relayed);
	}

	function becomeReady(p:Peer) {
		if (p.ready)
			return;
		p.ready = true;
		if (!p.helloSent) {
			p.helloSent = true;
			control(p, HELLO, 0, ReliableOrdered);
		}
		if (onConnected != null)
			onConnected(p.id, p.relayed);
		var waiting = p.waiting;
		p.waiting = [];
		for (m in waiting)
			transmit(p, m.data, m.channel, m.mode);
	}

	function received(size:Int, channel:Int) {
		if (size < 1)
			return;
		var p = peerFrom();
		var kind = buffer[0];
		if (channel == CONTROL_CHANNEL) {
			var stamp = size >= 9 ? buffer.getF64(1) : 0.0;
			switch (kind) {
				case HELLO:
					becomeReady(p);
				case PING:
					control(p, PONG, stamp, Unreliable);
				case PONG:
					p.rtt = (haxe.Timer.stamp() - stamp) * 1000;
				default:
			}
			return;
		}
		if (!p.ready)
			becomeReady(p);
		switch (kind) {
			case WHOLE:
				deliver(p, Bytes.ofData(copy(1, size - 1)), channel);
			case FIRST if (size >= FIRST_HEADER):
				var total = buffer.getI32(1);
				if (total <= 0 || total > MAX_MESSAGE)
					return;
				var m = {data: Bytes.alloc(total), got: 0};
				p.partial.set(channel, m);
				append(p, m, FIRST_HEADER, size, channel);
			case MORE:
				var m = p.partial.get(channel);
				if (m != null)
					append(p, m, 1, size, channel);
			default:
		}
	}

	function append(p:Peer, m:{data:Bytes, got:Int}, start:Int, size:Int, channel:Int) {
		var n = size - start;
		if (m.got + n > m.data.length) {
			p.partial.remove(channel);
			return;
		}
		var dst:hl.Bytes = m.data.getData();
		dst.blit(m.got, buffer, start, n);
		m.got += n;
		if (m.got == m.data.length) {
			p.partial.remove(channel);
			deliver(p, m.data, channel);
		}
	}

	function copy(pos:Int, n:Int):haxe.io.BytesData {
		var out = Bytes.alloc(n);
		var dst:hl.Bytes = out.getData();
		dst.blit(0, buffer, pos, n);
		return out.getData();
	}

	function deliver(p:Peer, data:Bytes, channel:Int) {
		if (onMessage != null)
			onMessage(p.id, data, channel);
	}

	function pingPeers() {
		var now = haxe.Timer.stamp();
		for (p in peers)
			if (p.ready && now - p.lastPing >= 1) {
				p.lastPing = now;
				control(p, PING, now, Unreliable);
			}
	}

	static function transportOf(socketName:String):Null<Transport> {
		for (t in transports)
			if (t.socket == socketName)
				return t;
		return null;
	}

	// The transport a packet's socket names, compared without a new string.
	static function transportFrom():Null<Transport> {
		for (t in transports)
			if (t.rawSocket.compare(0, from, 33, t.socket.length + 1) == 0)
				return t;
		return null;
	}

	static function pollAll(budget:Int):Int {
		for (t in transports)
			t.pingPeers();
		return P2P.receiveAll(buffer, P2P.MAX_PACKET, from, budget, onPacket);
	}

	static function hook() {
		if (hooked)
			return;
		hooked = true;
		onPacket = function(size:Int, channel:Int) {
			var t = transportFrom();
			if (t != null)
				t.received(size, channel);
		};
		P2P.onEstablished(function(peer, socketName, reconnection, relayed) {
			var t = transportOf(socketName);
			if (t != null)
				t.established(peer, reconnection, relayed);
		});
		P2P.onInterrupted(function(peer, socketName) {
			var t = transportOf(socketName);
			if (t != null && t.onInterrupted != null)
				t.onInterrupted(peer);
		});
		P2P.onClosed(function(peer, socketName, reason) {
			var t = transportOf(socketName);
			if (t == null)
				return;
			var p = t.find(peer);
			if (p != null)
				t.peers.remove(p);
			if (t.onClosed != null)
				t.onClosed(peer, reason);
		});
		P2P.onQueueFull(function(channel, packetBytes, _, _) {
			if (onQueueFull != null)
				onQueueFull(channel, packetBytes);
		});
	}
}
