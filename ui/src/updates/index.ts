export { noteVersionChange } from './versionChange';
export { UpdatedBanner } from './UpdatedBanner';
