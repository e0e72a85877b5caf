package tarnwick;

import hl.NativeArray;
import tarnwick.Convert.flagOf;
import tarnwick.Convert.textOf;
import tarnwick.Convert.toUtf8;

/** The player's achievements. Callbacks run inside `Eos.update()`. **/
class Achievements {
	/** Unlocks an achievement. Nothing is reported back. **/
	public static function unlock(achievementId:String):Void {
		Natives.set_achievement(toUtf8(achievementId));
	}

	/**
		Lists the player's achievements. `onAchievements` receives the list, or
		null when the achievements could not be queried (the library's log
		gives the code). Entries the SDK could not copy are left out, so the
		list holds no null.
	**/
	public static function query(onAchievements:(achievements:Null<Array<Achievement>>) -> Void):Void {
		var cb:NativeArray<Dynamic> -> Void = null;
		if (onAchievements != null)
			cb = function(list:NativeArray<Dynamic>) {
				if (list == null) {
					onAchievements(null);
					return;
				}
				var achievements = [];
				for (i in 0...list.length) {
					var o:Dynamic = list[i];
					if (o != null)
						achievements.push(new Achievement(textOf(o.id), flagOf(o.unlock)));
				}
				onAchievements(achievements);
			};
		Natives.query_achievements(cb);
	}
}
