package tarnwick;

import hl.NativeArray;
import tarnwick.Convert.flagOf;
import tarnwick.Convert.textOf;

/** The player's friends and the overlay's friends view. Callbacks run inside `Eos.update()`. **/
class Friends {
	/**
		Lists the player's friends. `onFriends` receives the list, or null when
		the friend list could not be queried. Entries the library could not
		read at all (an invalid friend id) are left out, so the list holds no
		null; a friend's text field is null when its own query failed, and
		`online` false when its presence is unknown.
	**/
	public static function query(onFriends:(friends:Null<Array<Friend>>) -> Void):Void {
		var cb:NativeArray<Dynamic> -> Void = null;
		if (onFriends != null)
			cb = function(list:NativeArray<Dynamic>) {
				if (list == null) {
					onFriends(null);
					return;
				}
				var friends = [];
				for (i in 0...list.length) {
					var o:Dynamic = list[i];
					if (o != null)
						friends.push(new Friend(textOf(o.epicId), textOf(o.name), flagOf(o.online) == true, textOf(o.productId)));
				}
				onFriends(friends);
			};
		Natives.query_friends(cb);
	}

	/** Opens the friends view of the EOS overlay. **/
	public static inline function show():Void {
		Natives.show_friends();
	}
}
