package tarnwick;

import hl.Bytes;
import hl.NativeArray;

// tarnwick.hdll as the interpreter's tests want it: every native records its
// call in `calls` and answers from the fields below.
class Natives {
	public static var calls:Array<String> = [];
	public static var version:Null<String> = null; // null: the native is missing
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

	public static function library_version():Bytes {
		if (version == null)
			throw "Primitive or library is missing";
		return version;
	}
}
