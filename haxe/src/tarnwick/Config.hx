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
}
