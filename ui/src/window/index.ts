export {
  CLOSE_REQUESTED_EVENT,
  destroyWindow,
  DRAG_DROP_EVENT,
  focusWindow,
  hideWindow,
  onWindowEvent,
  setCloseHandler,
  showMainWindow,
  showWindow,
  startDragging,
  windowOp,
} from './windowOps';
export { WindowControls } from './WindowControls';
