import { describe, expect, it } from 'vitest';
import {
  baseName,
  driveOf,
  isLocalRoot,
  isSafeRemoteName,
  localJoin,
  localParent,
  nameInPath,
  pathLabel,
  remoteJoin,
  remoteParent,
} from '../../src/sftp';

describe('remote paths', () => {
  it.each([
    ['/', '/'],
    ['', '/'],
    ['/home', '/'],
    ['/home/ann', '/home'],
    ['/home/ann/', '/home'],
    ['/home/ann//', '/home'],
    ['relative', '/'],
  ])('parent of %j is %j', (path, want) => {
    expect(remoteParent(path)).toBe(want);
  });

  it.each([
    ['/', 'a', '/a'],
    ['/home', 'a', '/home/a'],
    ['/home/', 'a', '/home/a'],
  ])('%j joined with %j is %j', (folder, name, want) => {
    expect(remoteJoin(folder, name)).toBe(want);
  });
});

describe('local paths', () => {
  it.each([
    ['C:\\Users\\ann', 'C:\\Users'],
    ['C:\\Users', 'C:\\'],
    ['C:\\Users\\', 'C:\\'],
    ['C:', 'C:\\'],
    ['C:\\', 'C:\\'],
    ['/home/ann', '/home'],
    ['/home', '/'],
    ['/', '/'],
    ['name', 'name'],
  ])('parent of %j is %j', (path, want) => {
    expect(localParent(path)).toBe(want);
  });

  it.each([
    ['/', true],
    ['C:', true],
    ['d:\\', true],
    ['/home', false],
    ['C:\\x', false],
  ])('%j is a root: %j', (path, want) => {
    expect(isLocalRoot(path)).toBe(want);
  });

  it.each([
    ['/home/ann', 'a.txt', '/home/ann/a.txt'],
    ['/', 'a.txt', '/a.txt'],
    ['C:\\Users', 'a.txt', 'C:\\Users\\a.txt'],
    ['C:', 'a.txt', 'C:\\a.txt'],
    ['C:\\', 'a.txt', 'C:\\a.txt'],
  ])('%j joined with %j is %j', (folder, name, want) => {
    expect(localJoin(folder, name)).toBe(want);
  });

  it.each([
    ['/home/ann/a.txt', 'a.txt'],
    ['/home/ann/', 'ann'],
    ['C:\\x\\y.png', 'y.png'],
    ['plain', 'plain'],
  ])('base name of %j is %j', (path, want) => {
    expect(baseName(path)).toBe(want);
  });
});

describe('the drive a local path is on', () => {
  const mounts = ['/', '/mnt/usb', '/mnt/usb/inner', '/media/me/disk'];
  it.each([
    ['c:\\Users\\me', 'C:\\'],
    ['D:', 'D:\\'],
    ['/home/me', '/'],
    ['/mnt/usb', '/mnt/usb'],
    ['/mnt/usb/photos', '/mnt/usb'],
    ['/mnt/usb/inner/x', '/mnt/usb/inner'],
    ['/mnt/usbstick', '/'],
    ['', '/'],
  ])('%j is on %j', (path, want) => {
    expect(driveOf(path, mounts)).toBe(want);
  });
});

describe('remote names that may become local names', () => {
  it.each([
    ['notes.txt', true],
    ['.bashrc', true],
    ['', false],
    ['.', false],
    ['..', false],
    ['a/b', false],
    ['a\\b', false],
    ['a\0b', false],
  ])('%j: %j', (name, want) => {
    expect(isSafeRemoteName(name)).toBe(want);
  });
});

// "/tmp/caf\xe9\xe8/x.txt" as the back end sends it: each byte that is not UTF-8 is NUL and two hex digits.
describe('paths holding bytes that are not UTF-8', () => {
  const folder = '/tmp/caf\0e9\0e8';

  it('show each such byte as U+FFFD and nothing else changed', () => {
    expect(pathLabel(`${folder}/x.txt`)).toBe('/tmp/caf\uFFFD\uFFFD/x.txt');
    expect(pathLabel('/srv/caf\u00e9 0e9')).toBe('/srv/caf\u00e9 0e9');
  });

  it('keep their bytes in the name taken from them, in joins and in parents', () => {
    const path = remoteJoin(folder, 'x.txt');
    expect(nameInPath(`${folder}/n\0ff`)).toBe('n\0ff');
    expect(nameInPath('/')).toBe('');
    expect(remoteParent(path)).toBe(folder);
    expect(localJoin(folder, nameInPath(`/remote/n\0ff`))).toBe(`${folder}/n\0ff`);
  });
});
