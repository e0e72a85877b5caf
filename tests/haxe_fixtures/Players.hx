import tarnwick.P2P;
import tarnwick.Transport;

/**
	Several players of one game driven from one Haxe program: each has its own library behind the
	bridge (`Bridge.player`), and the transports' statics, which belong to a game, are swapped in
	before a player runs.
**/
@:access(tarnwick.Transport)
class Players {
	static var games:Array<Dynamic> = [];

	public static function play(player:Int) {
		if (player == Bridge.player && games[player] != null)
			return;
		games[Bridge.player] = {
			transports: Transport.transports,
			buffer: Transport.buffer,
			from: Transport.from,
			onPacket: Transport.onPacket,
			hooked: Transport.hooked
		};
		var g = games[player];
		Transport.transports = g == null ? [] : g.transports;
		Transport.buffer = g == null ? new hl.Bytes(P2P.MAX_PACKET) : g.buffer;
		Transport.from = g == null ? new hl.Bytes(P2P.FROM_SIZE) : g.from;
		Transport.onPacket = g == null ? null : g.onPacket;
		Transport.hooked = g == null ? false : g.hooked;
		Bridge.player = player;
	}
}
