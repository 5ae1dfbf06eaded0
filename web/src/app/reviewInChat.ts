import type { ChatSlots } from "../chat/view/ChatSlots";
import { ChatReviewScope } from "../review/view/ChatReviewContext";
import { RestoreTurnButton } from "../review/view/RestoreTurnButton";
import { ToolRowReview } from "../review/view/ToolRowReview";

/** The review's decisions on each tool call's change, and the restore under each turn, inside the document's chat. */
export const reviewInChat: Pick<ChatSlots, "Thread" | "ToolRowEnd" | "AfterUserMessage"> = {
  Thread: ChatReviewScope,
  ToolRowEnd: ToolRowReview,
  AfterUserMessage: RestoreTurnButton,
};
