package hl;

/** Where an `hl.Bytes` points: a place in a block of bytes. **/
class BytesView {
	public var data:haxe.io.Bytes;
	public var pos:Int;

	public function new(data:haxe.io.Bytes, pos:Int) {
		this.data = data;
		this.pos = pos;
	}
}

/**
	HashLink's bytes for a game run in Haxe's interpreter against tests/hl_bridge: a pointer into
	a `haxe.io.Bytes`, with the operations the typed API uses.
**/
@:forward(data, pos)
abstract Bytes(BytesView) from BytesView to BytesView {
	public inline function new(size:Int) {
		this = new BytesView(haxe.io.Bytes.alloc(size), 0);
	}

	@:from static inline function ofData(data:haxe.io.BytesData):Bytes {
		return new BytesView(data, 0);
	}

	public inline function offset(delta:Int):Bytes {
		return new BytesView(this.data, this.pos + delta);
	}

	@:arrayAccess inline function get(i:Int):Int {
		return this.data.get(this.pos + i);
	}

	@:arrayAccess inline function set(i:Int, v:Int):Int {
		this.data.set(this.pos + i, v);
		return v;
	}

	public inline function getI32(pos:Int):Int {
		return this.data.getInt32(this.pos + pos);
	}

	public inline function getF64(pos:Int):Float {
		return this.data.getDouble(this.pos + pos);
	}

	public inline function blit(pos:Int, src:Bytes, srcPos:Int, len:Int):Void {
		this.data.blit(this.pos + pos, src.data, src.pos + srcPos, len);
	}

	public function compare(pos:Int, other:Bytes, otherPos:Int, len:Int):Int {
		for (i in 0...len) {
			var d = this.data.get(this.pos + pos + i) - other.data.get(other.pos + otherPos + i);
			if (d != 0)
				return d;
		}
		return 0;
	}
}
