import type { HookInput, Options } from "@anthropic-ai/claude-agent-sdk";
import { decideCall, type Decision, type PermissionMode } from "./permissions";

/**
 * The user's permission mode applied at both gates Claude Code offers. canUseTool alone is not enough: the
 * CLI approves some calls by itself without asking (reads inside the working folder, commands it deems
 * read-only such as `ls`), so a PreToolUse hook, which sees every call, refuses what the mode forbids first.
 */
export function permissionOptions(mode: () => PermissionMode, cwd: string, report: (tool: string, d: Decision) => void): Pick<Options, "canUseTool" | "hooks"> {
  return {
    canUseTool: async (toolName, input) => {
      const d = await decideCall(mode(), toolName, input, cwd);
      report(toolName, d);
      return d.behavior === "allow" ? { behavior: "allow", updatedInput: input } : d;
    },
    hooks: {
      PreToolUse: [
        {
          hooks: [
            async (input: HookInput) => {
              if (input.hook_event_name !== "PreToolUse") return {};
              const d = await decideCall(mode(), input.tool_name, (input.tool_input ?? {}) as Record<string, unknown>, cwd);
              if (d.behavior === "allow") return {}; // the usual permission flow (and canUseTool) goes on
              report(input.tool_name, d);
              return { hookSpecificOutput: { hookEventName: "PreToolUse", permissionDecision: "deny", permissionDecisionReason: d.message } };
            },
          ],
        },
      ],
    },
  };
}
