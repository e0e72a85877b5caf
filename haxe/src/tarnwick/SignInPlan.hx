package tarnwick;

/**
	The order in which `Eos.signIn` tries to sign the player in, as games
	usually do: the launcher's exchange code when there is one, else a login
	stored by an earlier session (persistent auth), else the account portal.
	Any other configured login type (a Developer or a password login, say) is
	tried alone, as configured.
**/
class SignInPlan {
	/** The login types tried for `config`, in order. **/
	public static function steps(config:Config):Array<LoginType> {
		var type:LoginType = config.loginType;
		if (type == ExchangeCode && config.loginToken != null && config.loginToken != "")
			return [ExchangeCode, PersistentAuth, AccountPortal];
		if (type == ExchangeCode || type == PersistentAuth || type == AccountPortal)
			return [PersistentAuth, AccountPortal];
		return [type];
	}

	/**
		Whether a step that failed with `result` means only "not available
		here" (no stored login, a used or unknown exchange code), so that the
		next step is tried. Any other failure (no connection, the player closed
		the portal) ends the sign-in.
	**/
	public static function tryNext(result:Result):Bool {
		return switch (result) {
			case InvalidCredentials, InvalidAuth, NotFound, InvalidRefreshToken, AuthExpired, ExchangeCodeNotFound: true;
			default: false;
		}
	}
}
