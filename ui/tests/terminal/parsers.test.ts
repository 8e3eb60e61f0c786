import { describe, expect, it } from 'vitest';
import { parseAgentStateOsc, parseClipboardOsc, parseWorkingFolderOsc } from '../../src/terminal/osc';
import { isOpenableLink, linkClickOpens } from '../../src/terminal/links';
import { encodePaste, pastedLineCount, quotePathForShell } from '../../src/terminal/paste';
import { ligatureRanges } from '../../src/terminal/ligatures';
import { steppedFontSize } from '../../src/terminal/fontSize';
import { isUserInput, paneKeyAction } from '../../src/terminal/keys';
import { isSoftwareGl } from '../../src/terminal/renderer';

describe('parseAgentStateOsc', () => {
  it.each([
    ['quorvane;working', { state: 'working' }],
    ['quorvane; done ;abc123;/home/me', { state: 'done', sessionId: 'abc123', cwd: '/home/me' }],
    ['quorvane;waiting;abcde;/x', { state: 'waiting', cwd: '/x' }],
    ['quorvane;waiting;-abcdef;/x', { state: 'waiting', cwd: '/x' }],
    ['quorvane;working;sess-01;/a;b', { state: 'working', sessionId: 'sess-01', cwd: '/a;b' }],
    ['quorvane;working;sess-01;C:\\\\work', { state: 'working', sessionId: 'sess-01', cwd: 'C:\\work' }],
    ['quorvane;working;sess-01;/a\tb', { state: 'working', sessionId: 'sess-01' }],
    ['quorvane;working;sess-01;/' + 'a'.repeat(512), { state: 'working', sessionId: 'sess-01' }],
    ['quorvane;busy', null],
    ['other;working', null],
    ['quorvane;working;' + 'x'.repeat(1010), null],
  ])('%j', (payload, expected) => {
    expect(parseAgentStateOsc(payload)).toEqual(expected);
  });
});

describe('OSC 7 folder', () => {
  it.each([
    ['file://host/home/me', '/home/me'],
    ['file:///C:/Users/me', 'C:/Users/me'],
    ['file:///tmp/a%20b', '/tmp/a b'],
    ['file:///tmp/%E0%A4%A', null],
    ['file:///tmp/a%09b', null],
    ['file:///' + 'a'.repeat(600), null],
    ['http://x/y', undefined],
  ])('%s', (payload, expected) => {
    expect(parseWorkingFolderOsc(payload)).toBe(expected);
  });
});

describe('OSC 52', () => {
  it.each([
    ['c;?', null],
    ['c;', null],
    ['?', null],
    ['c;aGk=', 'hi'],
    [btoa('x'), 'x'],
    ['c;%%%', null],
    ['c;' + btoa('\xff'), null],
  ])('%s', (payload, expected) => {
    expect(parseClipboardOsc(payload)).toBe(expected);
  });
});

describe('links', () => {
  it.each([
    ['https://example.com', true],
    ['http://x', true],
    ['mailto:a@b.c', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['vscode://x', false],
    ['not a url', false],
  ])('%s', (address, ok) => {
    expect(isOpenableLink(address)).toBe(ok);
  });
  it('ctrl mode needs a modifier', () => {
    expect(linkClickOpens('ctrl', { ctrlKey: false, metaKey: false })).toBe(false);
    expect(linkClickOpens('ctrl', { ctrlKey: true, metaKey: false })).toBe(true);
    expect(linkClickOpens('click', { ctrlKey: false, metaKey: false })).toBe(true);
  });
});

describe('encodePaste', () => {
  it.each([
    ['a\r\nb\n', false, 'a\rb\r'],
    ['a\r\nb\n', true, '\x1b[200~a\rb\r\x1b[201~'],
    ['a\rb', false, 'a\rb'],
    ['\n\n', false, '\r\r'],
  ])('%j bracketed=%s', (text, bracketed, expected) => {
    expect(encodePaste(text, bracketed)).toBe(expected);
  });
  it.each([
    ['a\nb', 2],
    ['a\n\n', 1],
    ['a\r\n\rb', 2],
    ['', 0],
  ])('line count of %j', (text, n) => {
    expect(pastedLineCount(text)).toBe(n);
  });
});

describe('quotePathForShell', () => {
  it.each([
    ['/tmp/a.png', 'posix', '/tmp/a.png'],
    ['/tmp/a b.png', 'posix', "'/tmp/a b.png'"],
    ['/tmp/$(rm -rf ~).png', 'posix', "'/tmp/$(rm -rf ~).png'"],
    ["/tmp/it's;x", 'posix', "'/tmp/it'\\''s;x'"],
    ['~/x', 'posix', "'~/x'"],
    ["C:/it's", 'powershell', "'C:/it''s'"],
    ['C:/a`b', 'powershell', "'C:/a`b'"],
  ] as const)('%s (%s)', (path, shell, expected) => {
    expect(quotePathForShell(path, shell)).toBe(expected);
  });
});

describe('ligatureRanges', () => {
  it.each([
    ['<==>', [[0, 4]]],
    ['===', [[0, 3]]],
    ['->>', [[0, 2]]],
    ['a => b != c', [[2, 4], [7, 9]]],
    [':::', [[0, 3]]],
    ['plain', []],
  ])('%s', (text, ranges) => {
    expect(ligatureRanges(text)).toEqual(ranges);
  });
});

describe('font size keys', () => {
  it.each([
    [30, 'bigger', 30],
    [29, 'bigger', 30],
    [8, 'smaller', 8],
    [20, 'reset', 14],
  ] as const)('%d %s', (from, step, to) => {
    expect(steppedFontSize(from, step)).toBe(to);
  });
});

describe('pane key precedence', () => {
  const key = (k: string, mods: Partial<Record<'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey', boolean>> = {}) => ({
    key: k, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods,
  });
  const none = () => false;
  it.each([
    [key('U', { ctrlKey: true, shiftKey: true }), 'openCopyMode'],
    [key('ArrowUp', { ctrlKey: true, shiftKey: true }), 'promptJump'],
    [key('Enter', { metaKey: true, shiftKey: true }), 'zoom'],
    [key('O', { ctrlKey: true, shiftKey: true }), 'copyLastOutput'],
    [key('3', { ctrlKey: true }), 'gotoTab'],
    [key('C', { ctrlKey: true, shiftKey: true }), 'copy'],
    [key('V', { ctrlKey: true, shiftKey: true }), 'paste'],
    [key('f', { ctrlKey: true }), 'search'],
    [key('+', { ctrlKey: true, shiftKey: true }), 'font'],
    [key('c', { ctrlKey: true }), null],
    [key('a'), null],
  ])('%j', (ev, kind) => {
    expect(paneKeyAction(ev, none)?.kind ?? null).toBe(kind);
  });
  it('application bindings come before copy and paste', () => {
    expect(paneKeyAction(key('C', { ctrlKey: true, shiftKey: true }), () => true)?.kind).toBe('app');
    expect(paneKeyAction(key('U', { ctrlKey: true, shiftKey: true }), () => true)?.kind).toBe('openCopyMode');
  });
  it.each([
    ['\x1b', true],
    ['\x1b[200~x\x1b[201~', true],
    ['ls\r', true],
    ['\x1b[?1;2c', false],
  ])('isUserInput %j', (data, user) => {
    expect(isUserInput(data)).toBe(user);
  });
});

describe('isSoftwareGl', () => {
  it.each([
    ['llvmpipe (LLVM 15.0.6, 256 bits)', true],
    ['Google SwiftShader', true],
    ['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)', true],
    ['Gallium 0.4 on softpipe', true],
    ['Mesa Intel(R) UHD Graphics 620 (KBL GT2)', false],
    ['AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)', false],
  ])('%s → %s', (name, software) => {
    expect(isSoftwareGl(name)).toBe(software);
  });
});
