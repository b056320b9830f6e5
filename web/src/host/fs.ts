import { decodeBase64, encodeBase64, invoke } from './ipc';

/** The whole file, as bytes; the caller decides how to decode them. */
export async function readFile(path: string): Promise<Uint8Array<ArrayBuffer>> {
  return decodeBase64(await invoke<string>('fs|read_file', { path }));
}

/** Creates or replaces the whole file. */
export async function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke<null>('fs|write_file', { path, data: encodeBase64(bytes) });
}
