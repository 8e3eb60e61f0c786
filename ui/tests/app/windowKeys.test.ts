// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { handleWindowKey } from '../../src/app/useWindowKeys';
import type { Settings, Tab } from '../../src/model';
import { useStore } from '../../src/store';
import { leaf, row } from '../layout/fixtures';

const tab = (id: string, layout: Tab['layout']): Tab => ({
  id,
  title: id,
  layout,
  activePaneId: layout.type === 'pane' ? layout.pane.id : 'b',
});

const press = (init: KeyboardEventInit) => {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  handleWindowKey(e);
  return e;
};

beforeEach(() => {
  document.body.innerHTML = '';
  useStore.setState({
    tabs: [tab('one', row(leaf('a'), leaf('b'))), tab('two', leaf('c'))],
    activeTabId: 'one',
    settings: { keybinds: {} } as unknown as Settings,
    settingsOpen: false,
    paletteOpen: false,
    onboardOpen: false,
    changelogOpen: false,
    editing: null,
    loginShell: 'zsh',
  });
});

describe('the window key bindings', () => {
  it('Ctrl+W outside a terminal closes the active pane', () => {
    expect(press({ key: 'w', ctrlKey: true }).defaultPrevented).toBe(true);
    const one = useStore.getState().tabs.find((t) => t.id === 'one')!;
    expect(one.layout).toMatchObject({ type: 'pane', pane: { id: 'a' } });
  });

  it('Ctrl+2 and Ctrl+PageDown move between tabs', () => {
    press({ key: '2', code: 'Digit2', ctrlKey: true });
    expect(useStore.getState().activeTabId).toBe('two');
    press({ key: 'PageDown', ctrlKey: true });
    expect(useStore.getState().activeTabId).toBe('one');
  });

  it('keys typed into a field are the field’s, and so are keys a pane already took', () => {
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    expect(press({ key: 'PageDown', ctrlKey: true }).defaultPrevented).toBe(false);
    input.blur();
    const taken = new KeyboardEvent('keydown', { key: 'PageDown', ctrlKey: true, cancelable: true });
    taken.preventDefault();
    handleWindowKey(taken);
    expect(useStore.getState().activeTabId).toBe('one');
  });

  it.each([
    { name: '"s" on the welcome screen opens a local tab', key: 's', state: {}, tabs: 1, editing: false },
    { name: '"n" on the welcome screen opens the server editor', key: 'n', state: {}, tabs: 0, editing: true },
    { name: '"s" while the settings panel is open does nothing', key: 's', state: { settingsOpen: true }, tabs: 0, editing: false },
    { name: '"s" behind the first-start wizard does nothing', key: 's', state: { onboardOpen: true }, tabs: 0, editing: false },
    { name: '"n" behind the release notes does nothing', key: 'n', state: { changelogOpen: true }, tabs: 0, editing: false },
    { name: '"s" with Alt held does nothing', key: 's', state: {}, alt: true, tabs: 0, editing: false },
  ])('$name', ({ key, state, alt, tabs, editing }) => {
    useStore.setState({ tabs: [], activeTabId: null, ...state });
    press({ key, altKey: alt === true });
    expect(useStore.getState().tabs.map((t) => t.title)).toEqual(tabs ? ['zsh'] : []);
    expect(useStore.getState().editing !== null).toBe(editing);
  });

  it.each([
    { name: 'Ctrl+,', init: { key: ',', ctrlKey: true }, field: 'settingsOpen' },
    { name: 'Ctrl+K', init: { key: 'k', ctrlKey: true }, field: 'paletteOpen' },
  ] as const)('the welcome hint $name opens its view', ({ init, field }) => {
    useStore.setState({ tabs: [], activeTabId: null, settingsOpen: false, paletteOpen: false });
    press(init);
    expect(useStore.getState()[field]).toBe(true);
    useStore.setState({ settingsOpen: false, paletteOpen: false });
  });
});
