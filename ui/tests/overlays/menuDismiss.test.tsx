// @vitest-environment jsdom
import { act, useRef, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMenuDismiss } from '../../src/overlays';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let terminal: HTMLTextAreaElement;
const typed = vi.fn();

function Menu({ onClose }: { onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useMenuDismiss(true, onClose, ref);
  return (
    <div ref={ref} className="tab-menu">
      <div className="item">Rename</div>
    </div>
  );
}

function TwoMenus() {
  const [open, setOpen] = useState<string[]>(['first']);
  return (
    <>
      <button id="elsewhere" onMouseDown={() => setOpen((o) => [...o, 'second'])} />
      {open.map((name) => (
        <Menu key={name} onClose={() => setOpen((o) => o.filter((x) => x !== name))} />
      ))}
    </>
  );
}

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  terminal = document.createElement('textarea');
  terminal.addEventListener('keydown', typed);
  document.body.append(terminal);
  typed.mockClear();
  root = createRoot(host);
  act(() => root.render(<TwoMenus />));
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  terminal.remove();
});

const menus = () => document.querySelectorAll('.tab-menu').length;

describe('a context menu', () => {
  it('Escape with the focus in a terminal closes the menu and never reaches the terminal', () => {
    terminal.focus();
    act(() => {
      terminal.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    });
    expect(menus()).toBe(0);
    expect(typed).not.toHaveBeenCalled();
  });

  it('a right-button press elsewhere closes it before another menu opens', () => {
    act(() => {
      document.getElementById('elsewhere')!.dispatchEvent(new MouseEvent('mousedown', { button: 2, bubbles: true }));
    });
    expect(menus()).toBe(1);
  });

  it('a press inside it keeps it open', () => {
    act(() => {
      document.querySelector('.tab-menu .item')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(menus()).toBe(1);
  });
});
