package tarnwick;

/**
	What `Eos.init` needs to start the platform and sign the player in.
	Write it as a structure literal:

	```haxe
	var config:tarnwick.Config = {
		productName: "My Game", productVersion: "1.0",
		productId: "...", sandboxId: "...", deploymentId: "...",
		clientId: "...", clientSecret: "...",
		loginType: AccountPortal,
	};
	```
**/
@:structInit
class Config {
	public var productName:String;
	public var productVersion:String;
	/** EOS product id; a friend counts as online when playing this product. **/
	public var productId:String;
	public var sandboxId:String;
	public var deploymentId:String;
	public var clientId:String;
	public var clientSecret:String;
	/** Auth login id; its meaning depends on `loginType`. **/
	public var loginId:Null<String> = null;
	/** Auth login token; its meaning depends on `loginType`. **/
	public var loginToken:Null<String> = null;
	public var loginType:LoginType = AccountPortal;
	/** Read only with `loginType` = `ExternalAuth`. **/
	public var externalType:ExternalType = Epic;
	/** Whether the EOS overlay is enabled. **/
	public var enableOverlay:Bool = true;
	/**
		Whether `Eos.init` registers `Eos.update` with `haxe.MainLoop` (the
		default), so that every iteration of the main loop (Heaps' frame, or the
		loop Haxe runs once `main` returns) ticks the platform once. False: the
		game calls `Eos.update()` itself once per frame.
	**/
	public var mainLoop:Bool = true;
	/** The launcher's `-epicenv` (e.g. `Prod`); not read by the library. **/
	public var launcherEnv:Null<String> = null;
	/** The launcher's `-epicuserid`: the Epic account it signed in. **/
	public var launcherUserId:Null<String> = null;
	/** The launcher's `-epiclocale` (e.g. `en`). **/
	public var locale:Null<String> = null;

	/** The longest product name or version the SDK accepts, in characters. **/
	public static inline var PRODUCT_TEXT_MAX = 64;

	/**
		Why the SDK would refuse `productName` or `productVersion`, or null
		when both are fine: each must be 1 to 64 characters, all letters (A-Z,
		a-z), digits, spaces or `-_.+:`. `Eos.init` checks this first.
	**/
	public function productProblem():Null<String> {
		var problem = productTextProblem("productName", productName);
		return problem != null ? problem : productTextProblem("productVersion", productVersion);
	}

	static function productTextProblem(field:String, text:Null<String>):Null<String> {
		if (text == null || text.length == 0)
			return '$field is empty';
		var position = 0;
		for (code in new haxe.iterators.StringIteratorUnicode(text)) {
			var allowed = (code >= "a".code && code <= "z".code) || (code >= "A".code && code <= "Z".code)
				|| (code >= "0".code && code <= "9".code) || " -_.+:".indexOf(String.fromCharCode(code)) >= 0;
			if (!allowed)
				return '$field "$text" has a character the SDK refuses: "${String.fromCharCode(code)}" (U+'
					+ StringTools.hex(code, 4) + ') at position $position; allowed are letters, digits, space and -_.+:';
			position++;
		}
		if (text.length > PRODUCT_TEXT_MAX)
			return '$field is ${text.length} characters long, the SDK accepts at most $PRODUCT_TEXT_MAX';
		return null;
	}

	/**
		The configuration the store's launcher gives a game on its command line
		(`Config.fromLauncherArgs(Sys.args(), myConfig)`): a copy of `base`
		(empty product settings when null) that signs in with the launcher's
		exchange code (`-AUTH_PASSWORD=<code>` with `-AUTH_TYPE=exchangecode`)
		and takes `-epicsandboxid`, `-epicdeploymentid`, `-epicenv`,
		`-epicuserid` and `-epiclocale` where given. Arguments may come in any
		order, as `-name=value` or `-name value`; names are matched without
		regard to case, and unknown arguments are ignored. Without an exchange
		code the login fields of `base` stay as they are.
	**/
	public static function fromLauncherArgs(args:Array<String>, ?base:Config):Config {
		var c:Config = base == null ? {
			productName: "", productVersion: "", productId: "", sandboxId: "", deploymentId: "",
			clientId: "", clientSecret: ""
		} : copy(base);
		var values = new Map<String, String>();
		var known = ["auth_login", "auth_password", "auth_type", "epicenv", "epicsandboxid", "epicdeploymentid", "epicuserid",
			"epiclocale"];
		var i = 0;
		while (args != null && i < args.length) {
			var arg = args[i++];
			if (arg == null || arg.length < 2 || arg.charAt(0) != "-")
				continue;
			var eq = arg.indexOf("=");
			var name = (eq < 0 ? arg.substr(1) : arg.substr(1, eq - 1)).toLowerCase();
			if (known.indexOf(name) < 0)
				continue;
			if (eq >= 0) {
				values.set(name, arg.substr(eq + 1));
			} else if (i < args.length && args[i] != null && (args[i].length == 0 || args[i].charAt(0) != "-")) {
				values.set(name, args[i++]);
			}
		}
		var code = values.get("auth_password");
		var type = values.get("auth_type");
		if (code != null && code != "" && (type == null || type.toLowerCase() == "exchangecode")) {
			c.loginType = ExchangeCode;
			c.loginId = null;
			c.loginToken = code;
		}
		if (nonEmpty(values.get("epicsandboxid")))
			c.sandboxId = values.get("epicsandboxid");
		if (nonEmpty(values.get("epicdeploymentid")))
			c.deploymentId = values.get("epicdeploymentid");
		if (nonEmpty(values.get("epicenv")))
			c.launcherEnv = values.get("epicenv");
		if (nonEmpty(values.get("epicuserid")))
			c.launcherUserId = values.get("epicuserid");
		if (nonEmpty(values.get("epiclocale")))
			c.locale = values.get("epiclocale");
		return c;
	}

	static function nonEmpty(s:Null<String>):Bool {
		return s != null && s != "";
	}

	static function copy(b:Config):Config {
		return {
			productName: b.productName, productVersion: b.productVersion, productId: b.productId, sandboxId: b.sandboxId,
			deploymentId: b.deploymentId, clientId: b.clientId, clientSecret: b.clientSecret, loginId: b.loginId,
			loginToken: b.loginToken, loginType: b.loginType, externalType: b.externalType, enableOverlay: b.enableOverlay,
			mainLoop: b.mainLoop,
			launcherEnv: b.launcherEnv, launcherUserId: b.launcherUserId, locale: b.locale
		};
	}
}
