package tarnwick;

import hl.Bytes;
import hl.NativeArray;
import tarnwick.Convert.fromUtf8;
import tarnwick.Convert.toUtf8;

/** What the player owns, and the store's checkout. Callbacks run inside `Eos.update()`. **/
class Commerce {
	/**
		Asks which of the given catalogue item ids the player owns. `onOwned`
		receives the owned ids (empty when none), or null when the query
		failed. Null ids in `itemIds` are left out.
	**/
	public static function queryOwnership(itemIds:Array<String>, onOwned:(owned:Null<Array<String>>) -> Void):Void {
		var ids = itemIds == null ? [] : [for (id in itemIds) if (id != null) id];
		var native = new NativeArray<Bytes>(ids.length);
		for (i in 0...ids.length)
			native[i] = toUtf8(ids[i]);
		var cb:NativeArray<Bytes> -> Void = null;
		if (onOwned != null)
			cb = function(owned:NativeArray<Bytes>) {
				if (owned == null) {
					onOwned(null);
					return;
				}
				var result = [];
				for (i in 0...owned.length) {
					var id = fromUtf8(owned[i]);
					if (id != null)
						result.push(id);
				}
				onOwned(result);
			};
		Natives.query_ownership(native, cb);
	}

	/** Opens the store checkout for an offer. Nothing is reported back. **/
	public static function checkout(offerId:String):Void {
		Natives.store_checkout(toUtf8(offerId));
	}
}
