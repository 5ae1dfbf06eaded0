// The open state and keyboard of a drop-down menu, one wiring for every menu:
// Enter, Space or ArrowDown on the trigger opens it on its first item (a
// pointer press only toggles it), arrows, Home and End move through the items
// (menuKeys.ts), Tab closes it, and closing with the focus inside gives the
// keyboard back to the trigger.
import { type KeyboardEvent, type MouseEvent, type RefObject, useEffect, useRef, useState } from "react";
import { nextMenuIndex } from "./menuKeys";

const ITEMS = "[role='menuitem'], [role='menuitemcheckbox'], [role='menuitemradio']";
const enabled = (el: HTMLElement) => !(el as HTMLButtonElement).disabled;

export function useMenuKeyboard(panel: RefObject<HTMLElement | null>, trigger: RefObject<HTMLElement | null>) {
  const [open, setOpen] = useState(false);
  const openedByKey = useRef(false);
  const items = () => [...(panel.current?.querySelectorAll<HTMLElement>(ITEMS) ?? [])];

  useEffect(() => {
    if (open && openedByKey.current) [...(panel.current?.querySelectorAll<HTMLElement>(ITEMS) ?? [])].find(enabled)?.focus();
  }, [open, panel]);

  const close = () => {
    const inside = panel.current?.contains(document.activeElement) ?? false;
    setOpen(false);
    if (inside) trigger.current?.focus();
  };

  const triggerProps = {
    onClick: (e: MouseEvent) => {
      // detail 0: Enter or Space, not a pointer press.
      openedByKey.current = e.detail === 0;
      setOpen((o) => !o);
    },
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key !== "ArrowDown" || open) return;
      e.preventDefault();
      openedByKey.current = true;
      setOpen(true);
    },
  };

  const onPanelKey = (e: KeyboardEvent) => {
    if (e.key === "Tab") return setOpen(false);
    const list = items();
    const next = nextMenuIndex(list.indexOf(document.activeElement as HTMLElement), list.map(enabled), e.key);
    if (next === null) return;
    e.preventDefault();
    list[next].focus();
  };

  return { open, setOpen, close, triggerProps, onPanelKey };
}
