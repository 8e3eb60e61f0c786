import type { Invoke } from '../store';
import type { HostServices } from '../terminal';

/** Clipboard and address opener, served by the host application's plugin commands. */
export function hostServices(invoke: Invoke, base: Pick<HostServices, 'playNotifySound'>): HostServices {
  return {
    readClipboardText: async () => {
      const text = await invoke('plugin:clipboard-manager|read_text', {});
      return typeof text === 'string' ? text : '';
    },
    writeClipboardText: async (text) => {
      await invoke('plugin:clipboard-manager|write_text', { text });
    },
    openAddress: async (url) => {
      await invoke('plugin:opener|open_url', { url });
    },
    playNotifySound: base.playNotifySound,
  };
}
