import { useSyncExternalStore } from "react";
import { serverSetting, type ServerModel, type ServerSnapshot } from "../model";

const idle: ServerSnapshot = { phase: "unavailable", info: null, draft: "", busy: false, error: null, notice: null };
const noop = () => () => {};

/** The shared model and its snapshot; outside the desktop shell, no model and an idle snapshot. */
export function useServerSetting(model: ServerModel | null = serverSetting()): [ServerModel | null, ServerSnapshot] {
  const snap = useSyncExternalStore(model ? model.subscribe : noop, model ? model.getSnapshot : () => idle);
  return [model, snap];
}
