export { FilesView } from './FilesView';
export { useExplorer, type Explorer } from './useExplorer';
export { entrySize, isDrag, joinPath, newFolderName, parentFolder, renameTarget } from './paths';
