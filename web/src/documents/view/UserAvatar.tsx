import { avatarSource } from "../../images/policy";
import { initialsOf } from "../../util/initials";

/** The user's picture, or initials on a colour derived from the name. */
export function UserAvatar({ name, pictureUrl, size = 28 }: { name: string; pictureUrl?: string; size?: number }) {
  const picture = pictureUrl?.startsWith("http") ? avatarSource(pictureUrl) : null;
  if (picture) {
    return <img className="avatar" src={picture} alt={`Profile for ${name}`} width={size} height={size} referrerPolicy="no-referrer" />;
  }
  let hash = 0;
  for (const ch of name) hash = (hash * 31 + ch.charCodeAt(0)) >>> 0;
  return (
    // The initials are drawn by the style sheet (from data-initials): a picture of letters, not text
    // that joins the name of the button around it.
    <span
      className="avatar avatar-initials"
      style={{ width: size, height: size, background: `hsl(${hash % 360} 55% 45%)` }}
      data-initials={initialsOf(name)}
      aria-hidden="true"
    />
  );
}
