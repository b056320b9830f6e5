// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { clampGutterWidth, loadGutterWidth, setGutterWidth } from './resultGutterWidth';

const storageKey = 'quorvell.notebookResultGutterWidthPx';
const widthProperty = '--notebook-result-gutter-width';

describe('column width', () => {
  it.each([
    [125, 125],
    [124, 125],
    [50, 125],
    [480, 480],
    [1000, 480],
    [200.4, 200],
    [200.5, 201],
    [124.5, 125],
    [480.4, 480],
  ])('clampGutterWidth(%d) is %d', (width, expected) => {
    expect(clampGutterWidth(width)).toBe(expected);
  });

  it.each<[string | null, number | null]>([
    ['200', 200],
    ['200px', 200],
    [' 130', 130],
    ['\t300 px', 300],
    ['1000', 480],
    ['50', 125],
    ['-5', 125],
    ['abc', null],
    ['px200', null],
    ['', null],
    [null, null],
  ])('loadGutterWidth with %j stored gives %j', (stored, expected) => {
    const getItem = vi.fn((key: string) => (key === storageKey ? stored : 'ignored'));
    expect(loadGutterWidth({ getItem })).toBe(expected);
    expect(getItem).toHaveBeenCalledWith(storageKey);
  });

  it('loadGutterWidth gives null when the storage cannot be read', () => {
    const getItem = () => {
      throw new DOMException('denied', 'SecurityError');
    };
    expect(loadGutterWidth({ getItem })).toBeNull();
  });

  it('setGutterWidth sets the clamped width on the host', () => {
    const host = document.createElement('div');
    setGutterWidth(host, 199.5);
    expect(host.style.getPropertyValue(widthProperty)).toBe('200px');
    setGutterWidth(host, 9999);
    expect(host.style.getPropertyValue(widthProperty)).toBe('480px');
  });
});
