// The shell's services, each loaded on first use so the main bundle carries
// none of them. These loaders are the only way in: a static import of one of
// these modules anywhere else would pull it into the main bundle.

export const loadDialog = () => import('./dialog');
export const loadFs = () => import('./fs');
export const loadMenu = () => import('./menu');
export const loadWindow = () => import('./window');
export const loadApp = () => import('./app');
export const loadImage = () => import('./image');
export const loadDpi = () => import('./dpi');

/** Fetches every service ahead of its first use. */
export function preloadServices(): void {
  Promise.all([
    loadApp(),
    loadDialog(),
    loadFs(),
    loadMenu(),
    loadWindow(),
    loadImage(),
    loadDpi(),
  ]).catch((error: unknown) => console.error('host services:', error));
}
