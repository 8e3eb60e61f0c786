// Exits 0 when the running Node satisfies every package's "engines.node" in the given lock file;
// otherwise prints the first package whose range it misses and exits 1.
// Usage: node node-meets-lock.cjs NPM_FOLDER LOCK_FILE
// The range test is npm's own semver, taken from the npm folder given, so nothing needs installing
// before the check (Debian keeps npm's modules apart from npm, which node's global paths still reach).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

const [npmFolder, lockFile] = process.argv.slice(2);
const semver = createRequire(path.join(npmFolder, 'package.json'))('semver');
const lock = JSON.parse(fs.readFileSync(lockFile, 'utf8'));

for (const [where, entry] of Object.entries(lock.packages ?? {})) {
  const range = entry.engines?.node;
  if (range && !semver.satisfies(process.version, range)) {
    const name = where.replace(/^.*node_modules\//, '') || 'the page';
    console.log(`Node ${process.version} does not meet what ${name} needs (${range})`);
    process.exit(1);
  }
}
