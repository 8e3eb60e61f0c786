import type { Theme } from './theme';

// Order of `ui`: --bg, --bg-2, --bg-3, --bg-hover, --border, --border-soft, --fg, --muted,
// --muted-2, --accent, --accent-2, --danger, --green.
type UiRow = [string, string, string, string, string, string, string, string, string, string, string, string, string];
// Order of the terminal palette: background, foreground, cursor, cursorAccent, selectionBackground,
// then black, red, green, yellow, blue, magenta, cyan, white and their eight bright forms.
type TermRow = [
  string, string, string, string, string,
  string, string, string, string, string, string, string, string,
  string, string, string, string, string, string, string, string,
];

const UI_KEYS = [
  '--bg', '--bg-2', '--bg-3', '--bg-hover', '--border', '--border-soft', '--fg',
  '--muted', '--muted-2', '--accent', '--accent-2', '--danger', '--green',
] as const;

const TERM_KEYS = [
  'background', 'foreground', 'cursor', 'cursorAccent', 'selectionBackground',
  'black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white',
  'brightBlack', 'brightRed', 'brightGreen', 'brightYellow', 'brightBlue', 'brightMagenta', 'brightCyan', 'brightWhite',
] as const;

export type TerminalColors = Record<(typeof TERM_KEYS)[number], string>;

function theme(id: string, name: string, dark: boolean, ui: UiRow, term: TermRow): Theme {
  return {
    id,
    name,
    dark,
    swatch: [ui[9], ui[10]],
    ui: Object.fromEntries(UI_KEYS.map((k, i) => [k, ui[i]])),
    terminalColors: Object.fromEntries(TERM_KEYS.map((k, i) => [k, term[i]])) as TerminalColors,
  };
}

export const THEMES: readonly Theme[] = [
  theme('midnight', 'Midnight', true,
    ['#090b11', '#0d1119', '#141a25', '#1a2130', '#1e2632', '#171e29', '#d5dbe5', '#6b7686', '#8a95a6', '#7aa2f7', '#bb9af7', '#f7768e', '#9ece6a'],
    ['#090b11', '#c9d1d9', '#7aa2f7', '#090b11', '#28324a',
      '#15161e', '#f7768e', '#9ece6a', '#e0af68', '#7aa2f7', '#bb9af7', '#7dcfff', '#a9b1d6',
      '#414868', '#f7768e', '#9ece6a', '#e0af68', '#7aa2f7', '#bb9af7', '#7dcfff', '#c0caf5']),
  theme('neon', 'Neon', true,
    ['#0b0614', '#120a1f', '#1a1029', '#241638', '#2c1c44', '#1f1432', '#f1e9ff', '#7c6a96', '#a08cbd', '#ff2e97', '#00e5ff', '#ff4f6d', '#39ffa0'],
    ['#0b0614', '#ece3ff', '#ff2e97', '#0b0614', '#3a1f5c',
      '#1a1029', '#ff4f6d', '#39ffa0', '#ffe14d', '#4d7cff', '#ff2e97', '#00e5ff', '#d6c9f0',
      '#5b4a78', '#ff7a90', '#6bffb8', '#fff07a', '#7aa0ff', '#ff6bb5', '#5cf0ff', '#ffffff']),
  theme('matrix', 'Matrix', true,
    ['#030803', '#061006', '#0b180b', '#102210', '#153015', '#0e1f0e', '#c8f7c8', '#4f7a4f', '#6e9e6e', '#39ff14', '#00ff9c', '#ff5555', '#39ff14'],
    ['#030803', '#b6f5b6', '#39ff14', '#030803', '#1c4a1c',
      '#0b180b', '#ff5555', '#39ff14', '#d4ff3a', '#2fbf71', '#7dff9c', '#00ff9c', '#a8dca8',
      '#3a5e3a', '#ff7b7b', '#7dff5e', '#e6ff80', '#5ee6a0', '#a6ffbe', '#66ffc2', '#e6ffe6']),
  theme('dracula', 'Dracula', true,
    ['#1e1f29', '#242632', '#2c2e3b', '#343746', '#3c3f52', '#2f3140', '#f8f8f2', '#6f7493', '#9095b4', '#bd93f9', '#ff79c6', '#ff5555', '#50fa7b'],
    ['#1e1f29', '#f8f8f2', '#bd93f9', '#1e1f29', '#44475a',
      '#21222c', '#ff5555', '#50fa7b', '#f1fa8c', '#bd93f9', '#ff79c6', '#8be9fd', '#f8f8f2',
      '#6272a4', '#ff6e6e', '#69ff94', '#ffffa5', '#d6acff', '#ff92df', '#a4ffff', '#ffffff']),
  theme('arctic', 'Arctic', true,
    ['#1b2029', '#212733', '#29303d', '#313a49', '#3a4454', '#2e3644', '#e5e9f0', '#6c7a90', '#8e9bb0', '#88c0d0', '#81a1c1', '#d56b78', '#a3be8c'],
    ['#1b2029', '#dfe5ee', '#88c0d0', '#1b2029', '#34435a',
      '#29303d', '#d56b78', '#a3be8c', '#e3c88a', '#81a1c1', '#b48ead', '#88c0d0', '#dfe5ee',
      '#56627a', '#e0808c', '#b5cf9e', '#edd59c', '#95b3d3', '#c5a0bf', '#9fd2e0', '#f2f5f9']),
  theme('solar', 'Solar', true,
    ['#002b36', '#03313d', '#073642', '#0b4150', '#114a5a', '#083b48', '#d6dcd5', '#657b83', '#839496', '#268bd2', '#2aa198', '#dc322f', '#859900'],
    ['#002b36', '#c5cfc9', '#268bd2', '#002b36', '#0f4b5e',
      '#073642', '#dc322f', '#859900', '#b58900', '#268bd2', '#d33682', '#2aa198', '#eee8d5',
      '#586e75', '#e4524f', '#9bb016', '#cb9f1a', '#4a9fe0', '#e05a9a', '#45b8ae', '#fdf6e3']),
  theme('ember', 'Ember', true,
    ['#15100c', '#1c1510', '#251c15', '#2f231a', '#3a2b1f', '#2a2018', '#f0e2cf', '#85705a', '#a88f74', '#fe8019', '#fabd2f', '#fb4934', '#b8bb26'],
    ['#15100c', '#ebdbb2', '#fe8019', '#15100c', '#4a3320',
      '#251c15', '#fb4934', '#b8bb26', '#fabd2f', '#83a598', '#d3869b', '#8ec07c', '#d5c4a1',
      '#6b5a48', '#ff6a55', '#cdd03a', '#ffd04a', '#98bbad', '#e29bb0', '#a3d591', '#fbf1c7']),
  theme('crimson', 'Crimson', true,
    ['#120809', '#1a0c0e', '#231114', '#2e161a', '#3a1c21', '#2a1418', '#f3e1e1', '#8a6466', '#ad8789', '#ff3b3b', '#ff9e64', '#ff5c7a', '#8bd46a'],
    ['#120809', '#ecd9d9', '#ff3b3b', '#120809', '#4a1d24',
      '#231114', '#ff3b3b', '#8bd46a', '#ffc26b', '#6f9cf0', '#e070b0', '#5fcfd0', '#d8c4c4',
      '#6a4a4d', '#ff6b6b', '#a6e68a', '#ffd490', '#92b6ff', '#f090c8', '#80e0e0', '#fff2f2']),
  theme('ocean', 'Ocean', true,
    ['#06141d', '#091b26', '#0e2432', '#132e3f', '#18384c', '#112a39', '#d8eef5', '#5f8091', '#7fa3b5', '#00b4d8', '#48cae4', '#ff6b7d', '#5bd6a0'],
    ['#06141d', '#cfe6ee', '#00b4d8', '#06141d', '#123f58',
      '#0e2432', '#ff6b7d', '#5bd6a0', '#f2cc60', '#3a8fd9', '#b18ae8', '#48cae4', '#c2dbe4',
      '#41606f', '#ff8c9a', '#7ce6b6', '#f8dc86', '#63aaf0', '#c8a6f5', '#90e0ef', '#f0fbff']),
  theme('sakura', 'Sakura', true,
    ['#17121a', '#1e1722', '#271e2c', '#312536', '#3b2d41', '#2c2231', '#f4e4ee', '#8a7590', '#ad96b2', '#f7768e', '#e0a3c4', '#ff5f7a', '#9fd49a'],
    ['#17121a', '#eddbe6', '#f7768e', '#17121a', '#46304e',
      '#271e2c', '#ff5f7a', '#9fd49a', '#f2c98f', '#8aa8e8', '#e0a3c4', '#8fd3d6', '#dccbd6',
      '#65536b', '#ff8299', '#b6e3b1', '#f8d9aa', '#a6bff2', '#ecbdd6', '#abe2e4', '#fff5fa']),
  theme('mono', 'Mono', true,
    ['#0c0c0c', '#131313', '#1b1b1b', '#232323', '#2c2c2c', '#202020', '#e2e2e2', '#707070', '#939393', '#c0c0c0', '#7a7a7a', '#e06c6c', '#a8c8a0'],
    ['#0c0c0c', '#d6d6d6', '#c0c0c0', '#0c0c0c', '#3a3a3a',
      '#1b1b1b', '#c77d7d', '#9cb89a', '#c8bb8a', '#8fa3b8', '#ad97b3', '#92b8b8', '#c8c8c8',
      '#555555', '#de9494', '#b2ccb0', '#dcd0a2', '#a8bacc', '#c2aec8', '#a9cccc', '#f2f2f2']),
  theme('paper', 'Paper (light)', false,
    ['#f4f1ea', '#ece8df', '#e3ddd0', '#dad2c2', '#d3cbb9', '#ddd6c6', '#2b2b2b', '#8f887a', '#6b6559', '#3b6ea5', '#8250df', '#c0392b', '#4b8b3b'],
    ['#faf8f3', '#383838', '#3b6ea5', '#faf8f3', '#cfe0f5',
      '#3b3b3b', '#c0392b', '#4b8b3b', '#a8791a', '#3b6ea5', '#8250df', '#2a8a8a', '#d8d0c0',
      '#8f887a', '#d0493b', '#5b9b4b', '#b8892a', '#4b7eb5', '#9260ef', '#3a9a9a', '#2b2b2b']),
  theme('onedark', 'One Dark', true,
    ['#1e2127', '#23272e', '#2b3038', '#333943', '#3b414c', '#2f343d', '#dde1e8', '#6b7280', '#8b93a1', '#61afef', '#c678dd', '#e06c75', '#98c379'],
    ['#1e2127', '#abb2bf', '#61afef', '#1e2127', '#3e4452',
      '#282c34', '#e06c75', '#98c379', '#e5c07b', '#61afef', '#c678dd', '#56b6c2', '#abb2bf',
      '#5c6370', '#ef7e87', '#a9d48a', '#f0cf8e', '#74bdf7', '#d58fe8', '#6ac6d2', '#e6e9ef']),
  theme('nord', 'Nord', true,
    ['#242933', '#2a303c', '#2e3440', '#3b4252', '#434c5e', '#363d4b', '#eceff4', '#737e93', '#929cb0', '#88c0d0', '#81a1c1', '#bf616a', '#a3be8c'],
    ['#2e3440', '#d8dee9', '#88c0d0', '#2e3440', '#434c5e',
      '#3b4252', '#bf616a', '#a3be8c', '#ebcb8b', '#81a1c1', '#b48ead', '#88c0d0', '#e5e9f0',
      '#4c566a', '#cf717a', '#b4cf9d', '#f0d69c', '#94b4d4', '#c49fbf', '#8fbcbb', '#eceff4']),
  theme('gruvbox', 'Gruvbox Dark', true,
    ['#1d2021', '#232627', '#282828', '#32302f', '#3c3836', '#2e2c2b', '#ebdbb2', '#7c6f64', '#a89984', '#fabd2f', '#fe8019', '#fb4934', '#b8bb26'],
    ['#1d2021', '#ebdbb2', '#fabd2f', '#1d2021', '#504945',
      '#282828', '#cc241d', '#98971a', '#d79921', '#458588', '#b16286', '#689d6a', '#a89984',
      '#928374', '#fb4934', '#b8bb26', '#fabd2f', '#83a598', '#d3869b', '#8ec07c', '#ebdbb2']),
];
