export { newPaneId, newSplitId, newTabId, notePaneId } from './ids';
export { folderLabel, localPane, sshPane, type LocalPaneOptions } from './panes';
export {
  clampRatio,
  dropStaleLinks,
  findPane,
  firstPane,
  paneList,
  patchPane,
  removePane,
  setRatio,
  splitPane,
  withRatio,
} from './tree';
export { dragRatio, FULL_AREA, layoutRects, type Divider, type Layout, type Rect } from './rects';
export { nextWaitingPane, type PaneRef } from './waiting';
export { PaneArea, type PaneAreaProps, type PaneViewProps } from './PaneArea';
