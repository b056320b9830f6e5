// The shell's content-security policy lets in only the style elements that
// carry this run's nonce; the editor puts it on the one it writes.

declare global {
  interface Window {
    readonly __QUORVELL_STYLE_NONCE__?: string;
  }
}

/** The nonce for the page's own style elements: "" outside the shell, where no policy asks for one. */
export function styleNonce(): string {
  return window.__QUORVELL_STYLE_NONCE__ ?? '';
}
