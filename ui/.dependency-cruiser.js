// The page's layers, checked by scripts/check-format (npm run check:layers). From the bottom up:
// the shared folders, the bridge to the back end, the store, the features, and app/ with main.tsx on
// top. A module imports only from its own layer or lower ones; another folder is entered through
// its index.ts; no two folders need each other, however far round the circle runs. Every folder
// not named here is a feature. dependency-cruiser stays on 17 while the machines' Node is 20: 18
// needs Node 22, and set-up would then fetch a Node of its own into every fresh clone.
//
// The shared layer, and why each folder is in it rather than among the features:
//   shared   small helpers and views that know nothing of the store
//   model    the record and pane types the back end and the page share
//   storage  local storage that refuses nothing: the store, i18n and themes keep preferences there
//   i18n     the message tables: the store keeps the language, every view asks them for texts
//   themes   the themes: the store loads, applies and saves the chosen one
//   layout   the pane tree, whose functions the store's tab actions are made of, and its view
//   assets   files (images) with no code, which any view may show
// Features that might look lower, and why they are not:
//   terminal  the panes' xterm views and the services they are configured with, over the store
//   sessions  the panes' back-end sessions, which drive terminal panes through its index
//   overlays  menus, dialogs and toasts over the page: they read the store (the language, the
//             active pane that takes the focus back), so they cannot be shared
const SHARED = '^src/(shared|model|storage|i18n|themes|layout|assets)/';
const BRIDGE = '^src/bridge/';
const STORE = '^src/store/';
const APP = '^src/(app/|main\\.tsx$)';

/** A rule that forbids `from` any import into src/ except those matching one of `allowed`. */
function onlyInto(name, comment, from, allowed) {
  return { name, comment, severity: 'error', from: { path: from }, to: { path: '^src/', pathNot: allowed } };
}

export default {
  forbidden: [
    onlyInto('shared-is-the-bottom', 'the shared layer is the bottom: it imports nothing above it', SHARED, [SHARED]),
    onlyInto('bridge-on-shared-only', 'the bridge stands on the shared layer alone', BRIDGE, [SHARED, BRIDGE]),
    onlyInto('store-on-bridge-and-shared', 'the store stands on the bridge and the shared layer', STORE, [SHARED, BRIDGE, STORE]),
    {
      name: 'features-below-app',
      comment: 'app/ puts the features together; a feature that needs something of it takes it down a layer',
      severity: 'error',
      from: { path: '^src/', pathNot: APP },
      to: { path: APP },
    },
    {
      name: 'through-index',
      comment: "another folder is entered through its index.ts, its public surface; only assets' files are used directly",
      severity: 'error',
      from: { path: '^src/([^/]+)' },
      to: { path: '^src/[^/]+/', pathNot: ['^src/$1/', '^src/[^/]+/index\\.tsx?$', '^src/assets/'] },
    },
    {
      name: 'no-folder-circle',
      comment: 'two folders never need each other, not even through a third: one of them belongs lower',
      severity: 'error',
      scope: 'folder',
      from: { path: '^src/[^/]+$' },
      to: { circular: true },
    },
    {
      name: 'not-to-unresolvable',
      comment: 'an import the check cannot follow is one it cannot judge',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  options: {
    includeOnly: '^src/',
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
  },
};
