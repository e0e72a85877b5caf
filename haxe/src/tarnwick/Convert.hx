package tarnwick;

import hl.Bytes;

/**
	How values cross to and from `tarnwick.hdll`, shared by the typed API's
	classes: strings as NUL-terminated UTF-8, records with untyped fields.
	Internal to the package.
**/
@:noCompletion
@:allow(tarnwick)
class Convert {
	/** A NUL-terminated UTF-8 copy of `s`, or null for null. **/
	static function toUtf8(s:Null<String>):Bytes {
		return s == null ? null : @:privateAccess s.toUtf8();
	}

	/** The string held by NUL-terminated UTF-8 bytes, or null for null. **/
	static function fromUtf8(b:Bytes):Null<String> {
		return b == null ? null : @:privateAccess String.fromUTF8(b);
	}

	// Record fields arrive untyped: an absent field reads as null.
	static function textOf(v:Dynamic):Null<String> {
		if (v == null)
			return null;
		var b:Bytes = v;
		return fromUtf8(b);
	}

	static function flagOf(v:Dynamic):Null<Bool> {
		return v == null ? null : (v : Bool);
	}

	static function pairHandler(handler:(String, Null<String>) -> Void):(Bytes, Bytes) -> Void {
		return function(a:Bytes, b:Bytes) handler(fromUtf8(a), fromUtf8(b));
	}

	static function resultHandler(handler:Result -> Void):Int -> Void {
		return function(code:Int) handler(code);
	}
}
