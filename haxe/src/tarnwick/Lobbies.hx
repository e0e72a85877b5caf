package tarnwick;

import hl.Bytes;
import tarnwick.Convert.fromUtf8;
import tarnwick.Convert.resultHandler;
import tarnwick.Convert.toUtf8;

/** Lobbies the player creates, leaves and destroys. Callbacks run inside `Eos.update()`. **/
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
}
