import { avatarSource } from "../../images/policy";
import { type Access, type InvitedUser, nameOf } from "../model/sharingRules";

export function InvitedUserRow({ user, disabled, onChange }: { user: InvitedUser; disabled: boolean; onChange(choice: Access | "remove"): void }) {
  const name = nameOf(user);
  const profile = typeof user.user === "string" ? null : user.user;
  const picture = profile?.profilePictureUrl?.startsWith("http") ? avatarSource(profile.profilePictureUrl) : null;
  return (
    <li className="invited-user">
      {picture ? (
        <img className="avatar" src={picture} alt={`Profile for ${name}`} width={28} height={28} referrerPolicy="no-referrer" />
      ) : (
        <span className="avatar avatar-initials" title={`Avatar for ${name}`}>
          {(name[0] ?? "?").toUpperCase()}
        </span>
      )}
      <span className="invited-name">
        {name}
        {profile && <small>{profile.email}</small>}
      </span>
      <select
        aria-label={`Change access level for ${name}. Current level: ${user.access}`}
        value={user.access}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value as Access | "remove")}
      >
        <option value="view">view</option>
        <option value="edit">edit</option>
        <option value="remove">remove</option>
      </select>
    </li>
  );
}
