import { createContext, useContext } from "react";
import type { CommentsController } from "../model/commentsController";

export interface CommentsContextValue {
  controller: CommentsController;
  currentUserId: string | null;
  /** Local documents show no author pictures or names. */
  isLocal: boolean;
  canEdit: boolean;
}

export const CommentsContext = createContext<CommentsContextValue | null>(null);

export function useCommentsContext(): CommentsContextValue {
  const value = useContext(CommentsContext);
  if (!value) throw new Error("Comment views must be used within the comment panel");
  return value;
}
