export { Palette } from './Palette';
export { filterEntries, score } from './score';
