import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { SerializeAddon } from '@xterm/addon-serialize';
import { Unicode11Addon } from '@xterm/addon-unicode11';
import { WebLinksAddon } from '@xterm/addon-web-links';
import '@xterm/xterm/css/xterm.css';
import type { Settings } from '../model';
import { initialViewOptions } from './viewOptions';

export interface OpenedView {
  term: Terminal;
  fit: FitAddon;
  search: SearchAddon;
  serialize: SerializeAddon;
}

export interface LinkHandlers {
  open(ev: MouseEvent, address: string): void;
  hover(ev: MouseEvent, address: string): void;
  leave(): void;
}

/** A terminal view with its add-ons, opened in `host`; its disposal disposes them too. */
export function openTerminalView(
  host: HTMLElement,
  settings: Settings | null,
  theme: Terminal['options']['theme'],
  links: LinkHandlers,
): OpenedView {
  const { open, hover, leave } = links;
  const term = new Terminal({
    ...initialViewOptions(settings),
    theme,
    linkHandler: { activate: open, hover, leave },
  });
  const fit = new FitAddon();
  const search = new SearchAddon();
  const serialize = new SerializeAddon();
  term.loadAddon(fit);
  term.loadAddon(search);
  term.loadAddon(serialize);
  term.loadAddon(new Unicode11Addon());
  term.unicode.activeVersion = '11';
  term.loadAddon(new WebLinksAddon(open, { hover, leave }));
  term.open(host);
  return { term, fit, search, serialize };
}
