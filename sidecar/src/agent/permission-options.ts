import type { HookInput, Options } from "@anthropic-ai/claude-agent-sdk";
import { decide, type Decision, type PermissionMode } from "./permissions";

/**
 * The user's permission mode applied at both gates Claude Code offers. canUseTool alone is not enough: the
 * CLI approves some calls by itself without asking (reads inside the working folder, commands it deems
 * read-only such as `ls`), so a PreToolUse hook, which sees every call, refuses what the mode forbids first.
 */
export function permissionOptions(mode: () => PermissionMode, report: (tool: string, d: Decision) => void): Pick<Options, "canUseTool" | "hooks"> {
  const judge = (tool: string) => {
    const d = decide(mode(), tool);
    report(tool, d);
    return d;
  };
  return {
    canUseTool: async (toolName, input) => {
      const d = judge(toolName);
      return d.behavior === "allow" ? { behavior: "allow", updatedInput: input } : d;
    },
    hooks: {
      PreToolUse: [
        {
          hooks: [
            async (input: HookInput) => {
              if (input.hook_event_name !== "PreToolUse") return {};
              const d = decide(mode(), input.tool_name);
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
