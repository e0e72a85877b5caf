package tarnwick;

import hl.Bytes;
import tarnwick.Convert.fromUtf8;
import tarnwick.Convert.toUtf8;

/** How a packet travels. **/
enum abstract Reliability(Int) from Int to Int {
	/** Sent once: may be lost, duplicated by no one, and arrive out of order. **/
	var Unreliable = 0;
	/** Arrives once, in any order. **/
	var ReliableUnordered = 1;
	/** Arrives once, in the order sent among ordered packets. **/
	var ReliableOrdered = 2;
}

/** The NAT type of this machine as the SDK found it. **/
enum abstract NatType(Int) from Int to Int {
	var Unknown = 0;
	var Open = 1;
	var Moderate = 2;
	var Strict = 3;
}

/** Whether Epic's relays carry the traffic. **/
enum abstract RelayControl(Int) from Int to Int {
	var NoRelays = 0;
	var AllowRelays = 1;
	var ForceRelays = 2;
}

/** The incoming and outgoing packet queues: limits (0 unlimited), bytes and packets queued. **/
typedef PacketQueueInfo = {
	incomingMax:Int,
	incomingBytes:Int,
	incomingPackets:Int,
	outgoingMax:Int,
	outgoingBytes:Int,
	outgoingPackets:Int,
}

/**
	Peer-to-peer packets between players, addressed by product user id,
	socket name (1 to 32 letters, digits or `-_ +=.`) and channel (0-255).
	These are the primitives with Haxe types; `tarnwick.Transport` builds
	messages, a readiness handshake and round-trip times on them.
	Every call returns the SDK's result code; callbacks run inside
	`Eos.update()`, except `receiveAll`'s, which run inside it.
**/
class P2P {
	/** The largest packet the SDK sends. **/
	public static inline var MAX_PACKET = 1170;

	/** Size of the sender's address `receive` writes. **/
	public static inline var FROM_SIZE = 68;

	/**
		Accepts connection requests on `socket` (null: every socket): all of
		them when `decide` is null, else those it answers true for.
	**/
	public static function acceptConnections(socket:Null<String>, ?decide:(peer:String, socket:String) -> Bool):Result {
		var cb:(Bytes, Bytes) -> Bool = null;
		if (decide != null)
			cb = function(p:Bytes, s:Bytes) return decide(fromUtf8(p), fromUtf8(s));
		return Natives.accept_connections(toUtf8(socket), decide == null, cb);
	}

	/** No longer listens on `socket`. **/
	public static function stopAccepting(socket:Null<String>):Result {
		return Natives.accept_connections(toUtf8(socket), false, null);
	}

	/** Accepts the connection with `peer` on `socket` in advance, or asks the peer for it. **/
	public static function connect(peer:String, socket:String):Result {
		return Natives.connect_peer(toUtf8(peer), toUtf8(socket));
	}

	/** Sends `length` bytes (at most `MAX_PACKET`) of `data` from `pos`. **/
	public static function send(peer:Bytes, socket:Bytes, channel:Int, data:haxe.io.Bytes, pos:Int, length:Int,
			reliability:Reliability, allowDelayed = false):Result {
		if (pos < 0 || length < 0 || pos + length > data.length)
			return Result.InvalidParameters;
		var raw:Bytes = data.getData();
		return Natives.send_packet(peer, socket, channel, raw.offset(pos), length, reliability, allowDelayed);
	}

	/**
		Pops the next packet into `buffer` (at least `MAX_PACKET` bytes) and
		its sender into `from` (`FROM_SIZE` bytes: see `peerOf`, `socketOf`,
		`channelOf`). Returns its size, or minus a result code (-18: none).
	**/
	public static inline function receive(buffer:Bytes, capacity:Int, from:Bytes):Int {
		return Natives.receive_packet(buffer, capacity, from);
	}

	/** Pops up to `budget` packets, calling `onPacket(size, channel)` for each inside this call. **/
	public static inline function receiveAll(buffer:Bytes, capacity:Int, from:Bytes, budget:Int, onPacket:(Int, Int) -> Void):Int {
		return Natives.receive_packets(buffer, capacity, from, budget, onPacket);
	}

	public static inline function channelOf(from:Bytes):Int {
		return from[66];
	}

	public static function peerOf(from:Bytes):String {
		return fromUtf8(from);
	}

	public static function socketOf(from:Bytes):String {
		return fromUtf8(from.offset(33));
	}

	/** Closes `socket` with `peer` (null: every socket with the peer). **/
	public static function closePeer(peer:String, ?socket:String):Result {
		return Natives.close_peer(toUtf8(peer), toUtf8(socket));
	}

	/** Closes every connection on `socket`. **/
	public static function closeSocket(socket:String):Result {
		return Natives.close_socket(toUtf8(socket));
	}

	public static function onEstablished(handler:Null<(peer:String, socket:String, reconnection:Bool, relayed:Bool) -> Void>):Void {
		Natives.notify_peer_established(handler == null ? null : function(p:Bytes, s:Bytes, kind:Int, network:Int) handler(fromUtf8(p),
			fromUtf8(s), kind == 1, network == 2));
	}

	public static function onInterrupted(handler:Null<(peer:String, socket:String) -> Void>):Void {
		Natives.notify_peer_interrupted(handler == null ? null : function(p:Bytes, s:Bytes) handler(fromUtf8(p), fromUtf8(s)));
	}

	/** `reason` is the SDK's `EOS_EConnectionClosedReason` (2: closed by the peer, 8: the peer went away...). **/
	public static function onClosed(handler:Null<(peer:String, socket:String, reason:Int) -> Void>):Void {
		Natives.notify_peer_closed(handler == null ? null : function(p:Bytes, s:Bytes, reason:Int) handler(fromUtf8(p), fromUtf8(s),
			reason));
	}

	public static function onQueueFull(handler:Null<(channel:Int, packetBytes:Int, queuedBytes:Int, maxBytes:Int) -> Void>):Void {
		Natives.notify_packet_queue_full(handler);
	}

	/** Asks the SDK for the NAT type; `onNatType` receives the outcome and the type. **/
	public static function queryNatType(onNatType:(result:Result, type:NatType) -> Void):Void {
		Natives.query_nat_type(function(code:Int, type:Int) onNatType(code, type));
	}

	/** The NAT type the last query found, or null before any. **/
	public static function natType():Null<NatType> {
		var t = Natives.get_nat_type();
		return t < 0 ? null : t;
	}

	public static function setRelayControl(control:RelayControl):Result {
		return Natives.set_relay_control(control);
	}

	public static function relayControl():Null<RelayControl> {
		var c = Natives.get_relay_control();
		return c < 0 ? null : c;
	}

	/** Ports `port` to `port + additional` are tried in turn; port 0 lets the system choose (additional 0). **/
	public static function setPortRange(port:Int, additional:Int):Result {
		return Natives.set_port_range(port, additional);
	}

	/** The port range as `[port, additional]`, or null. **/
	public static function portRange():Null<Array<Int>> {
		var out = new Bytes(8);
		if (Natives.get_port_range(out) != 0)
			return null;
		return [out.getI32(0), out.getI32(4)];
	}

	/** Byte limits of the packet queues; 0 leaves one unlimited. **/
	public static function setQueueSizes(incomingBytes:Int, outgoingBytes:Int):Result {
		return Natives.set_packet_queue_size(incomingBytes, outgoingBytes);
	}

	public static function queueInfo():Null<PacketQueueInfo> {
		var out = new Bytes(24);
		if (Natives.get_packet_queue_info(out) != 0)
			return null;
		return {
			incomingMax: out.getI32(0),
			incomingBytes: out.getI32(4),
			incomingPackets: out.getI32(8),
			outgoingMax: out.getI32(12),
			outgoingBytes: out.getI32(16),
			outgoingPackets: out.getI32(20),
		};
	}
}
