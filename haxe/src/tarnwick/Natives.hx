package tarnwick;

import hl.Bytes;
import hl.NativeArray;

/**
	The primitives of `tarnwick.hdll`, one declaration per primitive, typed
	exactly as the library describes them. The VM checks each declaration
	against the library when it loads the bytecode and stops with
	"Invalid signature for function tarnwick@..." on any difference, so the
	types here must not change (the signature of each is given beside it).

	Strings are NUL-terminated UTF-8 `hl.Bytes`; strings coming back are VM
	copies that include their terminating zero, or null. Closures may be null:
	the request is still made and nothing is called back.

	These are raw natives; `tarnwick.Eos` is the typed API over them.

	The natives of 0.1.0 are declared with library `tarnwick`; every native
	added since is declared with `?tarnwick`, the optional form: the VM then
	loads a game whose hdll lacks it, and calling it throws
	"Primitive or library is missing" (the typed API catches that and reports
	the native unavailable), so an older hdll gets as far as the version
	check of `Eos.init` instead of stopping the game at load. (HL/C links
	every native directly: there they are all ordinary.)
**/
@:keep
@:build(tarnwick.Macros.natives())
class Natives {
	/**
		Starts the SDK and the platform, then the sign-in. Returns true when the
		Auth login was started. `onLogin` later receives (result code, Epic
		account id or null, display name, access token or null).
		Signature `POBBBBBBBBBBiib_PiBBB_v_b`.
	**/
	@:hlNative("tarnwick", "init")
	public static function init(config:InitConfig, onLogin:(Int, Bytes, Bytes, Bytes) -> Void):Bool {
		return false;
	}

	/**
		Subscribes to received lobby invitations, replacing any earlier
		subscription: `onInvite` receives (invite id, sender's display name).
		Signature `PPBB_v_v`.
	**/
	@:hlNative("tarnwick", "notify_invite_received")
	public static function notify_invite_received(onInvite:(Bytes, Bytes) -> Void):Void {}

	/**
		Subscribes to invitations accepted in the overlay: `onAccepted`
		receives (lobby id, connection key). Signature `PPBB_v_v`.
	**/
	@:hlNative("tarnwick", "notify_invite_accepted")
	public static function notify_invite_accepted(onAccepted:(Bytes, Bytes) -> Void):Void {}

	/** Ticks the platform; every callback runs inside this call. Signature `P_v`. **/
	@:hlNative("tarnwick", "update")
	public static function update():Void {}

	/** Unlocks one achievement by id. Signature `PB_v`. **/
	@:hlNative("tarnwick", "set_achievement")
	public static function set_achievement(achievementId:Bytes):Void {}

	/**
		Asks which of the catalogue items the player owns: `onOwned` receives
		the owned ids, or null when the query failed. Signature `PAPA_v_v`.
	**/
	@:hlNative("tarnwick", "query_ownership")
	public static function query_ownership(itemIds:NativeArray<Bytes>, onOwned:NativeArray<Bytes> -> Void):Void {}

	/**
		Lists the player's achievements: `onAchievements` receives an array of
		dynamic objects `{id, unlock}` (a slot is null where a copy failed), or
		null when the query failed.
		Signature `PPA_v_v`.
	**/
	@:hlNative("tarnwick", "query_achievements")
	public static function query_achievements(onAchievements:NativeArray<Dynamic> -> Void):Void {}

	/** Opens the friends view of the overlay. Signature `P_v`. **/
	@:hlNative("tarnwick", "show_friends")
	public static function show_friends():Void {}

	/**
		Lists the friends: `onFriends` receives an array of dynamic objects
		`{epicId, name, online, productId}` (fields may be absent, a slot is null
		for an invalid friend id), or null when the query failed.
		Signature `PPA_v_v`.
	**/
	@:hlNative("tarnwick", "query_friends")
	public static function query_friends(onFriends:NativeArray<Dynamic> -> Void):Void {}

	/** Invites a product user id to a lobby. Signature `PBB_v`. **/
	@:hlNative("tarnwick", "send_invite")
	public static function send_invite(targetUserId:Bytes, lobbyId:Bytes):Void {}

	/** Turns down a received invitation. Signature `PB_v`. **/
	@:hlNative("tarnwick", "reject_invite")
	public static function reject_invite(inviteId:Bytes):Void {}

	/**
		Accepts an invitation by joining its lobby: `onJoined` receives
		(lobby id, connection key). Signature `PBPBB_v_v`.
	**/
	@:hlNative("tarnwick", "accept_invite")
	public static function accept_invite(inviteId:Bytes, onJoined:(Bytes, Bytes) -> Void):Void {}

	/**
		Creates an invite-only lobby publishing `connectionKey` (at most 255
		bytes are kept): `onCreated` receives the lobby id, or null.
		Signature `PBPB_v_v`.
	**/
	@:hlNative("tarnwick", "create_lobby")
	public static function create_lobby(connectionKey:Bytes, onCreated:Bytes -> Void):Void {}

	/** Leaves a lobby: `onLeft` receives the result code. Signature `PBPi_v_v`. **/
	@:hlNative("tarnwick", "leave_lobby")
	public static function leave_lobby(lobbyId:Bytes, onLeft:Int -> Void):Void {}

	/** Destroys a lobby: `onDestroyed` receives the result code. Signature `PBPi_v_v`. **/
	@:hlNative("tarnwick", "destroy_lobby")
	public static function destroy_lobby(lobbyId:Bytes, onDestroyed:Int -> Void):Void {}

	/** Releases the platform; no other primitive may be called afterwards. Signature `P_v`. **/
	@:hlNative("tarnwick", "exit")
	public static function exit():Void {}

	/** Opens the store checkout for one offer id. Signature `PB_v`. **/
	@:hlNative("tarnwick", "store_checkout")
	public static function store_checkout(offerId:Bytes):Void {}

	/**
		Signs in again after a failed or lost sign-in, with the same chain and
		the same single report as `init`: (login type, login id, login token,
		external credential type, `onLogin`). Signature `PiBBiPiBBB_v_v`.
	**/
	@:hlNative("tarnwick", "login")
	public static function login(loginType:Int, loginId:Bytes, loginToken:Bytes, externalType:Int,
		onLogin:(Int, Bytes, Bytes, Bytes) -> Void):Void {}

	/**
		Sets the closure told of the player's login status when it changes
		(0 not logged in, 2 logged in); may be called before `init`.
		Signature `PPi_v_v`.
	**/
	@:hlNative("tarnwick", "notify_login_status")
	public static function notify_login_status(onStatus:Int -> Void):Void {}

	// Lobbies beyond the invite-only one. An attribute kind is 0 bool, 1 int64,
	// 2 double, 3 string, plus 4 when private; values travel as text.

	/**
		Creates a lobby with options (permission 0 public, 1 join via presence,
		2 invite only; flags 1 presence, 2 invites allowed, 4 join by id, 8 no
		host migration, 16 rejoin after a kick needs an invitation) and its
		first attributes, published before `onCreated` receives (result code,
		lobby id or null). Signature `PiiBiAAAPiB_v_v`.
	**/
	@:hlNative("?tarnwick", "create_lobby_with")
	public static function create_lobby_with(permission:Int, maxMembers:Int, bucketId:Bytes, flags:Int, keys:NativeArray<Bytes>,
		values:NativeArray<Bytes>, kinds:NativeArray<Int>, onCreated:(Int, Bytes) -> Void):Void {}

	/**
		Searches by bucket and attribute comparisons (kind = type + 16 * EOS
		comparison), by lobby id or by member: `onFound` receives (result code,
		records `{id, owner, members, maxMembers, permission, attributes}` or
		null). Signature `PBAAABBiPiA_v_v`.
	**/
	@:hlNative("?tarnwick", "search_lobbies")
	public static function search_lobbies(bucketId:Bytes, keys:NativeArray<Bytes>, values:NativeArray<Bytes>, kinds:NativeArray<Int>,
		lobbyId:Bytes, memberId:Bytes, maxResults:Int, onFound:(Int, NativeArray<Dynamic>) -> Void):Void {}

	/** Joins a lobby by id: `onJoined` receives (result code, lobby id, connection key). Signature `PBPiBB_v_v`. **/
	@:hlNative("?tarnwick", "join_lobby_by_id")
	public static function join_lobby_by_id(lobbyId:Bytes, onJoined:(Int, Bytes, Bytes) -> Void):Void {}

	/** Accepts an invitation, answered either way as `join_lobby_by_id`. Signature `PBPiBB_v_v`. **/
	@:hlNative("?tarnwick", "accept_invite_answered")
	public static function accept_invite_answered(inviteId:Bytes, onJoined:(Int, Bytes, Bytes) -> Void):Void {}

	/** A lobby's members: (result code, records `{productId, name, isOwner, attributes}` or null). Signature `PBPiA_v_v`. **/
	@:hlNative("?tarnwick", "get_lobby_members")
	public static function get_lobby_members(lobbyId:Bytes, onMembers:(Int, NativeArray<Dynamic>) -> Void):Void {}

	/** A lobby's attributes: (result code, records `{key, kind, value, isPublic}` or null). Signature `PBPiA_v_v`. **/
	@:hlNative("?tarnwick", "get_lobby_attributes")
	public static function get_lobby_attributes(lobbyId:Bytes, onAttributes:(Int, NativeArray<Dynamic>) -> Void):Void {}

	/** A lobby's owner: (result code, product user id or null). Signature `PBPiB_v_v`. **/
	@:hlNative("?tarnwick", "get_lobby_owner")
	public static function get_lobby_owner(lobbyId:Bytes, onOwner:(Int, Bytes) -> Void):Void {}

	/** Sets a lobby attribute (owner only): `onDone` receives the result code. Signature `PBBiBPi_v_v`. **/
	@:hlNative("?tarnwick", "set_lobby_attribute")
	public static function set_lobby_attribute(lobbyId:Bytes, key:Bytes, kind:Int, value:Bytes, onDone:Int -> Void):Void {}

	/** Removes a lobby attribute (owner only). Signature `PBBPi_v_v`. **/
	@:hlNative("?tarnwick", "remove_lobby_attribute")
	public static function remove_lobby_attribute(lobbyId:Bytes, key:Bytes, onDone:Int -> Void):Void {}

	/** Sets one of the player's own member attributes. Signature `PBBiBPi_v_v`. **/
	@:hlNative("?tarnwick", "set_member_attribute")
	public static function set_member_attribute(lobbyId:Bytes, key:Bytes, kind:Int, value:Bytes, onDone:Int -> Void):Void {}

	/** Removes one of the player's own member attributes. Signature `PBBPi_v_v`. **/
	@:hlNative("?tarnwick", "remove_member_attribute")
	public static function remove_member_attribute(lobbyId:Bytes, key:Bytes, onDone:Int -> Void):Void {}

	/** Changes permission, maximum members and invitations allowed (negative: unchanged). Signature `PBiiiPi_v_v`. **/
	@:hlNative("?tarnwick", "update_lobby_settings")
	public static function update_lobby_settings(lobbyId:Bytes, permission:Int, maxMembers:Int, invitesAllowed:Int, onDone:Int -> Void):Void {}

	/** Removes a member from a lobby the player owns. Signature `PBBPi_v_v`. **/
	@:hlNative("?tarnwick", "kick_member")
	public static function kick_member(lobbyId:Bytes, memberId:Bytes, onDone:Int -> Void):Void {}

	/** Makes a member the lobby's owner. Signature `PBBPi_v_v`. **/
	@:hlNative("?tarnwick", "promote_member")
	public static function promote_member(lobbyId:Bytes, memberId:Bytes, onDone:Int -> Void):Void {}

	/** Lobby data changed: (lobby id, owner's product user id or null). Signature `PPBB_v_v`. **/
	@:hlNative("?tarnwick", "notify_lobby_updated")
	public static function notify_lobby_updated(onUpdated:(Bytes, Bytes) -> Void):Void {}

	/** A member's own attributes changed: (lobby id, member). Signature `PPBB_v_v`. **/
	@:hlNative("?tarnwick", "notify_member_updated")
	public static function notify_member_updated(onUpdated:(Bytes, Bytes) -> Void):Void {}

	/** A member joined, left, was kicked, promoted...: (lobby id, member, status). Signature `PPBBi_v_v`. **/
	@:hlNative("?tarnwick", "notify_member_status")
	public static function notify_member_status(onStatus:(Bytes, Bytes, Int) -> Void):Void {}

	/** A lobby joined from the overlay's "join game": as `join_lobby_by_id`'s answer. Signature `PPiBB_v_v`. **/
	@:hlNative("?tarnwick", "notify_join_lobby_accepted")
	public static function notify_join_lobby_accepted(onJoined:(Int, Bytes, Bytes) -> Void):Void {}

	/** The overlay asks to leave a lobby: (lobby id). Signature `PPB_v_v`. **/
	@:hlNative("?tarnwick", "notify_leave_lobby_requested")
	public static function notify_leave_lobby_requested(onLeave:Bytes -> Void):Void {}
	/**
		The library's version, "major.minor.patch" (a VM copy). Added after
		0.1.0, so optional. Signature `P_B`.
	**/
	@:hlNative("?tarnwick", "library_version")
	public static function library_version():Bytes {
		return null;
	}

	/**
		The player's product user id after the Connect login (a VM copy), or
		null. Logs nothing. Added after 0.1.0, so optional. Signature `P_B`.
	**/
	@:hlNative("?tarnwick", "get_product_user_id")
	public static function get_product_user_id():Bytes {
		return null;
	}

	// Peer-to-peer. Peers are product user ids as text; an Int result is an
	// EOS result code (0 success), or for getters and receivers the value
	// (>= 0) or minus the result code. `tarnwick.P2P` and
	// `tarnwick.Transport` are the typed API over them.

	/**
		Listens for connection requests on a socket name (null: every socket):
		accepts each when `acceptAll`, else when `onRequest` (peer id, socket
		name) answers true. `acceptAll` false and a null closure stops
		listening. Signature `PBbPBB_b_i`.
	**/
	@:hlNative("?tarnwick", "accept_connections")
	public static function accept_connections(socketName:Bytes, acceptAll:Bool, onRequest:(Bytes, Bytes) -> Bool):Int {
		return 0;
	}

	/** Accepts (or asks for) the connection with a peer on a socket. Signature `PBB_i`. **/
	@:hlNative("?tarnwick", "connect_peer")
	public static function connect_peer(peerId:Bytes, socketName:Bytes):Int {
		return 0;
	}

	/**
		Sends `length` bytes of `data` (at most 1170) on channel 0-255 with a
		reliability (0 unreliable, 1 reliable unordered, 2 reliable ordered).
		Signature `PBBiBiib_i`.
	**/
	@:hlNative("?tarnwick", "send_packet")
	public static function send_packet(peerId:Bytes, socketName:Bytes, channel:Int, data:Bytes, length:Int, reliability:Int,
		allowDelayed:Bool):Int {
		return 0;
	}

	/**
		Pops the next packet into `buffer` (capacity at least 1170) and its
		sender into `from` (68 bytes: peer id at 0, socket at 33, channel at
		66); returns its size or minus a result code (-18: none).
		Signature `PBiB_i`.
	**/
	@:hlNative("?tarnwick", "receive_packet")
	public static function receive_packet(buffer:Bytes, capacity:Int, from:Bytes):Int {
		return 0;
	}

	/**
		Pops up to `budget` packets as `receive_packet` does, calling
		`onPacket` (size, channel) for each inside this call; returns how many.
		Signature `PBiBiPii_v_i`.
	**/
	@:hlNative("?tarnwick", "receive_packets")
	public static function receive_packets(buffer:Bytes, capacity:Int, from:Bytes, budget:Int, onPacket:(Int, Int) -> Void):Int {
		return 0;
	}

	/** Closes a peer's socket (null: every socket with the peer). Signature `PBB_i`. **/
	@:hlNative("?tarnwick", "close_peer")
	public static function close_peer(peerId:Bytes, socketName:Bytes):Int {
		return 0;
	}

	/** Closes every connection on a socket. Signature `PB_i`. **/
	@:hlNative("?tarnwick", "close_socket")
	public static function close_socket(socketName:Bytes):Int {
		return 0;
	}

	/**
		`onEstablished` receives (peer id, socket, 0 new or 1 reconnection,
		1 direct or 2 relayed); may be called before `init`. Signature `PPBBii_v_v`.
	**/
	@:hlNative("?tarnwick", "notify_peer_established")
	public static function notify_peer_established(onEstablished:(Bytes, Bytes, Int, Int) -> Void):Void {}

	/** `onInterrupted` receives (peer id, socket). Signature `PPBB_v_v`. **/
	@:hlNative("?tarnwick", "notify_peer_interrupted")
	public static function notify_peer_interrupted(onInterrupted:(Bytes, Bytes) -> Void):Void {}

	/** `onClosed` receives (peer id, socket, the SDK's reason). Signature `PPBBi_v_v`. **/
	@:hlNative("?tarnwick", "notify_peer_closed")
	public static function notify_peer_closed(onClosed:(Bytes, Bytes, Int) -> Void):Void {}

	/**
		`onFull` receives (channel, packet bytes, queued bytes, queue limit)
		when the incoming queue overflows. Signature `PPiiii_v_v`.
	**/
	@:hlNative("?tarnwick", "notify_packet_queue_full")
	public static function notify_packet_queue_full(onFull:(Int, Int, Int, Int) -> Void):Void {}

	/** `onNatType` receives (result code, NAT type). Signature `PPii_v_v`. **/
	@:hlNative("?tarnwick", "query_nat_type")
	public static function query_nat_type(onNatType:(Int, Int) -> Void):Void {}

	/** The NAT type last queried, or -18 before any query. Signature `P_i`. **/
	@:hlNative("?tarnwick", "get_nat_type")
	public static function get_nat_type():Int {
		return 0;
	}

	/** 0 no relays, 1 allow relays, 2 force relays. Signature `Pi_i`. **/
	@:hlNative("?tarnwick", "set_relay_control")
	public static function set_relay_control(relayControl:Int):Int {
		return 0;
	}

	/** Signature `P_i`. **/
	@:hlNative("?tarnwick", "get_relay_control")
	public static function get_relay_control():Int {
		return 0;
	}

	/** Signature `Pii_i`. **/
	@:hlNative("?tarnwick", "set_port_range")
	public static function set_port_range(port:Int, additionalPorts:Int):Int {
		return 0;
	}

	/** Writes (port, additional ports) as two Ints into `out` (8 bytes). Signature `PB_i`. **/
	@:hlNative("?tarnwick", "get_port_range")
	public static function get_port_range(out:Bytes):Int {
		return 0;
	}

	/** Byte limits of the incoming and outgoing queues, 0 unlimited. Signature `Pii_i`. **/
	@:hlNative("?tarnwick", "set_packet_queue_size")
	public static function set_packet_queue_size(incomingBytes:Int, outgoingBytes:Int):Int {
		return 0;
	}

	/**
		Writes six Ints into `out` (24 bytes): incoming limit, bytes, packets,
		then outgoing limit, bytes, packets. Signature `PB_i`.
	**/
	@:hlNative("?tarnwick", "get_packet_queue_info")
	public static function get_packet_queue_info(out:Bytes):Int {
		return 0;
	}
}
