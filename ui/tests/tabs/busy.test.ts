// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { closeTabChecked } from '../../src/tabs';
import { useStore } from '../../src/store';
import { leaf } from '../layout/fixtures';

beforeEach(() => {
  document.body.innerHTML = '';
  useStore.setState({ tabs: [], activeTabId: null });
});

const openWith = (agentState: 'working' | 'done') =>
  useStore.setState({
    tabs: [{ id: 'tab-a', title: 'a', layout: leaf('pane-a', { sawAgent: true, agentState }), activePaneId: 'pane-a' }],
    activeTabId: 'tab-a',
  });

describe('closing a tab with an agent in it', () => {
  it('a finished agent closes without a question', async () => {
    openWith('done');
    await closeTabChecked('tab-a');
    expect(useStore.getState().tabs).toEqual([]);
  });

  it.each([
    ['Cancel keeps the tab', '.btn:not(.danger)', 1],
    ['OK closes it', '.btn.danger', 0],
  ])('a working agent asks first: %s', async (_name, button, left) => {
    openWith('working');
    const closing = closeTabChecked('tab-a');
    const card = document.querySelector('.confirm-card');
    expect(card?.textContent).toContain('에이전트');
    document.querySelector<HTMLButtonElement>(`.confirm-card ${button}`)!.click();
    await closing;
    expect(useStore.getState().tabs).toHaveLength(left);
  });
});
