import hl.Bytes;
import hl.NativeArray;

// tarnwick.hdll as the interpreter's tests want it (NativeStandIn gives every native the body
// `FakeNatives.native(name, args)`): each native records its call, or throws as the VM's stub
// does when its name is in `missing` (an older hdll); those below answer from the fields.
@:keep
class FakeNatives {
	public static var calls:Array<String> = [];
	public static var missing:Array<String> = [];
	public static var version:Null<String> = null; // null: the native is missing
	public static var productUserIdMissing = false;
	public static var productUserId:Null<String> = null;
	public static var initResult = true;
	public static var onUpdate:Null<Void->Void> = null; // runs inside update, as a callback would
	public static var friends:NativeArray<Dynamic> = null;

	public static function native(name:String, args:Array<Dynamic>):Dynamic {
		var answer = Reflect.field(FakeNatives, name);
		if (Reflect.isFunction(answer))
			return Reflect.callMethod(FakeNatives, answer, args);
		record(name);
		return null;
	}

	static function record(name:String) {
		if (missing.indexOf(name) >= 0)
			throw "Primitive or library is missing";
		calls.push(name);
	}

	static function init(config:Dynamic, onLogin:Dynamic):Bool {
		record("init");
		return initResult;
	}

	static function update():Void {
		record("update");
		if (onUpdate != null)
			onUpdate();
	}

	static function query_friends(onFriends:NativeArray<Dynamic>->Void):Void {
		record("query_friends");
		onFriends(friends);
	}

	static function login(loginType:Int, loginId:Bytes, loginToken:Bytes, externalType:Int, onLogin:Dynamic):Void
		calls.push('login $loginType $loginId $loginToken $externalType');

	static function library_version():Bytes {
		if (version == null)
			throw "Primitive or library is missing";
		return version;
	}

	static function get_product_user_id():Bytes {
		calls.push("get_product_user_id");
		if (productUserIdMissing)
			throw "Primitive or library is missing";
		return productUserId;
	}
}
