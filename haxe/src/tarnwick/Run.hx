package tarnwick;

import haxe.io.Path;
import sys.FileSystem;
import sys.io.File;

/**
	`haxelib run tarnwick <command>`: puts what tarnwick.hdll needs next to a
	game, and says what is missing.

	  setup [GAME_DIR] [--hl] [--platform=linux-x64|windows-x64]
	      copies this haxelib's tarnwick.hdll into GAME_DIR (default: the
	      current folder; --hl: the folder of the `hl` binary on PATH), and the
	      EOS SDK's library from EOS_SDK_DIR when it is set, then checks.
	  doctor [GAME_DIR] [--hl] [--platform=...]
	      prints what it finds there, changes nothing.

	Both exit with 1 when something the hdll needs is missing, naming each file.
	haxelib runs this with the haxelib's folder as the current one and the
	caller's folder as the last argument.
**/
class Run {
	static var libDir:String;
	static var callerDir:String;

	static function main() {
		var args = Sys.args().copy();
		libDir = Path.addTrailingSlash(Sys.getCwd());
		callerDir = libDir;
		if (Sys.getEnv("HAXELIB_RUN") == "1" && args.length > 0)
			callerDir = Path.addTrailingSlash(args.pop());
		var command = args.shift();
		var dir:Null<String> = null;
		var nextToHl = false;
		var platform = hostPlatform();
		for (a in args) {
			if (a == "--hl")
				nextToHl = true;
			else if (StringTools.startsWith(a, "--platform="))
				platform = a.substr("--platform=".length);
			else if (dir == null && !StringTools.startsWith(a, "-"))
				dir = a;
			else
				usage('unknown argument "$a"');
		}
		if (command != "setup" && command != "doctor")
			usage(command == null ? "no command" : 'unknown command "$command"');
		var target = nextToHl ? hlFolder() : absolute(dir == null ? "." : dir);
		if (target == null) {
			Sys.println("tarnwick: no hl binary on PATH; give the game's folder instead of --hl");
			Sys.exit(1);
		}
		var files = Platform.of(platform);
		if (files == null)
			usage('unknown platform "$platform" (linux-x64 or windows-x64)');
		Sys.println('tarnwick ${haxelibVersion()} ($platform): ${command == "setup" ? "setting up" : "looking at"} $target');
		if (command == "setup" && !setup(files, target))
			Sys.exit(1);
		Sys.exit(doctor(files, target) ? 0 : 1);
	}

	static function usage(problem:String) {
		Sys.println('tarnwick: $problem');
		Sys.println("usage: haxelib run tarnwick setup|doctor [GAME_DIR] [--hl] [--platform=linux-x64|windows-x64]");
		Sys.exit(2);
	}

	// Copies the hdll, and the SDK's library when EOS_SDK_DIR is given; false
	// when the hdll could not be copied.
	static function setup(files:Platform, target:String):Bool {
		var bundled = Path.join([libDir, "hdll", files.name, "tarnwick.hdll"]);
		if (!FileSystem.exists(bundled)) {
			Sys.println('  this haxelib has no tarnwick.hdll for ${files.name} ($bundled is missing)');
			return false;
		}
		if (!FileSystem.exists(target))
			FileSystem.createDirectory(target);
		copy(bundled, Path.join([target, "tarnwick.hdll"]));
		var sdk = Sys.getEnv("EOS_SDK_DIR");
		if (sdk != null && sdk != "") {
			var found = findIn(absolute(sdk), files.sdkFolders, files.eosLibrary);
			if (found == null)
				Sys.println('  EOS_SDK_DIR is $sdk, but ${files.eosLibrary} is not in its ' + files.sdkFolders.join(" or "));
			else
				copy(found, Path.join([target, files.eosLibrary]));
		}
		return true;
	}

	static function copy(from:String, to:String) {
		File.copy(from, to);
		Sys.println('  copied $from -> $to');
	}

	// Prints what the hdll needs and where each is; true when nothing is missing.
	static function doctor(files:Platform, target:String):Bool {
		var missing = [];
		var hdll = Path.join([target, "tarnwick.hdll"]);
		var bundled = Path.join([libDir, "hdll", files.name, "tarnwick.hdll"]);
		if (!FileSystem.exists(hdll)) {
			missing.push('tarnwick.hdll, the library itself: run "haxelib run tarnwick setup" for this folder');
		} else if (FileSystem.exists(bundled) && File.getBytes(hdll).compare(File.getBytes(bundled)) != 0) {
			Sys.println('  tarnwick.hdll: $hdll is not the one of this haxelib (${haxelibVersion()}): '
				+ 'Eos.init refuses an hdll of another minor version; "haxelib run tarnwick setup" replaces it');
		} else {
			Sys.println('  tarnwick.hdll: $hdll');
		}
		// The VM loads tarnwick64.hdll in preference to tarnwick.hdll.
		if (FileSystem.exists(Path.join([target, "tarnwick64.hdll"])))
			Sys.println('  warning: ${Path.join([target, "tarnwick64.hdll"])} is there too, and the VM loads it first: remove it');
		for (need in files.needs) {
			var found = null;
			for (d in need.where(target))
				if (d != null && FileSystem.exists(Path.join([d, need.file]))) {
					found = Path.join([d, need.file]);
					break;
				}
			if (found != null)
				Sys.println('  ${need.file}: $found');
			else
				missing.push('${need.file}, ${need.what}: ${need.remedy}');
		}
		for (m in missing)
			Sys.println('  missing: $m');
		Sys.println(missing.length == 0 ? "  everything tarnwick.hdll needs is there" : '  ${missing.length} missing');
		return missing.length == 0;
	}

	static function findIn(root:String, folders:Array<String>, file:String):Null<String> {
		for (f in folders) {
			var p = Path.join([root, f, file]);
			if (FileSystem.exists(p))
				return p;
		}
		return null;
	}

	static function absolute(p:String):String {
		return Path.normalize(Path.isAbsolute(p) ? p : Path.join([callerDir, p]));
	}

	// The folder of the `hl` binary found on PATH, or null.
	static function hlFolder():Null<String> {
		var exe = Sys.systemName() == "Windows" ? "hl.exe" : "hl";
		for (d in pathFolders("PATH"))
			if (FileSystem.exists(Path.join([d, exe])))
				return Path.normalize(d);
		return null;
	}

	@:allow(tarnwick.Platform)
	static function pathFolders(variable:String):Array<String> {
		var v = Sys.getEnv(variable);
		if (v == null || v == "")
			return [];
		return v.split(Sys.systemName() == "Windows" ? ";" : ":").filter(d -> d != "");
	}

	static function hostPlatform():String {
		return Sys.systemName() == "Windows" ? "windows-x64" : "linux-x64";
	}

	static function haxelibVersion():String {
		return haxe.Json.parse(File.getContent(Path.join([libDir, "haxelib.json"]))).version;
	}

	@:allow(tarnwick.Platform)
	static function systemFolders(target:String):Array<String> {
		var hl = hlFolder();
		return [target].concat(pathFolders("LD_LIBRARY_PATH"))
			.concat(hl == null ? [] : [hl, Path.join([hl, "..", "lib"])])
			.concat(["/usr/local/lib", "/usr/lib", "/usr/lib/x86_64-linux-gnu"]);
	}
}

typedef Need = {
	file:String,
	what:String,
	remedy:String,
	where:String->Array<String>
}

/** What the hdll of one platform needs beside it, and where the loader looks. **/
class Platform {
	public var name:String;
	public var eosLibrary:String;
	public var sdkFolders = ["SDK/Bin", "Bin", "SDK/Lib", "Lib"];
	public var needs:Array<Need>;

	function new() {}

	public static function of(name:String):Null<Platform> {
		var p = new Platform();
		p.name = name;
		switch name {
			case "linux-x64":
				p.eosLibrary = "libEOSSDK-Linux-Shipping.so";
				p.needs = [
					{
						file: p.eosLibrary,
						what: "the EOS SDK's library",
						remedy: 'copy it from the SDK\'s SDK/Bin/ folder into this folder, or set EOS_SDK_DIR to the SDK\'s folder and run setup again',
						where: target -> Run.systemFolders(target)
					},
					{
						file: "libhl.so",
						what: "HashLink's runtime library",
						remedy: "install HashLink (make install puts it in /usr/local/lib), or copy it next to the game",
						where: target -> Run.systemFolders(target)
					}
				];
			case "windows-x64":
				p.eosLibrary = "EOSSDK-Win64-Shipping.dll";
				p.needs = [
					{
						file: p.eosLibrary,
						what: "the EOS SDK's library",
						remedy: 'copy it from the SDK\'s SDK\\Bin\\ folder into this folder, or set EOS_SDK_DIR to the SDK\'s folder and run setup again',
						where: target -> [target]
					},
					{
						file: "libhl.dll",
						what: "HashLink's runtime library",
						remedy: "copy it from HashLink's folder (beside hl.exe) into this folder",
						where: target -> [target]
					}
				];
			default:
				return null;
		}
		return p;
	}
}
