/** The pane area's box of a pane, where its pills are drawn and its view's input lives. */
export function paneBox(paneId: string): HTMLElement | null {
  for (const box of document.querySelectorAll<HTMLElement>('.pane-box')) if (box.dataset.paneId === paneId) return box;
  return null;
}
