package tarnwick;

#if macro
import haxe.io.Path;
import haxe.macro.Compiler;
import haxe.macro.Context;
import haxe.macro.Expr;
#end

/** What the haxelib works out when the game is compiled. Internal. **/
@:noCompletion
class Macros {
	/** This haxelib's version, read from its `haxelib.json`. **/
	public static macro function haxelibVersion():Expr {
		// This file is src/tarnwick/Macros.hx of the haxelib.
		var here = sys.FileSystem.absolutePath(Context.getPosInfos(Context.currentPos()).file);
		var file = Path.join([Path.directory(Path.directory(Path.directory(here))), "haxelib.json"]);
		var version:String = haxe.Json.parse(sys.io.File.getContent(file)).version;
		return macro $v{version};
	}

	#if macro
	/**
		For HL/C (`-hl out/main.c`), declares the optional natives of
		`Natives` as ordinary ones: the generated C calls `<lib>_<name>`, and
		Haxe 4.2.5 would name them `?tarnwick_<name>`, which is no C name. An
		HL/C game links the hdll's functions directly, so nothing there can be
		optional anyway.
	**/
	public static function natives():Null<Array<Field>> {
		if (!StringTools.endsWith(Compiler.getOutput(), ".c"))
			return null;
		var fields = Context.getBuildFields();
		for (f in fields)
			for (m in f.meta)
				if (m.name == ":hlNative" && m.params.length > 0)
					switch m.params[0].expr {
						case EConst(CString(lib, _)) if (StringTools.startsWith(lib, "?")):
							m.params[0] = macro $v{lib.substr(1)};
						default:
					}
		return fields;
	}
	#end
}
