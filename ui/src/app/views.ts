// The larger views of the main window that a key or a welcome hint opens. Until a view is built,
// its key does nothing: setting the state of a view nobody draws would leave the window believing
// a dialog is open, and the welcome keys would stop working.
export type View = 'serverEditor' | 'palette' | 'settings';

const BUILT_VIEWS: ReadonlySet<View> = new Set<View>(['serverEditor', 'settings', 'palette']);

export function viewBuilt(view: View): boolean {
  return BUILT_VIEWS.has(view);
}
