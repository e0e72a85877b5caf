#if macro
import haxe.macro.Context;
import haxe.macro.Expr;
#end

/**
	Gives every native of the typed API a body in Haxe, for a game run in Haxe's interpreter:
	each function of package `tarnwick` declared `@:hlNative(lib, name)` becomes a call of
	`<target>(name, [its arguments])`. The fixtures apply it to the whole package,
	`--macro addGlobalMetadata("tarnwick", "@:build(NativeStandIn.to('<target>'))")`, so that a
	native needs no line of its own here wherever it is declared.
**/
class NativeStandIn {
	#if macro
	public static function to(target:String):Null<Array<Field>> {
		var fields = Context.getBuildFields();
		var changed = false;
		for (f in fields) {
			var name = nativeName(f);
			if (name == null)
				continue;
			switch f.kind {
				case FFun(fn):
					var args = [for (a in fn.args) macro $i{a.name}];
					var call = macro $p{target.split(".")}($v{name}, [$a{args}]);
					fn.expr = switch fn.ret {
						case TPath({name: "Void"}): macro $call;
						default: macro return $call;
					};
					changed = true;
				default:
			}
		}
		return changed ? fields : null;
	}

	static function nativeName(f:Field):Null<String> {
		for (m in f.meta)
			if (m.name == ":hlNative" && m.params.length == 2)
				switch m.params[1].expr {
					case EConst(CString(name, _)):
						return name;
					default:
				}
		return null;
	}
	#end
}
