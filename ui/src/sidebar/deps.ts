// What the sidebar is handed by features built beside it.
export interface SidebarDeps {
  /** The remote bridge program that "Install remote bridge" puts on a server; none hides the item. */
  bridgeScript: string | null;
}

let deps: SidebarDeps = { bridgeScript: null };

export function configureSidebar(next: Partial<SidebarDeps>): void {
  deps = { ...deps, ...next };
}

export function sidebarDeps(): SidebarDeps {
  return deps;
}
