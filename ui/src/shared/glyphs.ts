export type ConnectionGlyphState = 'connected' | 'connecting' | 'idle';

export const CONNECTION_GLYPHS: Record<ConnectionGlyphState, string> = {
  connected: '●',
  connecting: '◍',
  idle: '○',
};
