import type { ParsedComment } from "../../document";
import { CommentCard } from "./CommentCard";

/** A reply; `index` counts from 1. */
export function ChildComment({ index, ...props }: { comment: ParsedComment; index: number; editingId: string | null }) {
  return <CommentCard {...props} kind="child" label={`Child Comment ${index}`} />;
}
