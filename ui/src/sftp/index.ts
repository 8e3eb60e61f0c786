export {
  baseName,
  driveOf,
  isLocalRoot,
  isSafeRemoteName,
  localJoin,
  localParent,
  nameInPath,
  pathLabel,
  remoteJoin,
  remoteParent,
} from './paths';
export { formatDate, formatSize } from './format';
export { nextSort, shownEntries, type Entry, type Sort, type SortKey, type View } from './entries';
export { parseUnknownHostKey, type UnknownHostKey } from './hostKey';
export { editErrorStatus } from './editEvents';
export { runTransferBatch, type BatchEnd, type BatchSteps, type Question } from './batch';
export { SftpWindow } from './SftpWindow';
