package tarnwick;

/** Who may find and join a lobby. **/
enum abstract LobbyPermission(Int) from Int to Int {
	/** Found by any search while not full. **/
	var PublicAdvertised = 0;
	/** Seen by players who can see a member's presence. **/
	var JoinViaPresence = 1;
	/** Joined only through an invitation. **/
	var InviteOnly = 2;
}

/** A lobby as a search finds it. **/
class LobbyInfo {
	public final id:String;
	/** The owner's product user id; null when the SDK did not say. **/
	public final owner:Null<String>;
	public final members:Int;
	public final maxMembers:Int;
	public final permission:LobbyPermission;
	/** Its public attributes. **/
	public final attributes:Array<LobbyAttribute>;

	public function new(id:String, owner:Null<String>, members:Int, maxMembers:Int, permission:LobbyPermission,
			attributes:Array<LobbyAttribute>) {
		this.id = id;
		this.owner = owner;
		this.members = members;
		this.maxMembers = maxMembers;
		this.permission = permission;
		this.attributes = attributes;
	}

	/** The attribute of that key, or null. **/
	public function attribute(key:String):Null<LobbyAttribute> {
		for (a in attributes)
			if (a.key == key)
				return a;
		return null;
	}

	public function toString():String {
		return 'LobbyInfo($id, owner=$owner, $members/$maxMembers)';
	}
}

/** One member of a lobby the player is in. **/
class LobbyMember {
	public final productId:String;
	/** The display name, when the SDK knows it. **/
	public final name:Null<String>;
	public final isOwner:Bool;
	public final attributes:Array<LobbyAttribute>;

	public function new(productId:String, name:Null<String>, isOwner:Bool, attributes:Array<LobbyAttribute>) {
		this.productId = productId;
		this.name = name;
		this.isOwner = isOwner;
		this.attributes = attributes;
	}

	public function toString():String {
		return 'LobbyMember($name, productId=$productId${isOwner ? ", owner" : ""})';
	}
}

/** What happened to a member, as `Lobbies.onMemberStatus` reports it. **/
enum abstract MemberStatus(Int) from Int to Int {
	var Joined = 0;
	var Left = 1;
	var Disconnected = 2;
	var Kicked = 3;
	/** The member became the owner (after a promotion or a host migration). **/
	var Promoted = 4;
	/** The lobby was closed. **/
	var Closed = 5;
}

/** The answer to a join: the lobby and its host's connection key, or why not. **/
enum JoinResult {
	/** In the lobby; `connectionKey` is null when the lobby publishes none. **/
	Joined(lobbyId:String, connectionKey:Null<String>);
	Failed(result:Result);
}

/** The options of `Lobbies.host`. **/
typedef HostOptions = {
	/** The key joiners reach the host with, published as `connection_key`. **/
	var connectionKey:String;
	var ?permission:LobbyPermission;
	/** 1 to 64; 10 when left out. **/
	var ?maxMembers:Int;
	var ?bucketId:String;
	/** Shown in the player's presence (true when left out). **/
	var ?presence:Bool;
	var ?invitesAllowed:Bool;
	var ?joinById:Bool;
	var ?hostMigration:Bool;
	var ?attributes:Array<LobbyAttribute>;
}

/** How a search criterion compares (the EOS comparison operators). **/
enum abstract Comparison(Int) from Int to Int {
	var Equal = 0;
	var NotEqual = 1;
	var GreaterThan = 2;
	var GreaterThanOrEqual = 3;
	var LessThan = 4;
	var LessThanOrEqual = 5;
	var Distance = 6;
	var AnyOf = 7;
	var NotAnyOf = 8;
	var OneOf = 9;
	var NotOneOf = 10;
	var Contains = 11;
}

typedef SearchCriterion = {
	var attribute:LobbyAttribute;
	var comparison:Comparison;
}
