import { avatarSource } from "../../images/policy";
import { useUserProfileWithStatus } from "./UserProfileProvider";

const SIZES = { small: 24, medium: 32 } as const;

function initials(first: string | null, last: string | null): string {
  const text = `${first?.trim()[0] ?? ""}${last?.trim()[0] ?? ""}`.toUpperCase();
  return text || "?";
}

/** The author's round picture, initials, or an empty circle while loading or after a failure. */
export function CommentUserAvatar({ publicId, size = "small" }: { publicId: string | null; size?: keyof typeof SIZES }) {
  const entry = useUserProfileWithStatus(publicId);
  const px = SIZES[size];
  const style = { width: px, height: px, fontSize: Math.round(px * 0.42) };
  const profile = entry.profile;
  if (publicId && (entry.loading || entry.error) && !profile) {
    return <span className="comment-avatar comment-avatar-empty" style={style} aria-hidden="true" />;
  }
  const picture = avatarSource(profile?.profilePictureUrl);
  if (profile && picture) {
    const alt = [profile.firstName, profile.lastName].filter(Boolean).join(" ");
    return <img className="comment-avatar" style={style} src={picture} alt={alt} referrerPolicy="no-referrer" draggable={false} />;
  }
  return (
    <span className="comment-avatar comment-avatar-initials" style={style} aria-hidden="true">
      {profile ? initials(profile.firstName, profile.lastName) : "?"}
    </span>
  );
}
