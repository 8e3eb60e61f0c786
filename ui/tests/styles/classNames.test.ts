// Every class a component sets must have a style rule, or the piece shows as the browser's
// default controls on the dark themes.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = join(__dirname, '../../src');

// Classes that only mark a state for code and tests to find; nothing is drawn for them.
const HOOKS_WITHOUT_STYLE = new Set([
  'custom-tb', // the page draws its own title bar; the bar's look comes from its own classes
  'grouped', // the tab strip shows group heads, which carry the look
  'linked', // a linked tab is marked by its link icon
  'read-only', // a read-only pane shows its lock tag, an element of its own
]);

function filesUnder(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

/** Class names that appear in some selector of the page's stylesheets. */
export function styledClasses(css: string): Set<string> {
  // Declaration blocks are the innermost braces (an @media block holds whole rules): dropping
  // them once leaves the selectors.
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/\{[^{}]*\}/g, ';');
  return new Set([...text.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((m) => m[1]));
}

const STRING = /'([^'\\]*)'|"([^"\\]*)"|`([^`]*)`/g;
const CLASS_WORD = /^[a-z][a-z0-9-]*[a-z0-9]$/i;

function wordsOfLiterals(code: string): string[] {
  return [...code.matchAll(STRING)].flatMap((m) => {
    if (m[3] === undefined) return words(m[1] ?? m[2]);
    // A template: its fixed text, plus the literals inside its placeholders.
    const inner = [...m[3].matchAll(/\$\{([^}]*)\}/g)].flatMap((p) => wordsOfLiterals(p[1]));
    return [...words(m[3].replace(/\$\{[^}]*\}/g, ' ')), ...inner];
  });
}

function words(text: string): string[] {
  return text.split(/\s+/).filter((w) => CLASS_WORD.test(w));
}

/** The class names a component file sets: in `className` and in the lists it joins into one. */
export function usedClasses(tsx: string): string[] {
  const found: string[] = [];
  for (const m of tsx.matchAll(/className=(?:"([^"]*)"|\{((?:[^{}]|\{(?:[^{}]|\{[^{}]*\})*\})*)\})/g)) {
    if (m[1] !== undefined) {
      found.push(...words(m[1]));
      continue;
    }
    const expr = m[2];
    found.push(...wordsOfLiterals(expr));
    const variable = /^\s*([A-Za-z_]\w*)(?:\.join\([^)]*\))?\s*$/.exec(expr)?.[1];
    if (variable === undefined) continue;
    const built = new RegExp(`\\b${variable}\\s*(?:=|\\.push\\()[^;\\n]*`, 'g');
    for (const line of tsx.matchAll(built)) found.push(...wordsOfLiterals(line[0]));
  }
  return found;
}

describe('class names and style rules', () => {
  const files = filesUnder(SRC);
  const styled = styledClasses(files.filter((f) => f.endsWith('.css')).map((f) => readFileSync(f, 'utf8')).join('\n'));

  it('finds classes in plain, conditional, templated and joined forms', () => {
    const tsx = [
      `<div className="box box-head" />`,
      `<i className={on ? 'dot on' : "dot-off"} />`,
      "<p className={`strip${x ? ' fade-l' : ''} kind-${v}`} />",
      `const classes = ['wrap', busy ? 'busy' : ''];`,
      `if (x) classes.push('lit');`,
      `<div className={classes.join(' ')} />`,
    ].join('\n');
    expect(usedClasses(tsx).sort()).toEqual(['box', 'box-head', 'busy', 'dot', 'dot-off', 'fade-l', 'lit', 'on', 'strip', 'wrap']);
    const css = '.aa:hover .bb, x.cc::after { color: url(a.png); margin: .5px } @media (x) { .dd { y: 0.5px } }';
    expect([...styledClasses(css)].sort()).toEqual(['aa', 'bb', 'cc', 'dd']);
  });

  it('every class a component sets has a rule, or is a listed hook', () => {
    const missing = files
      .filter((f) => f.endsWith('.tsx'))
      .flatMap((f) => usedClasses(readFileSync(f, 'utf8')).map((name) => ({ name, file: relative(SRC, f) })))
      .filter(({ name }) => !styled.has(name) && !HOOKS_WITHOUT_STYLE.has(name))
      .map(({ name, file }) => `${name} (${file})`);
    expect([...new Set(missing)]).toEqual([]);
  });

  it('the listed hooks are still in use and still unstyled', () => {
    const used = new Set(files.filter((f) => f.endsWith('.tsx')).flatMap((f) => usedClasses(readFileSync(f, 'utf8'))));
    for (const hook of HOOKS_WITHOUT_STYLE) {
      expect(used.has(hook), hook).toBe(true);
      expect(styled.has(hook), hook).toBe(false);
    }
  });
});
