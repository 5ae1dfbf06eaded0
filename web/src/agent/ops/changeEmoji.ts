import { isValidEmoji } from "../emoji";
import { errorText, fail, ok, type ToolResult } from "../result";
import type { OperationContext } from "./context";

interface ChangeEmojiArgs {
  emoji?: unknown;
}

/**
 * Sets the document's emoji. Success is reported only after the change was
 * accepted, so the agent never claims an emoji the document does not have.
 */
export async function changeEmoji(ctx: OperationContext, args: ChangeEmojiArgs): Promise<ToolResult> {
  const emoji = args.emoji;
  if (!isValidEmoji(emoji)) return fail(`Invalid emoji: ${String(emoji)}`);
  if (!ctx.changeEmoji) return fail("The document's emoji cannot be changed here.");
  try {
    await ctx.changeEmoji(emoji as string);
  } catch (e) {
    return fail(`Failed to update emoji: ${errorText(e)}`);
  }
  return ok();
}
