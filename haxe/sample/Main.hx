import tarnwick.Achievement;
import tarnwick.Achievements;
import tarnwick.Commerce;
import tarnwick.Config;
import tarnwick.Eos;
import tarnwick.Friend;
import tarnwick.Friends;
import tarnwick.Invitations;
import tarnwick.Lobbies;
import tarnwick.Result;

/**
	A small game loop against tarnwick: signs in, lists friends and
	achievements, opens a lobby that publishes this host's address, invites
	the first friend who is playing, and joins the lobby of an invitation it
	receives while it hosts none; signs in again when the session is lost.
	Settings come from the environment (TARNWICK_PRODUCT_ID, ...) or from the
	store launcher's command line.
**/
class Main {
	static var running = true;
	static var lobbyId:Null<String>;
	static var started = false;

	static function env(name:String, fallback:String):String {
		var v = Sys.getEnv(name);
		return v == null ? fallback : v;
	}

	static function main() {
		// With no settings the sample signs in as the simulator's default
		// world's player ("player", through the Developer login); started by the
		// store's launcher it signs in with the launcher's exchange code instead.
		var defaults:tarnwick.Config = {
			productName: "Tarnwick Sample",
			productVersion: "1.0",
			productId: env("TARNWICK_PRODUCT_ID", "sample-product"),
			sandboxId: env("TARNWICK_SANDBOX_ID", "sample-sandbox"),
			deploymentId: env("TARNWICK_DEPLOYMENT_ID", "sample-deployment"),
			clientId: env("TARNWICK_CLIENT_ID", "sample-client"),
			clientSecret: env("TARNWICK_CLIENT_SECRET", "sample-secret"),
			loginType: Developer,
			loginId: env("TARNWICK_LOGIN_ID", "localhost:6547"),
			loginToken: env("TARNWICK_LOGIN_TOKEN", "player"),
			enableOverlay: false,
			// This sample has a frame loop of its own and ticks in it (Eos.update
			// below); a Heaps game leaves this out and haxe.MainLoop ticks.
			mainLoop: false,
		};
		var config = Config.fromLauncherArgs(Sys.args(), defaults);

		// Handlers go in before init: the library subscribes with them as soon
		// as the platform exists.
		Invitations.onReceived(function(inviteId, sender) {
			if (lobbyId != null) {
				trace('Invitation from $sender declined: already hosting');
				Invitations.reject(inviteId);
				return;
			}
			trace('Invitation from $sender; joining');
			Invitations.accept(inviteId, joined);
		});
		Invitations.onAccepted(acceptedInOverlay);
		Eos.onLoginStatus(function(status) {
			if (status == NotLoggedIn) {
				trace("Session lost; signing in again");
				Eos.login(Eos.loginOf(config), signedIn);
			}
		});

		if (!Eos.signIn(config, signedIn)) {
			trace("EOS could not start");
			return;
		}

		var frames = Std.parseInt(env("TARNWICK_FRAMES", "600"));
		while (running && frames-- > 0) {
			Eos.update();
			Sys.sleep(1 / 60);
		}
		if (lobbyId != null) {
			var closed = false;
			Lobbies.destroy(lobbyId, function(r) {
				trace('Lobby closed: $r');
				closed = true;
			});
			while (!closed && frames-- > -60) {
				Eos.update();
				Sys.sleep(1 / 60);
			}
		}
		Eos.exit();
	}

	static function signedIn(result:Result, epicId:Null<String>, name:String, token:Null<String>) {
		if (result == NoChange)
			return;
		if (!result.isSuccess()) {
			trace('Sign-in failed: $result');
			running = false;
			return;
		}
		trace('Signed in as $name ($epicId)');
		if (started)
			return;
		started = true;
		Achievements.unlock("first_login");
		Achievements.query(listAchievements);
		Commerce.queryOwnership(["base_game", "soundtrack"], function(owned) {
			if (owned == null)
				trace("Ownership unknown");
			else
				trace('Owned: ' + owned.join(", "));
			if (owned != null && owned.indexOf("soundtrack") < 0 && Sys.getEnv("TARNWICK_SHOP") == "1")
				Commerce.checkout("soundtrack_offer");
		});
		Lobbies.create("udp://198.51.100.7:7777", function(id) {
			if (id == null) {
				trace("No lobby");
				return;
			}
			lobbyId = id;
			trace('Hosting lobby $id');
			Friends.query(inviteFirstOnlineFriend);
		});
	}

	static function listAchievements(achievements:Null<Array<Achievement>>) {
		if (achievements == null) {
			trace("Achievements unavailable");
			return;
		}
		for (a in achievements)
			trace('${a.id}: ' + (a.unlock == true ? "unlocked" : "locked"));
	}

	static function inviteFirstOnlineFriend(friends:Null<Array<Friend>>) {
		if (friends == null) {
			trace("Friend list unavailable");
			return;
		}
		for (f in friends) {
			trace(f.name + (f.online ? " (playing)" : ""));
			if (f.online && f.productId != null && lobbyId != null) {
				Invitations.send(f.productId, lobbyId);
				return;
			}
		}
		Friends.show();
	}

	// acceptInvite joined the lobby: the player is a member until it leaves.
	static function joined(lobby:String, connectionKey:Null<String>) {
		trace('Joined lobby $lobby; connecting to $connectionKey');
		// A real game would connect to the host here; this one just leaves again.
		Lobbies.leave(lobby, function(r) trace('Left lobby: $r'));
	}

	// Accepted in the overlay: the library joined nothing, so there is no
	// lobby to leave; the game only connects to the host.
	static function acceptedInOverlay(lobby:String, connectionKey:Null<String>) {
		trace('Accepted lobby $lobby in the overlay; connecting to $connectionKey');
	}
}
