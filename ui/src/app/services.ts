// What the main window needs from parts of the page that are wired in at start-up.
export interface AppServices {
  /** Saves every pane's scrollback snapshot; quitting waits for it (capped). */
  flushAllScrollback(): Promise<void>;
}

let services: AppServices = { flushAllScrollback: async () => undefined };

export function configureApp(next: Partial<AppServices>): void {
  services = { ...services, ...next };
}

export function appServices(): AppServices {
  return services;
}
