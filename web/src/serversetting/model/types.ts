/** What the shell says about the server: the one this run uses and the one the next start will use. */
export interface ServerAddressInfo {
  /** The address the next start uses (the choice, else the default). */
  serviceUrl: string;
  defaultServiceUrl: string;
  isDefault: boolean;
  /** The address this run talks to. */
  activeServiceUrl: string;
  /** The choice differs from what this run uses: it counts from the next start. */
  restartNeeded: boolean;
}

export interface ServerAddressApi {
  get(): Promise<ServerAddressInfo>;
  /** null goes back to the default. Rejects with the shell's text. */
  set(url: string | null): Promise<ServerAddressInfo>;
  /** Ends the session with the server this run uses, if there is one (true then): its token is of no use to another. */
  signOut(): Promise<boolean>;
}
