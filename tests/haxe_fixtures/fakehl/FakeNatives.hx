package tarnwick;

import hl.Bytes;
import hl.NativeArray;

// tarnwick.hdll as the interpreter's tests want it: every native records its
// call in `calls` and answers from the fields below.
class Natives {
	public static var calls:Array<String> = [];
	public static var version:Null<String> = null; // null: the native is missing
	public static var productUserIdMissing = false;
	public static var productUserId:Null<String> = null;
	public static var initResult = true;

	public static function init(config:InitConfig, onLogin:(Int, Bytes, Bytes, Bytes) -> Void):Bool {
		calls.push("init");
		return initResult;
	}

	public static function notify_invite_received(onInvite:(Bytes, Bytes) -> Void):Void calls.push("notify_invite_received");

	public static function notify_invite_accepted(onAccepted:(Bytes, Bytes) -> Void):Void calls.push("notify_invite_accepted");

	public static var onUpdate:Null<Void->Void> = null; // runs inside update, as a callback would

	public static function update():Void {
		calls.push("update");
		if (onUpdate != null)
			onUpdate();
	}

	public static function set_achievement(achievementId:Bytes):Void calls.push("set_achievement");

	public static function query_ownership(itemIds:NativeArray<Bytes>, onOwned:NativeArray<Bytes> -> Void):Void calls.push("query_ownership");

	public static function query_achievements(onAchievements:NativeArray<Dynamic> -> Void):Void calls.push("query_achievements");

	public static function show_friends():Void calls.push("show_friends");

	public static var friends:NativeArray<Dynamic> = null;

	public static function query_friends(onFriends:NativeArray<Dynamic> -> Void):Void {
		calls.push("query_friends");
		onFriends(friends);
	}

	public static function send_invite(targetUserId:Bytes, lobbyId:Bytes):Void calls.push("send_invite");

	public static function reject_invite(inviteId:Bytes):Void calls.push("reject_invite");

	public static function accept_invite(inviteId:Bytes, onJoined:(Bytes, Bytes) -> Void):Void calls.push("accept_invite");

	public static function create_lobby(connectionKey:Bytes, onCreated:Bytes -> Void):Void calls.push("create_lobby");

	public static function leave_lobby(lobbyId:Bytes, onLeft:Int -> Void):Void calls.push("leave_lobby");

	public static function destroy_lobby(lobbyId:Bytes, onDestroyed:Int -> Void):Void calls.push("destroy_lobby");

	public static function exit():Void calls.push("exit");

	public static function store_checkout(offerId:Bytes):Void calls.push("store_checkout");

	public static function login(loginType:Int, loginId:Bytes, loginToken:Bytes, externalType:Int, onLogin:(Int, Bytes, Bytes, Bytes) -> Void):Void
		calls.push('login $loginType $loginId $loginToken $externalType');

	public static function notify_login_status(onStatus:Int -> Void):Void calls.push("notify_login_status");

	// Lobbies beyond the invite-only one: each records its call, or throws as
	// the VM's stub does when its name is in `missing` (an older hdll).
	public static var missing:Array<String> = [];

	static function record(name:String) {
		if (missing.indexOf(name) >= 0)
			throw "Primitive or library is missing";
		calls.push(name);
	}

	public static function create_lobby_with(permission:Int, maxMembers:Int, bucketId:Bytes, flags:Int, keys:NativeArray<Bytes>, values:NativeArray<Bytes>, kinds:NativeArray<Int>, onCreated:(Int, Bytes) -> Void):Void record("create_lobby_with");

	public static function search_lobbies(bucketId:Bytes, keys:NativeArray<Bytes>, values:NativeArray<Bytes>, kinds:NativeArray<Int>, lobbyId:Bytes, memberId:Bytes, maxResults:Int, onFound:(Int, NativeArray<Dynamic>) -> Void):Void record("search_lobbies");

	public static function join_lobby_by_id(lobbyId:Bytes, onJoined:(Int, Bytes, Bytes) -> Void):Void record("join_lobby_by_id");

	public static function accept_invite_answered(inviteId:Bytes, onJoined:(Int, Bytes, Bytes) -> Void):Void record("accept_invite_answered");

	public static function get_lobby_members(lobbyId:Bytes, onMembers:(Int, NativeArray<Dynamic>) -> Void):Void record("get_lobby_members");

	public static function get_lobby_attributes(lobbyId:Bytes, onAttributes:(Int, NativeArray<Dynamic>) -> Void):Void record("get_lobby_attributes");

	public static function get_lobby_owner(lobbyId:Bytes, onOwner:(Int, Bytes) -> Void):Void record("get_lobby_owner");

	public static function set_lobby_attribute(lobbyId:Bytes, key:Bytes, kind:Int, value:Bytes, onDone:Int -> Void):Void record("set_lobby_attribute");

	public static function remove_lobby_attribute(lobbyId:Bytes, key:Bytes, onDone:Int -> Void):Void record("remove_lobby_attribute");

	public static function set_member_attribute(lobbyId:Bytes, key:Bytes, kind:Int, value:Bytes, onDone:Int -> Void):Void record("set_member_attribute");

	public static function remove_member_attribute(lobbyId:Bytes, key:Bytes, onDone:Int -> Void):Void record("remove_member_attribute");

	public static function update_lobby_settings(lobbyId:Bytes, permission:Int, maxMembers:Int, invitesAllowed:Int, onDone:Int -> Void):Void record("update_lobby_settings");

	public static function kick_member(lobbyId:Bytes, memberId:Bytes, onDone:Int -> Void):Void record("kick_member");

	public static function promote_member(lobbyId:Bytes, memberId:Bytes, onDone:Int -> Void):Void record("promote_member");

	public static function notify_lobby_updated(onUpdated:(Bytes, Bytes) -> Void):Void record("notify_lobby_updated");

	public static function notify_member_updated(onUpdated:(Bytes, Bytes) -> Void):Void record("notify_member_updated");

	public static function notify_member_status(onStatus:(Bytes, Bytes, Int) -> Void):Void record("notify_member_status");

	public static function notify_join_lobby_accepted(onJoined:(Int, Bytes, Bytes) -> Void):Void record("notify_join_lobby_accepted");

	public static function notify_leave_lobby_requested(onLeave:Bytes -> Void):Void record("notify_leave_lobby_requested");

	public static function library_version():Bytes {
		if (version == null)
			throw "Primitive or library is missing";
		return version;
	}

	public static function get_product_user_id():Bytes {
		calls.push("get_product_user_id");
		if (productUserIdMissing)
			throw "Primitive or library is missing";
		return productUserId;
	}
}
