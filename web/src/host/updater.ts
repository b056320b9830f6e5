import { channel, invoke } from './ipc';

/** What the shell's check answers for an offered update, keys in the shell's order. */
export interface OfferedUpdate {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** An offered update as the page holds it. */
export interface AvailableUpdate {
  version: string;
  /** The release notes, or null. */
  body: string | null;
  /** Downloads, verifies and installs it; resolves once installed. */
  downloadAndInstall(): Promise<void>;
}

/** The newer release the update server offers, or null when there is none. */
export async function check(): Promise<AvailableUpdate | null> {
  const offered = await invoke<OfferedUpdate | null>('updater|check');
  if (offered === null) return null;
  return {
    version: offered.version,
    body: offered.body,
    async downloadAndInstall() {
      // The shell reports the download's progress on a channel; nothing here shows it.
      const onEvent = channel(() => undefined);
      await invoke<null>('updater|download_and_install', { onEvent, rid: offered.rid });
    },
  };
}
