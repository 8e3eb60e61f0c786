export type Axis = 'x' | 'y';

export const DRAG_START_PX = 5;
export const CLICK_SWALLOW_MS = 400;

/** A press becomes a drag once the pointer is 5 px (straight line) from where it went down. */
export function movedFarEnough(from: { x: number; y: number }, to: { x: number; y: number }): boolean {
  return Math.hypot(to.x - from.x, to.y - from.y) >= DRAG_START_PX;
}

/** Whether the pointer is past the middle of a target's box along the list's direction. */
export function pastMiddle(axis: Axis, box: { left: number; top: number; width: number; height: number }, p: { x: number; y: number }): boolean {
  return axis === 'x' ? p.x > box.left + box.width / 2 : p.y > box.top + box.height / 2;
}
