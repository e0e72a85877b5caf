package tarnwick;

import hl.Bytes;
import tarnwick.Convert.fromUtf8;
import tarnwick.Convert.toUtf8;

/**
	Epic Online Services for a HashLink game: the entry point that starts,
	ticks and stops the platform and signs the player in. The typed API over
	`tarnwick.Natives` has one class per subsystem: `Lobbies`, `Invitations`,
	`Friends`, `Achievements`, `Commerce`.

	Everything is asynchronous. A call starts a request and returns at once;
	its callback runs later, inside `Eos.update()`, on the game's thread. Call
	`init` once and `exit` at the end; in between `haxe.MainLoop` calls
	`update` once per iteration (or the game does, once per frame, when it
	started with `mainLoop: false`).

	Strings cross as UTF-8. Callbacks are optional: without one the request is
	still made and nothing is called back. Failures are never thrown: a
	callback receives a `Result`, a null value or a record with null fields,
	as each call says.
**/
class Eos {
	// The configuration handed to the library points at these strings; keeping
	// the object reachable keeps them alive for the life of the platform.
	static var liveConfig:InitConfig;
	// The main loop's event that ticks the platform, while one is registered.
	static var ticker:Null<haxe.MainLoop.MainEvent>;

	/**
		Where the typed API writes its own lines (a refused `init`): the
		console by default. A game may point it at its own log.
	**/
	public static dynamic function console(line:String):Void {
		Sys.println(line);
	}

	/**
		Starts the SDK and the platform and begins signing the player in.
		Returns false when the SDK or the platform could not be started (the
		library's log says why); `onLogin` is then never called, and a later
		`init` may try again (not after `exit`). A `tarnwick.hdll` whose version
		does not go with this haxelib's (see `Version`) is reported on the
		console in one line naming both, and nothing is started. A product name
		or version the SDK would refuse (see `Config.productProblem`) is
		reported on the console, naming the wrong character, and nothing is
		started.

		`onLogin` receives, once, inside a later `update()`: the result
		(`Success` when signed in to both Epic account and game services), the
		Epic account id (null when the Auth login failed), the display name
		(empty when unknown) and the Auth access token (null when none).
	**/
	public static function init(config:Config,
			?onLogin:(result:Result, epicId:Null<String>, displayName:String, accessToken:Null<String>) -> Void):Bool {
		var problem = Version.problem(libraryVersion());
		if (problem == null)
			problem = config.productProblem();
		if (problem != null) {
			console('[tarnwick] Eos.init refused: $problem');
			return false;
		}
		var c = new InitConfig();
		c.productName = toUtf8(config.productName);
		c.productVersion = toUtf8(config.productVersion);
		c.eosProductId = toUtf8(config.productId);
		c.spare = null;
		c.sandboxId = toUtf8(config.sandboxId);
		c.deploymentId = toUtf8(config.deploymentId);
		c.clientId = toUtf8(config.clientId);
		c.clientSecret = toUtf8(config.clientSecret);
		c.loginId = toUtf8(config.loginId);
		c.loginToken = toUtf8(config.loginToken);
		c.loginType = config.loginType;
		c.externalType = config.externalType;
		c.enableOverlay = config.enableOverlay;
		liveConfig = c;
		if (!Natives.init(c, loginHandler(onLogin)))
			return false;
		if (config.mainLoop && ticker == null)
			ticker = haxe.MainLoop.add(update);
		return true;
	}

	/**
		The version `tarnwick.hdll` reports, or null when the hdll predates
		the version check (its `library_version` native is unavailable).
	**/
	public static function libraryVersion():Null<String> {
		try {
			return fromUtf8(Natives.library_version());
		} catch (missing:Dynamic) {
			return null;
		}
	}

	/**
		The signed-in player's product user id, or null: before the Connect
		login succeeds, without a platform, or when the hdll lacks the native.
	**/
	public static function productUserId():Null<String> {
		try {
			return fromUtf8(Natives.get_product_user_id());
		} catch (missing:Dynamic) {
			return null;
		}
	}

	static function loginHandler(onLogin:(Result, Null<String>, String, Null<String>) -> Void):(Int, Bytes, Bytes, Bytes) -> Void {
		if (onLogin == null)
			return null;
		return function(code:Int, epicId:Bytes, name:Bytes, token:Bytes) {
			var displayName = fromUtf8(name);
			onLogin(code, fromUtf8(epicId), displayName == null ? "" : displayName, fromUtf8(token));
		};
	}

	/**
		Signs the player in again after a failed or lost sign-in (the portal
		closed, no network at start, `onLoginStatus` reporting `NotLoggedIn`),
		with the same steps and the same single `onLogin` call as `init`. While
		a sign-in runs `onLogin` receives `AlreadyPending` with no account;
		once signed in, `NoChange` with the player's details. A sign-in's
		answer carries only what that sign-in got, never the lost session's
		account or token. Without a platform nothing is called.

		`options` says how (see `LoginOptions`; any field may be left out,
		and without options the account portal opens).
	**/
	public static function login(?options:LoginOptions,
			?onLogin:(result:Result, epicId:Null<String>, displayName:String, accessToken:Null<String>) -> Void):Void {
		var type:LoginType = options == null || options.type == null ? AccountPortal : options.type;
		var external:ExternalType = options == null || options.externalType == null ? Epic : options.externalType;
		Natives.login(type, toUtf8(options == null ? null : options.id), toUtf8(options == null ? null : options.token), external,
			loginHandler(onLogin));
	}

	/** The login `config` describes, as `login` takes it. **/
	public static function loginOf(config:Config):LoginOptions {
		return {
			type: config.loginType,
			id: config.loginId,
			token: config.loginToken,
			externalType: config.externalType
		};
	}

	/**
		Signs the player in the way games usually do (see `SignInPlan`): the
		launcher's exchange code when `config` has one (`Config.fromLauncherArgs`),
		else a stored login, else the account portal, moving on only when a step
		is not available. `onDone` is called once, with the last step's outcome.
		Returns what `init` returns.
	**/
	public static function signIn(config:Config,
			?onDone:(result:Result, epicId:Null<String>, displayName:String, accessToken:Null<String>) -> Void):Bool {
		var steps = SignInPlan.steps(config);
		var step = 0;
		var next:(Result, Null<String>, String, Null<String>) -> Void = null;
		next = function(result:Result, epicId:Null<String>, displayName:String, token:Null<String>) {
			if (!result.isSuccess() && SignInPlan.tryNext(result) && step + 1 < steps.length) {
				step++;
				login({type: steps[step], externalType: config.externalType}, next);
				return;
			}
			if (onDone != null)
				onDone(result, epicId, displayName, token);
		};
		var first:Config = Config.fromLauncherArgs([], config);
		if (steps[0] != config.loginType) {
			first.loginType = steps[0];
			first.loginId = null;
			first.loginToken = null;
		}
		return init(first, next);
	}

	/**
		Calls `handler` when the player's login status changes: `NotLoggedIn`
		once when the session is lost (a refresh that came too late, the Epic
		account signed out elsewhere), `LoggedIn` when signed in again. May be
		called before `init`. A new handler replaces the previous one.
	**/
	public static function onLoginStatus(handler:(status:LoginStatus) -> Void):Void {
		Natives.notify_login_status(handler == null ? null : function(status:Int) handler(status));
	}

	/**
		Lets the SDK work; every callback of this API runs inside this call.
		`init` registers it with `haxe.MainLoop`, which then calls it once per
		iteration; a game started with `mainLoop: false` calls it itself once
		per frame (calling it as well as the main loop ticks twice a frame).
	**/
	public static function update():Void {
		Natives.update();
	}

	/**
		Releases the platform and takes `update` off the main loop: no tick
		runs afterwards, even when called from a callback inside one. Call
		nothing else of this API afterwards.
	**/
	public static function exit():Void {
		if (ticker != null) {
			ticker.stop();
			ticker = null;
		}
		Natives.exit();
		liveConfig = null;
	}

	// The single-class API earlier versions offered: each call forwards to the
	// subsystem's class, so games written against it keep working.

	/** Forwards to `Invitations.onReceived`. **/
	public static inline function onInviteReceived(handler:(inviteId:String, senderName:Null<String>) -> Void):Void
		Invitations.onReceived(handler);

	/** Forwards to `Invitations.onAccepted`. **/
	public static inline function onInviteAccepted(handler:(lobbyId:String, connectionKey:Null<String>) -> Void):Void
		Invitations.onAccepted(handler);

	/** Forwards to `Lobbies.create`. **/
	public static inline function createLobby(connectionKey:String, ?onCreated:(lobbyId:Null<String>) -> Void):Void
		Lobbies.create(connectionKey, onCreated);

	/** Forwards to `Lobbies.leave`. **/
	public static inline function leaveLobby(lobbyId:String, ?onLeft:(result:Result) -> Void):Void
		Lobbies.leave(lobbyId, onLeft);

	/** Forwards to `Lobbies.destroy`. **/
	public static inline function destroyLobby(lobbyId:String, ?onDestroyed:(result:Result) -> Void):Void
		Lobbies.destroy(lobbyId, onDestroyed);

	/** Forwards to `Invitations.send`. **/
	public static inline function sendInvite(productUserId:String, lobbyId:String):Void
		Invitations.send(productUserId, lobbyId);

	/** Forwards to `Invitations.reject`. **/
	public static inline function rejectInvite(inviteId:String):Void
		Invitations.reject(inviteId);

	/** Forwards to `Invitations.accept`. **/
	public static inline function acceptInvite(inviteId:String, ?onJoined:(lobbyId:String, connectionKey:Null<String>) -> Void):Void
		Invitations.accept(inviteId, onJoined);

	/** Forwards to `Friends.query`. **/
	public static inline function queryFriends(onFriends:(friends:Null<Array<Friend>>) -> Void):Void
		Friends.query(onFriends);

	/** Forwards to `Friends.show`. **/
	public static inline function showFriends():Void
		Friends.show();

	/** Forwards to `Achievements.unlock`. **/
	public static inline function unlockAchievement(achievementId:String):Void
		Achievements.unlock(achievementId);

	/** Forwards to `Achievements.query`. **/
	public static inline function queryAchievements(onAchievements:(achievements:Null<Array<Achievement>>) -> Void):Void
		Achievements.query(onAchievements);

	/** Forwards to `Commerce.queryOwnership`. **/
	public static inline function queryOwnership(itemIds:Array<String>, onOwned:(owned:Null<Array<String>>) -> Void):Void
		Commerce.queryOwnership(itemIds, onOwned);

	/** Forwards to `Commerce.checkout`. **/
	public static inline function checkout(offerId:String):Void
		Commerce.checkout(offerId);
}
