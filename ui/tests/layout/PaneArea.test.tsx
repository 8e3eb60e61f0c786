// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PaneArea } from '../../src/layout';
import type { LayoutNode } from '../../src/model';
import { leaf, row } from './fixtures';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function render(node: LayoutNode, zoomedPaneId: string | null, onSplitRatio = vi.fn()) {
  act(() =>
    root.render(
      <PaneArea
        tabId="t"
        node={node}
        activePaneId="a"
        tabActive
        multi
        zoomedPaneId={zoomedPaneId}
        onSplitRatio={onSplitRatio}
        renderPane={({ pane, focused }) => <span data-focused={focused}>{pane.id}</span>}
      />,
    ),
  );
  const area = host.querySelector('.pane-area') as HTMLElement;
  area.getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 500, right: 1000, bottom: 500, x: 0, y: 0, toJSON: () => ({}) });
  return onSplitRatio;
}

const pointer = (el: Element, type: string, clientX: number, buttons: number) =>
  act(() => {
    el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY: 10, buttons }));
  });

describe('PaneArea', () => {
  it('one drag stores the tree once, clamped to 0.1..0.9', () => {
    const onSplitRatio = render(row(leaf('a'), leaf('b')), null);
    const bar = host.querySelector('.divider.row') as HTMLElement;
    pointer(bar, 'pointerdown', 500, 1);
    pointer(bar, 'pointermove', 300, 1);
    pointer(bar, 'pointermove', 980, 1);
    expect(onSplitRatio).not.toHaveBeenCalled();
    expect((host.querySelector('[data-pane-id="a"]') as HTMLElement).style.width).toMatch(/^89\.6/);
    pointer(bar, 'pointerup', 980, 0);
    expect(onSplitRatio).toHaveBeenCalledTimes(1);
    expect(onSplitRatio).toHaveBeenCalledWith('t', 's1', 0.9);
  });

  it('moves without the primary button change nothing', () => {
    const onSplitRatio = render(row(leaf('a'), leaf('b')), null);
    const bar = host.querySelector('.divider.row') as HTMLElement;
    pointer(bar, 'pointermove', 300, 0);
    pointer(bar, 'pointerup', 300, 0);
    expect(onSplitRatio).not.toHaveBeenCalled();
  });

  it('a zoomed pane covers the area, the others stay mounted but hidden, no dividers', () => {
    render(row(leaf('a'), leaf('b')), 'b');
    const a = host.querySelector('[data-pane-id="a"]') as HTMLElement;
    const b = host.querySelector('[data-pane-id="b"]') as HTMLElement;
    expect(a.className).toBe('pane-box hidden');
    expect(a.textContent).toBe('a');
    expect(b.style.width).toBe('100%');
    expect(host.querySelector('.divider')).toBeNull();
  });
});
