package hl;

// HashLink's native array, so that the typed API compiles; the bridge takes no arrays.
abstract NativeArray<T>(Array<T>) from Array<T> to Array<T> {
	public var length(get, never):Int;

	public inline function new(length:Int) {
		this = [];
		this.resize(length);
	}

	inline function get_length()
		return this.length;

	@:arrayAccess inline function get(i:Int):T
		return this[i];

	@:arrayAccess inline function set(i:Int, v:T):T
		return this[i] = v;
}
