// A game written against the single-class API (every call on tarnwick.Eos)
// still compiles: the forwarders keep each call's name, arguments and
// optional callbacks.
import tarnwick.Eos;

class EarlierApi {
	static function main() {
		Eos.onInviteReceived(function(inviteId, sender) Eos.rejectInvite(inviteId));
		Eos.onInviteAccepted(null);
		Eos.createLobby("udp://198.51.100.7:7777", function(lobbyId) {
			Eos.sendInvite("product-user", lobbyId);
			Eos.leaveLobby(lobbyId);
			Eos.destroyLobby(lobbyId, function(result) trace(result.isSuccess()));
		});
		Eos.createLobby(null);
		Eos.acceptInvite("invite", function(lobbyId, key) trace(key));
		Eos.acceptInvite("invite");
		Eos.queryFriends(function(friends) if (friends != null) for (f in friends) trace(f.name));
		Eos.showFriends();
		Eos.unlockAchievement("first_login");
		Eos.queryAchievements(function(list) if (list != null) for (a in list) trace(a.unlock));
		Eos.queryOwnership(["base_game"], function(owned) trace(owned));
		Eos.checkout("offer");
	}
}
