import type { Terminal } from '@xterm/xterm';

// Which renderer a terminal view draws with. On a real GPU the WebGL renderer is the fastest; on a
// software GL implementation every WebGL frame is rasterised by the CPU and costs far more than
// the DOM renderer does, so there the view keeps the DOM renderer.

const SOFTWARE_GL = /llvmpipe|swiftshader|softpipe/i;

/** Whether a WebGL renderer name is a software rasteriser. */
export function isSoftwareGl(renderer: string): boolean {
  return SOFTWARE_GL.test(renderer);
}

/** The WebGL renderer's name as the page's GL context reports it; null without WebGL. */
function webglRendererName(): string | null {
  const canvas = document.createElement('canvas');
  const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
  if (!gl) return null;
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? '');
  gl.getExtension('WEBGL_lose_context')?.loseContext();
  return name;
}

let useWebgl: boolean | undefined;

/** Whether terminal views should load the WebGL renderer; asked of the GL context once per page. */
export function prefersWebglRenderer(): boolean {
  if (useWebgl === undefined) {
    const name = webglRendererName();
    useWebgl = name !== null && !isSoftwareGl(name);
  }
  return useWebgl;
}

/**
 * Moves a view onto the WebGL renderer. Its module is fetched only here, so that a page that
 * draws with the DOM renderer (every machine without a GPU) never parses it at start-up; the DOM
 * renderer draws meanwhile, and for good when the module or the context cannot be had.
 */
export async function loadWebglRenderer(term: Terminal, stillOpen: () => boolean): Promise<void> {
  const { WebglAddon } = await import('@xterm/addon-webgl');
  if (!stillOpen()) return;
  const webgl = new WebglAddon();
  webgl.onContextLoss(() => {
    // Disposing brings back the default renderer.
    webgl.dispose();
    term.refresh(0, term.rows - 1);
  });
  term.loadAddon(webgl);
  term.refresh(0, term.rows - 1);
}
