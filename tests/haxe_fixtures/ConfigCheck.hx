// Run with `haxe --interp`: the product name and version checks of
// tarnwick.Config, which Eos.init makes before the SDK sees them.
import tarnwick.Config;

class ConfigCheck {
	static var failures = 0;

	static function config(name:String, version:String):Config {
		return {
			productName: name, productVersion: version,
			productId: "p", sandboxId: "s", deploymentId: "d",
			clientId: "c", clientSecret: "x",
		};
	}

	static function expect(name:String, version:String, problem:Null<String>) {
		var got = config(name, version).productProblem();
		var ok = problem == null ? got == null : got != null && got.indexOf(problem) >= 0;
		if (!ok) {
			Sys.println('name "$name", version "$version": expected ${problem == null ? "no problem" : problem}, got $got');
			failures++;
		}
	}

	static function main() {
		expect("My Game", "1.0", null);
		expect("Game-X_2.0+build:7", "2024.1 beta", null);
		expect("My Game!", "1.0", 'productName "My Game!" has a character the SDK refuses: "!" (U+0021) at position 7');
		expect("Caf\u00e9", "1.0", '"\u00e9" (U+00E9) at position 3');
		expect("G\u{1F600}me", "1.0", '"\u{1F600}" (U+1F600) at position 1');
		expect("Game", "1/2", 'productVersion "1/2" has a character the SDK refuses: "/" (U+002F) at position 1');
		expect("", "1.0", "productName is empty");
		expect("Game", null, "productVersion is empty");
		expect(StringTools.lpad("", "a", 64), "1", null);
		expect(StringTools.lpad("", "a", 65), "1", "productName is 65 characters long, the SDK accepts at most 64");
		Sys.exit(failures == 0 ? 0 : 1);
	}
}
