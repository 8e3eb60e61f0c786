import { listen, plugin, type Json } from '../bridge';

export const TRAY_ID = 'main';
export const TRAY_MENU_CLICK_EVENT = 'tray-menu-click';

export interface TrayOptions {
  openText: string;
  quitText: string;
  tooltip: string;
}

export interface TrayActions {
  open(): void;
  quit(): void;
}

const ignore = (): null => null;

/**
 * The tray icon while sessions run. Its operations run strictly one after another, so a
 * removal that follows a creation always finds the icon made; every failure is ignored.
 */
export interface TrayHost {
  call(cmd: string, args?: Json): Promise<unknown>;
  listen(event: string, handler: (payload: Json) => void): () => void;
}

export function createTray(actions: TrayActions, host: TrayHost = { call: plugin, listen }) {
  const call = host.call;
  let chain: Promise<unknown> = Promise.resolve();
  let exists = false;
  const queue = (op: () => Promise<unknown>) => {
    chain = chain.then(op, op).catch(ignore);
    return chain;
  };
  const offClick = host.listen(TRAY_MENU_CLICK_EVENT, (payload) => {
    const p = payload as { id?: string; itemId?: string } | null;
    if (p?.id !== TRAY_ID) return;
    if (p.itemId === 'open') actions.open();
    else if (p.itemId === 'quit') actions.quit();
  });
  const menuOf = (o: TrayOptions) => [
    { id: 'open', text: o.openText },
    { id: 'quit', text: o.quitText },
  ];
  return {
    show(options: TrayOptions) {
      return queue(async () => {
        const menu = menuOf(options);
        if (exists) {
          await call('plugin:tray|set_menu', { id: TRAY_ID, menu }).catch(ignore);
          await call('plugin:tray|set_tooltip', { id: TRAY_ID, tooltip: options.tooltip }).catch(ignore);
          return;
        }
        const icon = (await call('plugin:app|default_window_icon', {}).catch(ignore)) as Json;
        const args: Record<string, Json> = { id: TRAY_ID, tooltip: options.tooltip, menu, showMenuOnLeftClick: false };
        if (icon !== null && icon !== undefined) args.icon = icon;
        await call('plugin:tray|new', args).then(
          () => {
            exists = true;
          },
          ignore,
        );
      });
    },
    /** Whether the desktop shows the icon now: it exists and a tray host is there to show it. */
    async shown(): Promise<boolean> {
      await chain;
      if (!exists) return false;
      const icon = (await call('plugin:tray|get_by_id', { id: TRAY_ID }).catch(ignore)) as { shown?: unknown } | null;
      return icon?.shown === true;
    },
    remove() {
      return queue(async () => {
        exists = false;
        await call('plugin:tray|remove_by_id', { id: TRAY_ID }).catch(ignore);
      });
    },
    dispose() {
      offClick();
    },
  };
}

export type Tray = ReturnType<typeof createTray>;
