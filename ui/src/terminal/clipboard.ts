import type { HostServices } from './deps';

/** The host's clipboard first, then the page's; an empty text when neither answers. */
export async function readClipboardText(host: HostServices): Promise<string> {
  try {
    return await host.readClipboardText();
  } catch {
    try {
      return (await globalThis.navigator?.clipboard?.readText()) ?? '';
    } catch {
      return '';
    }
  }
}

export async function writeClipboardText(host: HostServices, text: string): Promise<void> {
  try {
    await host.writeClipboardText(text);
  } catch {
    try {
      await globalThis.navigator?.clipboard?.writeText(text);
    } catch {
      // nothing more to try
    }
  }
}

/** The first image on the page's clipboard, when the page may read it. */
export async function pageClipboardImage(): Promise<{ bytes: Uint8Array; type: string } | null> {
  try {
    const status = await globalThis.navigator?.permissions?.query({ name: 'clipboard-read' as PermissionName });
    if (!status || status.state !== 'granted') return null;
    const items = await globalThis.navigator.clipboard.read();
    for (const item of items) {
      const type = item.types.find((t) => t.startsWith('image/'));
      if (type) return { bytes: new Uint8Array(await (await item.getType(type)).arrayBuffer()), type };
    }
  } catch {
    // a refused permission or read leaves the text paste
  }
  return null;
}
