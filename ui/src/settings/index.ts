export { SettingsPanel } from './SettingsPanel';
export { resetPatch, settingsDefaults, shownSettings } from './defaults';
export { matchingSections, SETTINGS_SECTIONS, SECTION_KEYWORDS, type SectionId } from './sectionList';
