package tarnwick;

/** The player's login status (`EOS_ELoginStatus`), as `Eos.onLoginStatus` reports it. **/
enum abstract LoginStatus(Int) from Int to Int {
	/** Signed out: the session was lost (it expired, or the Epic account signed out elsewhere). **/
	var NotLoggedIn = 0;
	var UsingLocalProfile = 1;
	/** Signed in to the Epic account and to the game services. **/
	var LoggedIn = 2;
}
