package tarnwick;

/**
	How `Eos.login` signs the player in. Every field may be left out:
	`Eos.login({}, onLogin)` (or `Eos.login(onLogin)`) opens the account
	portal; `Eos.login({type: Developer, id: "localhost:6547", token: "player"})`
	uses the Developer Authentication Tool.
**/
typedef LoginOptions = {
	/** The kind of login; the account portal when left out. **/
	var ?type:LoginType;
	/** Login id; its meaning depends on `type` (the Developer tool's host, a user name). **/
	var ?id:String;
	/** Login token; its meaning depends on `type` (an exchange code, a password). **/
	var ?token:String;
	/** The external credential's kind, read only with `type` = `ExternalAuth`; `Epic` when left out. **/
	var ?externalType:ExternalType;
}
