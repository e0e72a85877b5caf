package tarnwick;

import tarnwick.Convert.pairHandler;
import tarnwick.Convert.toUtf8;

/** Lobby invitations: sent, received, accepted and turned down. Callbacks run inside `Eos.update()`. **/
class Invitations {
	/**
		Calls `handler` for every lobby invitation the player receives, with
		the invitation id (for `accept` / `reject`) and the sender's display
		name. A new handler replaces the previous one; it may be set before
		`Eos.init`, which then subscribes with it.
	**/
	public static function onReceived(handler:(inviteId:String, senderName:Null<String>) -> Void):Void {
		Natives.notify_invite_received(handler == null ? null : pairHandler(handler));
	}

	/**
		Calls `handler` when the player accepts an invitation or a join request
		in the overlay, with the lobby id and the connection key its host
		published. The library does not join that lobby: the player is not a
		member of it (`Lobbies.leave` on it answers `NotFound`), and the game
		reaches the host through the connection key. A new handler replaces the
		previous one; it may be set before `Eos.init`.
	**/
	public static function onAccepted(handler:(lobbyId:String, connectionKey:Null<String>) -> Void):Void {
		Natives.notify_invite_accepted(handler == null ? null : pairHandler(handler));
	}

	/** Invites a player, named by product user id (`Friend.productId`), to a lobby. **/
	public static function send(productUserId:String, lobbyId:String):Void {
		Natives.send_invite(toUtf8(productUserId), toUtf8(lobbyId));
	}

	/** Turns down a received invitation. **/
	public static function reject(inviteId:String):Void {
		Natives.reject_invite(toUtf8(inviteId));
	}

	/**
		Accepts a received invitation by joining its lobby. `onJoined` receives
		the lobby id and the host's connection key once joined; it is not
		called when the invitation or the lobby cannot be read.
	**/
	public static function accept(inviteId:String, ?onJoined:(lobbyId:String, connectionKey:Null<String>) -> Void):Void {
		Natives.accept_invite(toUtf8(inviteId), onJoined == null ? null : pairHandler(onJoined));
	}
}
