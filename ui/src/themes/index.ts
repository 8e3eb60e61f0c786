export { THEMES, type TerminalColors } from './palettes';
export { colorLuminance, onAccentColor, warnColor, type Theme } from './theme';
export { applyTheme, DEFAULT_THEME, loadTheme, saveTheme, themeById } from './apply';
