import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  // The page is served from the executable's own scheme, so every asset path is root-relative.
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    // One character outside Latin-1 anywhere in a script makes the engine hold and read all of it
    // as two-byte text: the built-in Korean table alone did that to the whole main script.
    rolldownOptions: { output: { charset: 'ascii' } },
  },
  test: { include: ['tests/**/*.test.ts', 'tests/**/*.test.tsx'], setupFiles: ['tests/setup.ts'] },
});
