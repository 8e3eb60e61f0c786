export interface Point {
  x: number;
  y: number;
}

const EDGE_MARGIN_PX = 6;

/**
 * Where a menu's top-left corner goes so that it stays inside the window: flipped to the
 * other side of the point when it would overflow, then kept 6 px from every edge (the top
 * and left edges win when the menu is larger than the window).
 */
export function placeMenu(point: Point, menu: { width: number; height: number }, win: { width: number; height: number }): Point {
  const m = EDGE_MARGIN_PX;
  let x = point.x + menu.width > win.width - m ? point.x - menu.width : point.x;
  let y = point.y + menu.height > win.height - m ? point.y - menu.height : point.y;
  x = Math.max(m, Math.min(x, win.width - menu.width - m));
  y = Math.max(m, Math.min(y, win.height - menu.height - m));
  return { x, y };
}
