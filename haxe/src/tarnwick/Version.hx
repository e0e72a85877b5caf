package tarnwick;

/**
	The haxelib's version and the rule that says which `tarnwick.hdll` it
	works with. The version is read from this haxelib's `haxelib.json` when
	the game is compiled, the same file the hdll's build takes its version
	from.

	The rule: the haxelib and the hdll must have the same major and minor
	version; the patch version may differ (a patch release changes no native
	and no behaviour a game relies on). `Eos.init` refuses to start on any
	other pair, with one line naming both.
**/
class Version {
	/** This haxelib's version, "major.minor.patch". **/
	public static final haxelib:String = Macros.haxelibVersion();

	/**
		Why this haxelib must not start with an hdll of version `hdll` (null:
		an hdll older than the version check), or null when the two work together.
	**/
	public static function problem(hdll:Null<String>):Null<String> {
		if (hdll == null)
			return 'tarnwick.hdll is older than haxelib tarnwick $haxelib (it reports no version, so 0.1.x); '
				+ 'use the tarnwick.hdll of haxelib $haxelib (haxelib run tarnwick setup)';
		if (!compatible(haxelib, hdll))
			return 'haxelib tarnwick $haxelib and tarnwick.hdll $hdll differ in major or minor version; '
				+ 'use the tarnwick.hdll of haxelib $haxelib (haxelib run tarnwick setup)';
		return null;
	}

	/** Whether versions `a` and `b` ("major.minor.patch") have the same major and minor numbers. **/
	public static function compatible(a:String, b:String):Bool {
		var x = parse(a), y = parse(b);
		return x != null && y != null && x[0] == y[0] && x[1] == y[1];
	}

	// [major, minor, patch], or null when `v` is not three decimal numbers.
	static function parse(v:Null<String>):Null<Array<Int>> {
		if (v == null)
			return null;
		var parts = v.split(".");
		if (parts.length != 3)
			return null;
		var out = [];
		for (p in parts) {
			if (p.length == 0 || p.length > 9)
				return null;
			for (i in 0...p.length)
				if (p.charCodeAt(i) < "0".code || p.charCodeAt(i) > "9".code)
					return null;
			out.push(Std.parseInt(p));
		}
		return out;
	}
}
