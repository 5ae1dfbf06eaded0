import { type Access, type InvitedUser, nameOf } from "./sharing-rules";

export function InvitedUserRow({ user, disabled, onChange }: { user: InvitedUser; disabled: boolean; onChange(choice: Access | "remove"): void }) {
  const name = nameOf(user);
  const profile = typeof user.user === "string" ? null : user.user;
  return (
    <li className="invited-user">
      {profile?.profilePictureUrl?.startsWith("http") ? (
        <img className="avatar" src={profile.profilePictureUrl} alt={`Profile for ${name}`} width={28} height={28} referrerPolicy="no-referrer" />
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
