import hl.Bytes.BytesView;

/**
	The game's end of tests/hl_bridge (whose head comment gives the lines both sides write):
	`call` sends a primitive's call, runs the closures the library calls meanwhile, applies what
	the library wrote into the call's bytes, and returns the answer.
**/
class Bridge {
	// One bridge holding every player, or (startApart) one bridge, a game process, per player.
	static var processes:Array<sys.io.Process> = [];
	static var inputs:Array<String> = [];
	static var inputPos:Array<Int> = [];
	static var apart = false;
	static var chunk = haxe.io.Bytes.alloc(1 << 16);
	// A closure's id is its place here: the same function is always the same closure.
	static var closures:Array<Dynamic> = [];

	/** The player whose library the natives' calls go to; switched by a game playing several. **/
	public static var player = 0;

	/** A native's call (NativeStandIn gives each native this body): sent to `player`'s library. **/
	public static function native(name:String, args:Array<Dynamic>):Dynamic {
		return call(player, name, args);
	}

	/**
		Starts the bridge: `exe hdll players log`. Its stderr (the library's console, its own
		lines) goes to the file `log`: a pipe nobody reads would fill and stop it.
	**/
	public static function start(exe:String, hdll:String, players:Int, log:String):Void {
		open(exe, [hdll, Std.string(players), log]);
	}

	/**
		Starts one bridge per player, each a process of its own with one player: the players are
		separate game processes, as two copies of a game on one machine. `command` is the bridge's
		program, after the program that runs it if any (wine). Player i's stderr goes to `log`
		with ".i" added.
	**/
	public static function startApart(command:Array<String>, hdll:String, players:Int, log:String):Void {
		apart = true;
		for (i in 0...players)
			open(command[0], command.slice(1).concat([hdll, "1", '$log.$i']));
	}

	static function open(exe:String, args:Array<String>) {
		processes.push(new sys.io.Process(exe, args));
		inputs.push("");
		inputPos.push(0);
	}

	/** Ends the bridges and returns the first non-zero exit status among them, else 0. **/
	public static function stop():Int {
		var status = 0;
		// Every bridge told first, and not by the end of its input alone: a bridge started later
		// holds a copy of an earlier one's stdin (Haxe's pipes are inherited), and so, under Wine,
		// does the hub a bridge starts, which lasts until the last copy has gone.
		for (process in processes) {
			process.stdin.writeString("end\n");
			process.stdin.close();
		}
		for (process in processes) {
			var s = process.exitCode();
			process.close();
			if (status == 0)
				status = s;
		}
		return status;
	}

	/** Ends the bridges at once, for a game that fails: none is left waiting for its input. **/
	public static function kill():Void {
		for (process in processes)
			process.kill();
	}

	public static function call(player:Int, name:String, args:Array<Dynamic>):Dynamic {
		var process = apart ? player : 0;
		var line = new StringBuf();
		line.add('call ${apart ? 0 : player} $name');
		for (a in args) {
			line.add(" ");
			line.add(encode(a));
		}
		send(process, line.toString());
		while (true) {
			var l = readLine(process);
			if (StringTools.startsWith(l, "ret "))
				return decode(l.substr(4));
			if (StringTools.startsWith(l, "cb ")) {
				runClosure(process, l);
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

	static function runClosure(process:Int, line:String) {
		var t = line.split(" ");
		var f = closures[Std.parseInt(t[1])];
		var args = [for (i in 2...t.length) decode(t[i])];
		var result:Dynamic;
		try {
			result = Reflect.callMethod(null, f, args);
		} catch (e:Dynamic) {
			send(process, "throw " + haxe.io.Bytes.ofString(Std.string(e)).toHex());
			return;
		}
		// In Haxe's interpreter a Void function gives the value of its last expression (a
		// String, an Array...): what no closure type of the library returns goes as null.
		var bridged = result == null || Std.isOfType(result, Bool) || Std.isOfType(result, Int);
		send(process, "ret " + encode(bridged ? result : null));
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

	static function send(process:Int, line:String) {
		processes[process].stdin.writeString(line + "\n");
	}

	static function readLine(process:Int):String {
		var input = inputs[process];
		var pos = inputPos[process];
		var nl = input.indexOf("\n", pos);
		while (nl < 0) {
			var rest = input.length - pos;
			var n = processes[process].stdout.readBytes(chunk, 0, chunk.length);
			input = input.substr(pos) + chunk.getString(0, n);
			pos = 0;
			nl = input.indexOf("\n", rest);
		}
		inputs[process] = input;
		inputPos[process] = nl + 1;
		return input.substring(pos, nl);
	}
}
