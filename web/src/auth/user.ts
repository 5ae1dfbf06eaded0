// The signed-in user as the interface holds it, and the stand-in for a signed-out desktop.

export interface AuthUser {
  email: string;
  wosEmail: string;
  wosId: string;
  wosFirstName: string;
  wosLastName: string;
  wosProfilePictureUrl: string;
}

export const STUB_USER: AuthUser = Object.freeze({
  email: "local-user@tessel.invalid",
  wosEmail: "local-user@tessel.invalid",
  wosId: "123",
  wosFirstName: "Test",
  wosLastName: "Test",
  wosProfilePictureUrl: "",
});

interface Profile {
  email?: string;
  publicID?: string;
  wosFirstName?: string;
  wosLastName?: string;
  wosProfilePictureUrl?: string;
}

export function userFromProfile(profile: Profile): AuthUser {
  return {
    email: profile.email ?? "",
    wosEmail: profile.email ?? "",
    wosId: profile.publicID ?? "",
    wosFirstName: profile.wosFirstName ?? "",
    wosLastName: profile.wosLastName ?? "",
    wosProfilePictureUrl: profile.wosProfilePictureUrl ?? "",
  };
}
