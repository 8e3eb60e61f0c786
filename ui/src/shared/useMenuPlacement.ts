import { useLayoutEffect, useRef, useState } from 'react';
import { placeMenu, type Point } from './menuPlacement';

export function useMenuPlacement(point: Point | null): { menuRef: React.RefObject<HTMLDivElement | null>; menuPos: Point | null } {
  const menuRef = useRef<HTMLDivElement | null>(null);
  const [pos, setPos] = useState<Point | null>(null);
  useLayoutEffect(() => {
    if (!point) {
      setPos(null);
      return;
    }
    const el = menuRef.current;
    if (!el) {
      setPos(point);
      return;
    }
    const r = el.getBoundingClientRect();
    setPos(placeMenu(point, { width: r.width, height: r.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [point]);
  return { menuRef, menuPos: pos ?? point };
}
