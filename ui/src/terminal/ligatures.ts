export const OPERATOR_LIGATURES: readonly string[] = [
  '<==>', '<=>', '===', '!==', '<<=', '>>=', '<->', '-->', '==>', '|||', '=>', '->', '<-', '<=', '>=', '==',
  '!=', '&&', '||', '|>', '<|', '++', '--', '::', ':::', '//', '/*', '*/', '**', '...', '..', '>>', '<<',
  '~~', '=~', '!~', '??', '?.', '<>', '</', '/>', '__',
];

const escape = (s: string): string => s.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

// Longest first so "<==>" wins over "<=" and "==" (sort is stable: equal lengths keep their order).
const OPERATORS = new RegExp(
  [...OPERATOR_LIGATURES].sort((a, b) => b.length - a.length).map(escape).join('|'),
  'g',
);

/** The [start, end) ranges of a line's text that are drawn as one unit. */
export function ligatureRanges(text: string): [number, number][] {
  const ranges: [number, number][] = [];
  for (const m of text.matchAll(OPERATORS)) ranges.push([m.index, m.index + m[0].length]);
  return ranges;
}
