package tarnwick;

import hl.Bytes;
import tarnwick.Convert.fromUtf8;
import tarnwick.Convert.pairHandler;
import tarnwick.Convert.resultHandler;
import tarnwick.Convert.toUtf8;
import tarnwick.Convert.textOf;
import tarnwick.LobbyInfo;
import hl.NativeArray;

/**
	Lobbies the player creates, finds, joins, looks into, changes, leaves and
	destroys, and what happens in them. Callbacks run inside `Eos.update()`.
	The records and enums are in the `tarnwick.LobbyInfo` module.

	Every function but `create`, `leave` and `destroy` uses natives added
	after 0.1.0 and returns false, calling nothing back, when the hdll lacks
	its native (true when the request was made).
**/
class Lobbies {
	/**
		Creates an invite-only lobby of at most 10 members that publishes
		`connectionKey` (cut to 255 bytes; null publishes an empty key).
		`onCreated` receives the lobby id, or null when the lobby could not be
		created.
	**/
	public static function create(connectionKey:String, ?onCreated:(lobbyId:Null<String>) -> Void):Void {
		var cb:Bytes -> Void = null;
		if (onCreated != null)
			cb = function(lobbyId:Bytes) onCreated(fromUtf8(lobbyId));
		Natives.create_lobby(toUtf8(connectionKey == null ? "" : connectionKey), cb);
	}

	/** Leaves a lobby; `onLeft` receives the outcome. **/
	public static function leave(lobbyId:String, ?onLeft:(result:Result) -> Void):Void {
		Natives.leave_lobby(toUtf8(lobbyId), onLeft == null ? null : resultHandler(onLeft));
	}

	/** Destroys a lobby the player owns; `onDestroyed` receives the outcome. **/
	public static function destroy(lobbyId:String, ?onDestroyed:(result:Result) -> Void):Void {
		Natives.destroy_lobby(toUtf8(lobbyId), onDestroyed == null ? null : resultHandler(onDestroyed));
	}

	/** The key a lobby's host publishes for joiners. **/
	public static inline var CONNECTION_KEY = "connection_key";

	/**
		Makes a request through a native added after 0.1.0: false when the
		hdll lacks it (the VM's stub throws "Primitive or library is
		missing"); the request's callback is then never called.
	**/
	static function sent(request:() -> Void):Bool {
		try {
			request();
			return true;
		} catch (e:Dynamic) {
			if (Std.string(e).indexOf("is missing") < 0)
				throw e;
			return false;
		}
	}

	static function attributeArrays(list:Null<Array<LobbyAttribute>>, ?ops:Array<Int>) {
		var n = list == null ? 0 : list.length;
		var keys = new NativeArray<Bytes>(n);
		var values = new NativeArray<Bytes>(n);
		var kinds = new NativeArray<Int>(n);
		for (i in 0...n) {
			keys[i] = toUtf8(list[i].key);
			values[i] = toUtf8(list[i].text());
			kinds[i] = ops == null ? list[i].kind() : (list[i].kind() & 3) + 16 * ops[i];
		}
		return {keys: keys, values: values, kinds: kinds};
	}

	static function joinHandler(onJoined:JoinResult -> Void):(Int, Bytes, Bytes) -> Void {
		if (onJoined == null)
			return null;
		return function(code:Int, lobbyId:Bytes, key:Bytes) {
			if (code == 0)
				onJoined(Joined(fromUtf8(lobbyId), fromUtf8(key)));
			else
				onJoined(Failed(code));
		};
	}

	/**
		Creates a lobby with `options`; its `connection_key` and attributes are
		published before `onCreated` receives `Success` and the lobby id. A
		lobby created whose attributes could not be published answers that
		failure's code with its id (the lobby exists: leave or destroy it).
	**/
	public static function host(options:HostOptions, onCreated:(result:Result, lobbyId:Null<String>) -> Void):Bool {
		var attributes = [new LobbyAttribute(CONNECTION_KEY, StringValue(options.connectionKey == null ? "" : options.connectionKey))];
		if (options.attributes != null)
			attributes = attributes.concat(options.attributes);
		var a = attributeArrays(attributes);
		var flags = (options.presence != false ? 1 : 0) | (options.invitesAllowed != false ? 2 : 0) | (options.joinById == true ? 4 : 0)
			| (options.hostMigration == false ? 8 : 0);
		return sent(() -> {
			Natives.create_lobby_with(options.permission == null ? PublicAdvertised : options.permission,
				options.maxMembers == null ? 10 : options.maxMembers, toUtf8(options.bucketId), flags, a.keys, a.values, a.kinds,
				onCreated == null ? null : function(code:Int, id:Bytes) onCreated(code, fromUtf8(id)));
		});
	}

	static function foundHandler(onFound:(Result, Null<Array<LobbyInfo>>) -> Void):(Int, NativeArray<Dynamic>) -> Void {
		return function(code:Int, list:NativeArray<Dynamic>) {
			if (list == null) {
				onFound(code, null);
				return;
			}
			var out = [];
			for (i in 0...list.length) {
				var o:Dynamic = list[i];
				if (o != null)
					out.push(new LobbyInfo(textOf(o.id), textOf(o.owner), o.members, o.maxMembers, o.permission,
						LobbyAttribute.listOf(o.attributes)));
			}
			onFound(code, out);
		};
	}

	/** Finds lobbies of a bucket (null: any) whose public attributes meet every criterion. **/
	public static function search(bucketId:Null<String>, criteria:Array<SearchCriterion>, maxResults:Int,
			onFound:(result:Result, lobbies:Null<Array<LobbyInfo>>) -> Void):Bool {
		var a = attributeArrays([for (c in criteria) c.attribute], [for (c in criteria) (c.comparison : Int)]);
		return sent(() -> {
			Natives.search_lobbies(toUtf8(bucketId), a.keys, a.values, a.kinds, null, null, maxResults, foundHandler(onFound));
		});
	}

	/** Finds the lobby of that id (`NotFound` when there is none the player may see). **/
	public static function find(lobbyId:String, onFound:(result:Result, lobbies:Null<Array<LobbyInfo>>) -> Void):Bool {
		return sent(() -> {
			Natives.search_lobbies(null, null, null, null, toUtf8(lobbyId), null, 1, foundHandler(onFound));
		});
	}

	/** Finds the public lobbies a player (product user id) is in. **/
	public static function findByMember(productUserId:String, maxResults:Int,
			onFound:(result:Result, lobbies:Null<Array<LobbyInfo>>) -> Void):Bool {
		return sent(() -> {
			Natives.search_lobbies(null, null, null, null, null, toUtf8(productUserId), maxResults, foundHandler(onFound));
		});
	}

	/** Joins a lobby by id (one created with `joinById`); answered once either way. **/
	public static function join(lobbyId:String, onJoined:JoinResult -> Void):Bool {
		return sent(() -> {
			Natives.join_lobby_by_id(toUtf8(lobbyId), joinHandler(onJoined));
		});
	}

	/** Accepts an invitation by joining its lobby; answered once either way. **/
	public static function acceptInvite(inviteId:String, onJoined:JoinResult -> Void):Bool {
		return sent(() -> {
			Natives.accept_invite_answered(toUtf8(inviteId), joinHandler(onJoined));
		});
	}

	/** The members of a lobby the player is in, with display names where the SDK knows them. **/
	public static function members(lobbyId:String, onMembers:(result:Result, members:Null<Array<LobbyMember>>) -> Void):Bool {
		return sent(() -> {
			Natives.get_lobby_members(toUtf8(lobbyId), function(code:Int, list:NativeArray<Dynamic>) {
				if (list == null) {
					onMembers(code, null);
					return;
				}
				var out = [];
				for (i in 0...list.length) {
					var o:Dynamic = list[i];
					if (o != null)
						out.push(new LobbyMember(textOf(o.productId), textOf(o.name), o.isOwner == true, LobbyAttribute.listOf(o.attributes)));
				}
				onMembers(code, out);
			});
		});
	}

	/** The attributes of a lobby the player is in. **/
	public static function attributes(lobbyId:String, onAttributes:(result:Result, attributes:Null<Array<LobbyAttribute>>) -> Void):Bool {
		return sent(() -> {
			Natives.get_lobby_attributes(toUtf8(lobbyId), function(code:Int, list:NativeArray<Dynamic>) {
				onAttributes(code, list == null ? null : LobbyAttribute.listOf(list));
			});
		});
	}

	/** The owner (product user id) of a lobby the player is in. **/
	public static function owner(lobbyId:String, onOwner:(result:Result, owner:Null<String>) -> Void):Bool {
		return sent(() -> {
			Natives.get_lobby_owner(toUtf8(lobbyId), function(code:Int, id:Bytes) onOwner(code, fromUtf8(id)));
		});
	}

	/** Sets a lobby attribute (the owner only). **/
	public static function setAttribute(lobbyId:String, attribute:LobbyAttribute, ?onDone:Result -> Void):Bool {
		return sent(() -> {
			Natives.set_lobby_attribute(toUtf8(lobbyId), toUtf8(attribute.key), attribute.kind(), toUtf8(attribute.text()),
				onDone == null ? null : resultHandler(onDone));
		});
	}

	public static function removeAttribute(lobbyId:String, key:String, ?onDone:Result -> Void):Bool {
		return sent(() -> {
			Natives.remove_lobby_attribute(toUtf8(lobbyId), toUtf8(key), onDone == null ? null : resultHandler(onDone));
		});
	}

	/** Sets one of the player's own member attributes. **/
	public static function setMemberAttribute(lobbyId:String, attribute:LobbyAttribute, ?onDone:Result -> Void):Bool {
		return sent(() -> {
			Natives.set_member_attribute(toUtf8(lobbyId), toUtf8(attribute.key), attribute.kind(), toUtf8(attribute.text()),
				onDone == null ? null : resultHandler(onDone));
		});
	}

	public static function removeMemberAttribute(lobbyId:String, key:String, ?onDone:Result -> Void):Bool {
		return sent(() -> {
			Natives.remove_member_attribute(toUtf8(lobbyId), toUtf8(key), onDone == null ? null : resultHandler(onDone));
		});
	}

	/** Changes the lobby's settings; a null one stays as it is. **/
	public static function changeSettings(lobbyId:String, permission:Null<LobbyPermission>, maxMembers:Null<Int>,
			invitesAllowed:Null<Bool>, ?onDone:Result -> Void):Bool {
		return sent(() -> {
			Natives.update_lobby_settings(toUtf8(lobbyId), permission == null ? -1 : permission, maxMembers == null ? -1 : maxMembers,
				invitesAllowed == null ? -1 : (invitesAllowed ? 1 : 0), onDone == null ? null : resultHandler(onDone));
		});
	}

	public static function kick(lobbyId:String, productUserId:String, ?onDone:Result -> Void):Bool {
		return sent(() -> {
			Natives.kick_member(toUtf8(lobbyId), toUtf8(productUserId), onDone == null ? null : resultHandler(onDone));
		});
	}

	public static function promote(lobbyId:String, productUserId:String, ?onDone:Result -> Void):Bool {
		return sent(() -> {
			Natives.promote_member(toUtf8(lobbyId), toUtf8(productUserId), onDone == null ? null : resultHandler(onDone));
		});
	}

	/**
		Publishes the game's connection key again, from the player: after a host
		migration made the player the owner, joiners then reach the new host.
	**/
	public static function republishKey(lobbyId:String, connectionKey:String, ?onDone:Result -> Void):Bool {
		return setAttribute(lobbyId, new LobbyAttribute(CONNECTION_KEY, StringValue(connectionKey)), onDone);
	}

	/** Lobby data changed (the owner changed an attribute or a setting, or the owner changed). **/
	public static function onUpdated(handler:(lobbyId:String, owner:Null<String>) -> Void):Bool {
		return sent(() -> {
			Natives.notify_lobby_updated(handler == null ? null : pairHandler(handler));
		});
	}

	/** A member changed their own attributes. **/
	public static function onMemberUpdated(handler:(lobbyId:String, productUserId:Null<String>) -> Void):Bool {
		return sent(() -> {
			Natives.notify_member_updated(handler == null ? null : pairHandler(handler));
		});
	}

	/** A member joined, left, disconnected, was kicked or promoted, or the lobby closed. **/
	public static function onMemberStatus(handler:(lobbyId:String, productUserId:Null<String>, status:MemberStatus) -> Void):Bool {
		return sent(() -> {
			Natives.notify_member_status(handler == null ? null : function(l:Bytes, m:Bytes, s:Int) handler(fromUtf8(l), fromUtf8(m), s));
		});
	}

	/**
		Calls `handler` when a member status makes the player the owner (a host
		migration or a promotion) with the lobby id; the game usually calls
		`republishKey` from it. Replaces `onMemberStatus`'s handler: give both
		in one through `onMemberStatus` when the game needs both.
	**/
	public static function onBecameOwner(me:String, handler:(lobbyId:String) -> Void):Bool {
		return onMemberStatus(function(lobbyId, member, status) {
			if (status == Promoted && member == me)
				handler(lobbyId);
		});
	}

	/** A friend's lobby joined from the overlay's "join game": answered as `join`. **/
	public static function onJoinedFromOverlay(handler:JoinResult -> Void):Bool {
		return sent(() -> {
			Natives.notify_join_lobby_accepted(joinHandler(handler));
		});
	}

	/** The overlay asks to leave a lobby: the game cleans up and calls `leave`. **/
	public static function onLeaveRequested(handler:(lobbyId:String) -> Void):Bool {
		return sent(() -> {
			Natives.notify_leave_lobby_requested(handler == null ? null : function(l:Bytes) handler(fromUtf8(l)));
		});
	}
}
