package tarnwick;

import hl.Bytes;

// The typed API's conversions in Haxe's interpreter, where hl.Bytes is a string.
@:noCompletion
@:allow(tarnwick)
class Convert {
	static function toUtf8(s:Null<String>):Bytes
		return s;

	static function fromUtf8(b:Bytes):Null<String>
		return b;

	static function textOf(v:Dynamic):Null<String>
		return v;

	static function flagOf(v:Dynamic):Null<Bool>
		return v == null ? null : (v : Bool);

	static function pairHandler(handler:(String, Null<String>) -> Void):(Bytes, Bytes) -> Void
		return function(a:Bytes, b:Bytes) handler(a, b);

	static function resultHandler(handler:Result -> Void):Int -> Void
		return function(code:Int) handler(code);
}
