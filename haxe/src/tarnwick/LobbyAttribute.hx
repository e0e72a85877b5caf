package tarnwick;

/** A lobby or member attribute's value: the four kinds EOS stores. **/
enum AttributeValue {
	BoolValue(value:Bool);
	/** A 64-bit integer, kept as its decimal text so that no digit is lost. **/
	IntValue(decimal:String);
	FloatValue(value:Float);
	StringValue(value:String);
}

/** One attribute of a lobby or of a member. Private ones are seen only by the player who set them. **/
class LobbyAttribute {
	public final key:String;
	public final value:AttributeValue;
	public final isPublic:Bool;

	public function new(key:String, value:AttributeValue, isPublic = true) {
		this.key = key;
		this.value = value;
		this.isPublic = isPublic;
	}

	/** The kind the library takes: 0 bool, 1 int64, 2 double, 3 string, plus 4 when private. **/
	public function kind():Int {
		var k = switch (value) {
			case BoolValue(_): 0;
			case IntValue(_): 1;
			case FloatValue(_): 2;
			case StringValue(_): 3;
		}
		return isPublic ? k : k + 4;
	}

	/** The value as the library takes it: text. **/
	public function text():String {
		return switch (value) {
			case BoolValue(b): b ? "true" : "false";
			case IntValue(d): d;
			case FloatValue(f): Std.string(f);
			case StringValue(s): s;
		}
	}

	@:allow(tarnwick)
	static function fromRecord(o:Dynamic):Null<LobbyAttribute> {
		if (o == null)
			return null;
		var key = Convert.textOf(o.key);
		var text = Convert.textOf(o.value);
		var kind:Int = o.kind;
		var value = switch (kind) {
			case 0: BoolValue(text == "true");
			case 1: IntValue(text);
			case 2: FloatValue(Std.parseFloat(text));
			default: StringValue(text);
		}
		return new LobbyAttribute(key, value, o.isPublic == true);
	}

	@:allow(tarnwick)
	static function listOf(list:hl.NativeArray<Dynamic>):Array<LobbyAttribute> {
		var out = [];
		if (list != null)
			for (i in 0...list.length) {
				var a = fromRecord(list[i]);
				if (a != null)
					out.push(a);
			}
		return out;
	}

	public function toString():String {
		return 'LobbyAttribute($key=${text()}${isPublic ? "" : ", private"})';
	}
}
