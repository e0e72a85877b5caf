package tarnwick;

import hl.Bytes;
import hl.NativeArray;

/**
	tarnwick.hdll through tests/hl_bridge, for a game run in Haxe's interpreter: every native
	declared as in haxe/src/tarnwick/Natives.hx, each call sent to the copy of the library of
	the player `player` names. Natives that take arrays throw (the bridge takes none).
**/
class Natives {
	/** The player whose library the calls go to; switched by a game playing several players. **/
	public static var player = 0;

	static inline function call(name:String, args:Array<Dynamic>):Dynamic {
		return Bridge.call(player, name, args);
	}

	public static function init(config:InitConfig, onLogin:(Int, Bytes, Bytes, Bytes) -> Void):Bool
		return call("init", [config, onLogin]);

	public static function notify_invite_received(onInvite:(Bytes, Bytes) -> Void):Void
		call("notify_invite_received", [onInvite]);

	public static function notify_invite_accepted(onAccepted:(Bytes, Bytes) -> Void):Void
		call("notify_invite_accepted", [onAccepted]);

	public static function update():Void
		call("update", []);

	public static function set_achievement(achievementId:Bytes):Void
		call("set_achievement", [achievementId]);

	public static function query_ownership(itemIds:NativeArray<Bytes>, onOwned:NativeArray<Bytes> -> Void):Void
		call("query_ownership", [itemIds, onOwned]);

	public static function query_achievements(onAchievements:NativeArray<Dynamic> -> Void):Void
		call("query_achievements", [onAchievements]);

	public static function show_friends():Void
		call("show_friends", []);

	public static function query_friends(onFriends:NativeArray<Dynamic> -> Void):Void
		call("query_friends", [onFriends]);

	public static function send_invite(targetUserId:Bytes, lobbyId:Bytes):Void
		call("send_invite", [targetUserId, lobbyId]);

	public static function reject_invite(inviteId:Bytes):Void
		call("reject_invite", [inviteId]);

	public static function accept_invite(inviteId:Bytes, onJoined:(Bytes, Bytes) -> Void):Void
		call("accept_invite", [inviteId, onJoined]);

	public static function create_lobby(connectionKey:Bytes, onCreated:Bytes -> Void):Void
		call("create_lobby", [connectionKey, onCreated]);

	public static function leave_lobby(lobbyId:Bytes, onLeft:Int -> Void):Void
		call("leave_lobby", [lobbyId, onLeft]);

	public static function destroy_lobby(lobbyId:Bytes, onDestroyed:Int -> Void):Void
		call("destroy_lobby", [lobbyId, onDestroyed]);

	public static function exit():Void
		call("exit", []);

	public static function store_checkout(offerId:Bytes):Void
		call("store_checkout", [offerId]);

	public static function login(loginType:Int, loginId:Bytes, loginToken:Bytes, externalType:Int, onLogin:(Int, Bytes, Bytes, Bytes) -> Void):Void
		call("login", [loginType, loginId, loginToken, externalType, onLogin]);

	public static function notify_login_status(onStatus:Int -> Void):Void
		call("notify_login_status", [onStatus]);

	public static function create_lobby_with(permission:Int, maxMembers:Int, bucketId:Bytes, flags:Int, keys:NativeArray<Bytes>, values:NativeArray<Bytes>, kinds:NativeArray<Int>, onCreated:(Int, Bytes) -> Void):Void
		call("create_lobby_with", [permission, maxMembers, bucketId, flags, keys, values, kinds, onCreated]);

	public static function search_lobbies(bucketId:Bytes, keys:NativeArray<Bytes>, values:NativeArray<Bytes>, kinds:NativeArray<Int>, lobbyId:Bytes, memberId:Bytes, maxResults:Int, onFound:(Int, NativeArray<Dynamic>) -> Void):Void
		call("search_lobbies", [bucketId, keys, values, kinds, lobbyId, memberId, maxResults, onFound]);

	public static function join_lobby_by_id(lobbyId:Bytes, onJoined:(Int, Bytes, Bytes) -> Void):Void
		call("join_lobby_by_id", [lobbyId, onJoined]);

	public static function accept_invite_answered(inviteId:Bytes, onJoined:(Int, Bytes, Bytes) -> Void):Void
		call("accept_invite_answered", [inviteId, onJoined]);

	public static function get_lobby_members(lobbyId:Bytes, onMembers:(Int, NativeArray<Dynamic>) -> Void):Void
		call("get_lobby_members", [lobbyId, onMembers]);

	public static function get_lobby_attributes(lobbyId:Bytes, onAttributes:(Int, NativeArray<Dynamic>) -> Void):Void
		call("get_lobby_attributes", [lobbyId, onAttributes]);

	public static function get_lobby_owner(lobbyId:Bytes, onOwner:(Int, Bytes) -> Void):Void
		call("get_lobby_owner", [lobbyId, onOwner]);

	public static function set_lobby_attribute(lobbyId:Bytes, key:Bytes, kind:Int, value:Bytes, onDone:Int -> Void):Void
		call("set_lobby_attribute", [lobbyId, key, kind, value, onDone]);

	public static function remove_lobby_attribute(lobbyId:Bytes, key:Bytes, onDone:Int -> Void):Void
		call("remove_lobby_attribute", [lobbyId, key, onDone]);

	public static function set_member_attribute(lobbyId:Bytes, key:Bytes, kind:Int, value:Bytes, onDone:Int -> Void):Void
		call("set_member_attribute", [lobbyId, key, kind, value, onDone]);

	public static function remove_member_attribute(lobbyId:Bytes, key:Bytes, onDone:Int -> Void):Void
		call("remove_member_attribute", [lobbyId, key, onDone]);

	public static function update_lobby_settings(lobbyId:Bytes, permission:Int, maxMembers:Int, invitesAllowed:Int, onDone:Int -> Void):Void
		call("update_lobby_settings", [lobbyId, permission, maxMembers, invitesAllowed, onDone]);

	public static function kick_member(lobbyId:Bytes, memberId:Bytes, onDone:Int -> Void):Void
		call("kick_member", [lobbyId, memberId, onDone]);

	public static function promote_member(lobbyId:Bytes, memberId:Bytes, onDone:Int -> Void):Void
		call("promote_member", [lobbyId, memberId, onDone]);

	public static function notify_lobby_updated(onUpdated:(Bytes, Bytes) -> Void):Void
		call("notify_lobby_updated", [onUpdated]);

	public static function notify_member_updated(onUpdated:(Bytes, Bytes) -> Void):Void
		call("notify_member_updated", [onUpdated]);

	public static function notify_member_status(onStatus:(Bytes, Bytes, Int) -> Void):Void
		call("notify_member_status", [onStatus]);

	public static function notify_join_lobby_accepted(onJoined:(Int, Bytes, Bytes) -> Void):Void
		call("notify_join_lobby_accepted", [onJoined]);

	public static function notify_leave_lobby_requested(onLeave:Bytes -> Void):Void
		call("notify_leave_lobby_requested", [onLeave]);

	public static function library_version():Bytes
		return call("library_version", []);

	public static function get_product_user_id():Bytes
		return call("get_product_user_id", []);

	public static function accept_connections(socketName:Bytes, acceptAll:Bool, onRequest:(Bytes, Bytes) -> Bool):Int
		return call("accept_connections", [socketName, acceptAll, onRequest]);

	public static function connect_peer(peerId:Bytes, socketName:Bytes):Int
		return call("connect_peer", [peerId, socketName]);

	public static function send_packet(peerId:Bytes, socketName:Bytes, channel:Int, data:Bytes, length:Int, reliability:Int, allowDelayed:Bool):Int
		return call("send_packet", [peerId, socketName, channel, data, length, reliability, allowDelayed]);

	public static function receive_packet(buffer:Bytes, capacity:Int, from:Bytes):Int
		return call("receive_packet", [buffer, capacity, from]);

	public static function receive_packets(buffer:Bytes, capacity:Int, from:Bytes, budget:Int, onPacket:(Int, Int) -> Void):Int
		return call("receive_packets", [buffer, capacity, from, budget, onPacket]);

	public static function close_peer(peerId:Bytes, socketName:Bytes):Int
		return call("close_peer", [peerId, socketName]);

	public static function close_socket(socketName:Bytes):Int
		return call("close_socket", [socketName]);

	public static function notify_peer_established(onEstablished:(Bytes, Bytes, Int, Int) -> Void):Void
		call("notify_peer_established", [onEstablished]);

	public static function notify_peer_interrupted(onInterrupted:(Bytes, Bytes) -> Void):Void
		call("notify_peer_interrupted", [onInterrupted]);

	public static function notify_peer_closed(onClosed:(Bytes, Bytes, Int) -> Void):Void
		call("notify_peer_closed", [onClosed]);

	public static function notify_packet_queue_full(onFull:(Int, Int, Int, Int) -> Void):Void
		call("notify_packet_queue_full", [onFull]);

	public static function query_nat_type(onNatType:(Int, Int) -> Void):Void
		call("query_nat_type", [onNatType]);

	public static function get_nat_type():Int
		return call("get_nat_type", []);

	public static function set_relay_control(relayControl:Int):Int
		return call("set_relay_control", [relayControl]);

	public static function get_relay_control():Int
		return call("get_relay_control", []);

	public static function set_port_range(port:Int, additionalPorts:Int):Int
		return call("set_port_range", [port, additionalPorts]);

	public static function get_port_range(out:Bytes):Int
		return call("get_port_range", [out]);

	public static function set_packet_queue_size(incomingBytes:Int, outgoingBytes:Int):Int
		return call("set_packet_queue_size", [incomingBytes, outgoingBytes]);

	public static function get_packet_queue_info(out:Bytes):Int
		return call("get_packet_queue_info", [out]);
}
