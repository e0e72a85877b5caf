import hl.Bytes.BytesView;

/**
	The game's end of tests/hl_bridge (whose head comment gives the lines both sides write):
	`call` sends a primitive's call, runs the closures the library calls meanwhile, applies what
	the library wrote into the call's bytes, and returns the answer.
**/
class Bridge {
	static var process:sys.io.Process;
	static var input = "";
	static var inputPos = 0;
	static var chunk = haxe.io.Bytes.alloc(1 << 16);
	// A closure's id is its place here: the same function is always the same closure.
	static var closures:Array<Dynamic> = [];

	/**
		Starts the bridge: `exe hdll players log`. Its stderr (the library's console, its own
		lines) goes to the file `log`: a pipe nobody reads would fill and stop it.
	**/
	public static function start(exe:String, hdll:String, players:Int, log:String):Void {
		process = new sys.io.Process(exe, [hdll, Std.string(players), log]);
	}

	/** Closes the pipe and returns the bridge's exit status. **/
	public static function stop():Int {
		process.stdin.close();
		var status = process.exitCode();
		process.close();
		return status;
	}

	public static function call(player:Int, name:String, args:Array<Dynamic>):Dynamic {
		var line = new StringBuf();
		line.add('call $player $name');
		for (a in args) {
			line.add(" ");
			line.add(encode(a));
		}
		send(line.toString());
		while (true) {
			var l = readLine();
			if (StringTools.startsWith(l, "ret "))
				return decode(l.substr(4));
			if (StringTools.startsWith(l, "cb ")) {
				runClosure(l);
			} else if (StringTools.startsWith(l, "set ")) {
				var t = l.split(" ");
				var b:BytesView = args[Std.parseInt(t[1])];
				var patch = haxe.io.Bytes.ofHex(t[3]);
				b.data.blit(b.pos + Std.parseInt(t[2]), patch, 0, patch.length);
			} else if (StringTools.startsWith(l, "raise ")) {
				throw new haxe.Exception(haxe.io.Bytes.ofHex(l.substr(6)).toString());
			} else {
				throw new haxe.Exception('$name: the bridge said "$l"');
			}
		}
	}

	static function runClosure(line:String) {
		var t = line.split(" ");
		var f = closures[Std.parseInt(t[1])];
		var args = [for (i in 2...t.length) decode(t[i])];
		var result:Dynamic;
		try {
			result = Reflect.callMethod(null, f, args);
		} catch (e:Dynamic) {
			send("throw " + haxe.io.Bytes.ofString(Std.string(e)).toHex());
			return;
		}
		send("ret " + encode(result));
	}

	static function encode(v:Dynamic):String {
		if (v == null)
			return "-";
		if (Std.isOfType(v, Bool))
			return v ? "b1" : "b0";
		if (Std.isOfType(v, Int))
			return "i" + v;
		if (Std.isOfType(v, BytesView)) {
			var b:BytesView = v;
			return "x" + b.data.sub(b.pos, b.data.length - b.pos).toHex();
		}
		if (Reflect.isFunction(v)) {
			var id = closures.indexOf(v);
			if (id < 0) {
				id = closures.length;
				closures.push(v);
			}
			return "f" + id;
		}
		if (Std.isOfType(v, tarnwick.InitConfig)) {
			var c:tarnwick.InitConfig = v;
			var fields:Array<Dynamic> = [
				c.productName, c.productVersion, c.eosProductId, c.spare, c.sandboxId, c.deploymentId, c.clientId, c.clientSecret,
				c.loginId, c.loginToken, c.loginType, c.externalType, c.enableOverlay
			];
			return "o" + fields.map(encode).join(",");
		}
		throw new haxe.Exception('not bridged: $v');
	}

	static function decode(v:String):Dynamic {
		switch (v.charAt(0)) {
			case "i":
				return Std.parseInt(v.substr(1));
			case "b":
				return v == "b1";
			case "x":
				// The library's text, NUL-terminated as the VM's copies are.
				var text = haxe.io.Bytes.ofHex(v.substr(1));
				var b = haxe.io.Bytes.alloc(text.length + 1);
				b.blit(0, text, 0, text.length);
				b.set(text.length, 0);
				return new BytesView(b, 0);
			default:
				return null;
		}
	}

	static function send(line:String) {
		process.stdin.writeString(line + "\n");
	}

	static function readLine():String {
		var nl = input.indexOf("\n", inputPos);
		while (nl < 0) {
			var rest = input.length - inputPos;
			var n = process.stdout.readBytes(chunk, 0, chunk.length);
			input = input.substr(inputPos) + chunk.getString(0, n);
			inputPos = 0;
			nl = input.indexOf("\n", rest);
		}
		var line = input.substring(inputPos, nl);
		inputPos = nl + 1;
		return line;
	}
}
