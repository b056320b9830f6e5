// The page's colour scheme: the class "dark" on the root element switches the
// style sheet's palettes; color-scheme makes the web view draw its own
// controls to match.

import { useEffect } from 'react';
import type { ColorScheme } from './settings';

const darkQuery = '(prefers-color-scheme: dark)';

export function isDarkScheme(scheme: ColorScheme): boolean {
  if (scheme === 'dark') return true;
  if (scheme === 'light') return false;
  return window.matchMedia(darkQuery).matches;
}

export function applyColorScheme(scheme: ColorScheme): void {
  const dark = isDarkScheme(scheme);
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.style.colorScheme = dark ? 'dark' : 'light';
}

/** Applies the scheme in force, and while it is "auto" follows the system's changes. */
export function useColorSchemeWatcher(scheme: ColorScheme): void {
  useEffect(() => {
    applyColorScheme(scheme);
    if (scheme !== 'auto') return;
    const query = window.matchMedia(darkQuery);
    const follow = () => applyColorScheme('auto');
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, [scheme]);
}
