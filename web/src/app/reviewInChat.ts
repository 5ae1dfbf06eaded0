import type { ChatSlots } from "../chatpanel/chatSlots";
import { ChatReviewScope } from "../review/view/ChatReviewContext";
import { RestoreTurnButton } from "../review/view/RestoreTurnButton";
import { ToolRowReview } from "../review/view/ToolRowReview";

/** The review's decisions on each tool call's change, and the restore under each turn, inside the document's chat. */
export const reviewInChat: ChatSlots = {
  Thread: ChatReviewScope,
  ToolRowEnd: ToolRowReview,
  AfterUserMessage: RestoreTurnButton,
};
