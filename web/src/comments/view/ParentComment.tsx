import type { ParsedComment } from "../../document";
import { CommentCard } from "./CommentCard";

export function ParentComment(props: { comment: ParsedComment; editingId: string | null }) {
  return <CommentCard {...props} kind="parent" label="Parent Comment" />;
}
