package tarnwick;

import hl.Bytes;

// The typed API's conversions in Haxe's interpreter, over the bridge's hl.Bytes.
@:noCompletion
@:allow(tarnwick)
class Convert {
	static function toUtf8(s:Null<String>):Bytes {
		if (s == null)
			return null;
		var text = haxe.io.Bytes.ofString(s);
		var b = new Bytes(text.length + 1);
		b.data.blit(0, text, 0, text.length);
		b.data.set(text.length, 0);
		return b;
	}

	static function fromUtf8(b:Bytes):Null<String> {
		if (b == null)
			return null;
		var n = 0;
		while (b.pos + n < b.data.length && b[n] != 0)
			n++;
		return b.data.getString(b.pos, n);
	}

	static function textOf(v:Dynamic):Null<String> {
		return v == null ? null : fromUtf8(v);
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
